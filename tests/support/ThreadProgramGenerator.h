#ifndef VORN_TESTS_SUPPORT_THREADPROGRAMGENERATOR_H
#define VORN_TESTS_SUPPORT_THREADPROGRAMGENERATOR_H

#include <cstdint>
#include <string>

namespace TestSupport {

// Shape of a generated single-function program for the N-thread engines.
struct ThreadProgramShape {
  int globals = 2;
  int locals = 1;
  int statements = 6;     // top-level statements of main
  int depth = 1;          // nesting of if and while
  int atomicPercent = 20; // share of atomic sections among the statements
  int assertPercent = 12;
  int returnPercent = 3; // early returns
};

// A random program with only `main` (Bebop syntax): assignments with "*" and
// constrain clauses, assumptions, assertions, if, while, gotos-free control,
// atomic sections (not nested). The same seed and shape give the same text.
std::string generateThreadProgram(uint32_t seed, const ThreadProgramShape &shape);

} // namespace TestSupport

#endif
