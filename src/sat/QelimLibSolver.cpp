/*
 * Feeds a QCnf into the qelim C library one literal at a time in QDIMACS order. Each prefix entry
 * opens its own scope (0 existential, 1 universal) holding one variable, closed by 0. Then come
 * each clause's signed literals, each clause closed by 0. QelimPointer destroys the handle on
 * every return and throw, and the library's verdict becomes the boolean answer.
 */
#include "sat/QelimLibSolver.h"

#include "qbf/qelim.h"
#include "sat/QCnf.h"
#include "support/StandardOutput.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace Sat {

namespace {

struct QelimDeleter {
  void operator()(QelimHandle *handle) const { qelim_destroy(handle); }
};
using QelimPointer = std::unique_ptr<QelimHandle, QelimDeleter>;

// A non-null error string from the library becomes std::runtime_error.
void check(const char *error) {
  if (error)
    throw std::runtime_error(error);
}

// CNF literal 2v + sign as a signed QDIMACS literal.
int toSignedLiteral(uint32_t literal) {
  // For example, literal 5 gives -2 and literal 4 gives 2.
  const int variable = static_cast<int>(literal / 2);
  return (literal & 1u) ? -variable : variable;
}

} // namespace

QelimLibSolver::~QelimLibSolver() = default;

bool QelimLibSolver::solve(const QCnf &qcnf, bool) {
  QelimPointer solver(qelim_create());
  QelimHandle *handle = solver.get();
  for (const QCnf::PrefixEntry &entry : qcnf.getPrefix()) {
    switch (entry.quantifier) {
    case QCnf::EXISTS:
      check(qelim_open_scope(handle, 0));
      break;
    case QCnf::FORALL:
      check(qelim_open_scope(handle, 1));
      break;
    // An entry with quantifier NONE stops the whole solve.
    default:
      throw std::runtime_error("Quantifier not specified");
    }
    check(qelim_add_literal(handle, static_cast<int>(entry.variable)));
    check(qelim_add_literal(handle, 0));
  }
  for (const auto clause : qcnf.clauses()) {
    for (const uint32_t literal : clause)
      check(qelim_add_literal(handle, toSignedLiteral(literal)));
    check(qelim_add_literal(handle, 0));
  }

  // The library writes its log lines through C stdio: what C++ streams
  // printed before goes there first.
  handOverStandardOutput();
  const int result = qelim_solve(handle);
  switch (result) {
  case QELIM_TRUE:
    return true;
  case QELIM_FALSE:
    return false;
  // Any verdict other than the two decided ones is an error, not an answer.
  default:
    throw std::runtime_error("Unknown error from qelim library");
  }
}

std::string QelimLibSolver::name() const { return "QELIM 3.0 (built-in)"; }

} // namespace Sat
