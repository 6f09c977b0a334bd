#ifndef VORN_SAT_SEQUENTIAL_PRINTSTATE_H
#define VORN_SAT_SEQUENTIAL_PRINTSTATE_H

#include "ir/InternalSymbolTable.h"
#include "sat/MinisatSolver.h"

#include <iosfwd>

namespace Sat {
namespace Sequential {

class SatState;

// Prints the values of one symbolic state against models of its guard.
class PrintState {
public:
  // The context is the owner's and not read. The state is not owned and must
  // outlive the printer.
  PrintState(void *context, std::ostream &out, const SatState &state);
  PrintState(const PrintState &) = delete;
  PrintState &operator=(const PrintState &) = delete;
  virtual ~PrintState();

  // Enumerates the models of the guard, writing one line end per model; a
  // constant guard writes one line end and runs no solver.
  void print();
  // " [scope::]name=value" for a variable of the source program, the value
  // read in the solver's current model; nothing for a generated variable.
  void printVariable(const Internal::InternalSymbolTable::Symbol &variable);
  void printLineEnd();

private:
  std::ostream &out;
  const SatState &state;
  MinisatSolver solver;
};

} // namespace Sequential
} // namespace Sat

#endif
