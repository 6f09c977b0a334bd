#ifndef VORN_TESTS_SAT_SEQUENTIAL_PROGRAMGENERATOR_H
#define VORN_TESTS_SAT_SEQUENTIAL_PROGRAMGENERATOR_H

#include <cstdint>
#include <string>

// Shape of a generated program. Variable counts stay small enough for the
// reference checker's enumeration (globals + parameters + locals <= 8).
struct ProgramShape {
  int globals = 2;
  int functions = 3;      // besides main
  int statements = 6;     // per function body, before nesting
  int depth = 2;          // nesting of if and while
  bool recursion = true;  // calls may form cycles
  bool enforce = true;    // occasional enforce clauses
  int assertPercent = 10; // share of assert statements among the statements
  int jumpPercent = 0;    // share of gotos (to any label of the function) and early returns
  // Thread functions w0, w1, ... (void, no parameters); with at least one,
  // statements may start threads (of a function or, rarely, at a label), end
  // the thread or form short atomic sections.
  int threads = 0;
  int threadPercent = 12; // share of thread statements
  int maxStarts = 3;      // start statements per program
  // Threaded programs only: atomic sections may start or end a thread; main
  // may call a function and assume before its first thread start; assumptions
  // may read globals through "c ? e : *" conditions.
  bool atomicThreads = false;
  bool callsBeforeStarts = false;
  bool mixedAssumes = false;
};

// A random well-formed sequential Boolean program (Bebop syntax); every
// statement carries a label "L<n>". The same seed and shape give the same text.
std::string generateProgram(uint32_t seed, const ProgramShape &shape);

#endif
