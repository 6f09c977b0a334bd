// Model enumeration over a state's guard and the printing of variable values
// in the current model, with the counterexample value texts.
#include "sat/sequential/PrintState.h"
#include "support/StandardOutput.h"

#include "ir/CounterExample.h"
#include "frontend/NodeFunction.h"
#include "frontend/ParseVariable.h"
#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/Formula.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/SatState.h"

#include <iostream>

namespace Sat {
namespace Sequential {

PrintState::PrintState(void *, std::ostream &out, const SatState &state) : out(out), state(state) {}

PrintState::~PrintState() = default;

void PrintState::print() {
  Formula_nodet *guard = state.guard;
  if (guard->isConstant()) {
    printLineEnd();
    return;
  }
  Cnf cnf;
  std::vector<Formula_nodet *> roots{guard};
  if (state.variables)
    roots.insert(roots.end(), state.variables->begin(), state.variables->end());
  clearVisitedFrom(roots);
  guard->addToCnf(cnf);
  printRunning(std::cout, solver.name(), cnf) << endLine;
  solver.solve(cnf);
  printLineEnd();
  while (solver.nextModel())
    printLineEnd();
  clearVisitedFrom({guard});
}

void PrintState::printVariable(const Internal::InternalSymbolTable::Symbol &variable) {
  const ParseVariable *source = variable.getParseSymbol();
  if (!source)
    return;
  // The value's position in the state is the variable index: the unique
  // number counts the variables of every function and runs past the state.
  const size_t index = static_cast<size_t>(variable.getVariableIndex());
  if (!state.variables || index >= state.variables->size())
    return;
  Formula_nodet *value = (*state.variables)[index];
  out << " ";
  if (source->kind != ParseVariable::GLOBAL && source->function)
    out << source->function->name << "::";
  out << variable.getName() << "=";
  if (value->isTrue()) {
    out << "1";
  } else if (value->isFalse()) {
    out << "0";
  } else {
    Formula_nodet::ValueMemo memo;
    out << Internal::CounterExample::formatValueNondet(
        static_cast<Internal::CounterExample::TruthValue>(value->evaluate(solver, memo)));
  }
}

void PrintState::printLineEnd() { out << "\n"; }

} // namespace Sequential
} // namespace Sat
