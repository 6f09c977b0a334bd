#ifndef VORN_TESTS_SUPPORT_PROGRAMGENERATOR_H
#define VORN_TESTS_SUPPORT_PROGRAMGENERATOR_H

#include <cstdint>
#include <string>

namespace TestSupport {

// Shape of a generated program. The defaults give sequential programs with
// several functions; threadProgramShape and spawnProgramShape give the
// single-function programs the N-thread engines run. Variable counts stay
// small enough for the reference checkers' enumeration.
struct ProgramShape {
  int globals = 2;
  int functions = 3;           // besides main
  int statements = 6;          // per function body, before nesting
  bool fixedLength = false;    // every body has exactly `statements` top-level statements, else one to that many
  int depth = 2;               // nesting of if and while
  int mainLocals = -1;         // locals of main; -1 draws one to three
  bool recursion = true;       // calls may form cycles
  bool enforce = true;         // occasional enforce clauses
  int assignPercent = 35;      // share of assignments among the statements (the others follow it)
  int assertPercent = 10;      // share of assert statements among the statements
  int multiAssignPercent = 30; // share of assignments with two targets
  int constrainPercent = 10;   // share of assignments with a constrain clause
  bool deadStatements = true;  // `dead x` statements, else skip in their place
  int jumpPercent = 0;         // share of gotos (to any label of the function) and early returns
  // Share of while loops followed by a jump (plain or under a condition)
  // back into their own body, from after the loop.
  int reentryPercent = 0;
  // f0 and f1 call each other from inside a while loop at their start, and
  // main calls f0 first (needs two functions besides main).
  bool mutualRecursion = false;
  int jumpTargets = 2;         // most targets of a goto (2 or 3)
  // Nondeterminism: "*" and schoose inside expressions, or only "*" as a
  // whole right-hand side or a whole if or while condition.
  bool nondetOperands = true;
  int nondetValuePercent = 0;
  int nondetConditionPercent = 0;
  // Share of composite expressions made conditionals "(c ? e : e)" whose
  // condition c holds a choice ("*", "!*", a schoose, or "*" inside a larger
  // condition): wherever "*" may stand inside an expression, and without
  // `nondetOperands` in assumptions and constrain clauses only.
  int choiceConditionalPercent = 0;
  // Thread functions w0, w1, ... (void, no parameters); with at least one,
  // or with `threadStatements`, statements may start threads (of a function
  // or at a label; at a label only without thread functions), end the
  // thread or form short atomic sections.
  int threads = 0;
  bool threadStatements = false;
  int threadPercent = 12;   // share of thread statements
  int maxStarts = 3;        // start statements per program
  bool endByReturn = false; // a thread ends by `return` instead of `end_thread`
  // Threaded programs only: atomic sections may start or end a thread; main
  // may call a function and assume before its first thread start; assumptions
  // may read globals through "c ? e : *" conditions.
  bool atomicThreads = false;
  bool callsBeforeStarts = false;
  bool mixedAssumes = false;
  // Share of while loops made loops on a global that the body assigns (and
  // other threads running the same code change).
  int globalLoopPercent = 0;
};

// Only main, run by every thread from its first statement: assignments with
// "*" and constrain clauses, assumptions, assertions, if, while, atomic
// sections (which may end the thread by a return); nondeterminism only as a
// whole value or condition.
ProgramShape threadProgramShape();
// Only main, with `start_thread goto L` thread starts, `end_thread`, gotos,
// early returns and atomic sections (thread statements inside them when
// `atomicThreads` is set); nondeterminism as in threadProgramShape.
ProgramShape spawnProgramShape();

// Threaded programs of the concurrent agreement tests: main and one function
// with calls, one or two thread functions, starts inside atomic sections.
// With `jumps`, gotos of up to three targets and early returns as well (loops
// made of gotos, returns from inside them); with `spawning`, deeper nesting
// and more thread statements (threads started in loops).
ProgramShape concurrentProgramShape(uint32_t seed, bool jumps, bool spawning);

// The share of choice conditionals a sweep asks for through
// VORN_CHOICE_CONDITIONALS, else `fallback`.
int choiceConditionalPercent(int fallback = 0);

// A random well-formed Boolean program (Bebop syntax); every statement
// carries a label "L<n>". The same seed and shape give the same text.
std::string generateProgram(uint32_t seed, const ProgramShape &shape);

} // namespace TestSupport

#endif
