#ifndef VORN_TESTS_SUPPORT_SPAWNPROGRAMGENERATOR_H
#define VORN_TESTS_SUPPORT_SPAWNPROGRAMGENERATOR_H

#include <cstdint>
#include <string>

namespace TestSupport {

// Shape of a generated single-function program with thread starts and gotos.
struct SpawnProgramShape {
  int globals = 2;
  int locals = 1;
  int statements = 5;       // top-level statements of main, before nesting
  bool threadStarts = true; // `start_thread goto L` statements
  bool atomics = true;      // short atomic sections
  bool loops = true;        // while loops and backward gotos
  // Thread starts and thread ends (return, end_thread) inside atomic
  // sections too. Off, a seed gives the program it gave before.
  bool threadsInAtomic = false;
};

// A random well-formed program whose only function is `main`; every
// statement carries a label "L<n>". Thread starts target labels of the
// function; atomic sections hold only straight-line statements and
// branches, and with `threadsInAtomic` thread starts and ends. The same
// seed and shape give the same text.
std::string generateSpawnProgram(uint32_t seed, const SpawnProgramShape &shape);

} // namespace TestSupport

#endif
