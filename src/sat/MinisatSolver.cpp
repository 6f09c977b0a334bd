// Adapter from Cnf to MiniSat's simplifying solver. Every solve builds a new
// MiniSat instance from the whole CNF. All variables are frozen before the
// first search: MiniSat would otherwise eliminate variables, and blocking
// clauses over eliminated variables never end a model enumeration.
#include "sat/MinisatSolver.h"
#include "support/StandardOutput.h"

#include "support/Messenger.h"
#include "sat/Cnf.h"

#include <minisat/mtl/XAlloc.h>
#include <minisat/simp/SimpSolver.h>

#include <ostream>

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("MinisatSolver");

// l_True and l_False are macros that name lbool unqualified.
using Minisat::lbool;

static const char *const outOfMemoryMessage = "MiniSAT ran out of memory";

MinisatSolver::MinisatSolver() = default;

MinisatSolver::~MinisatSolver() = default;

std::string MinisatSolver::name() const { return "MiniSAT"; }

// Stores the result in state, which nextModel requires to be SATISFIABLE before it adds a blocking
// clause.
bool MinisatSolver::search() {
  const bool satisfiable = solver->solve();
  state = satisfiable ? SATISFIABLE : UNSATISFIABLE;
  return satisfiable;
}

bool MinisatSolver::solve(const Cnf &cnf) {
  try {
    // A new instance on every call drops the learned clauses and blocking clauses of any earlier
    // enumeration.
    solver = std::make_unique<Minisat::SimpSolver>();
    state = NONE;
    const int variableCount = static_cast<int>(cnf.getNumVars());
    while (solver->nVars() < variableCount)
      solver->newVar();
    for (int v = 0; v < variableCount; ++v)
      solver->setFrozen(v, true);
    Minisat::vec<Minisat::Lit> clause;
    for (auto cnfClause : cnf.clauses()) {
      clause.clear();
      for (uint32_t literal : cnfClause) {
        // For example, CNF literal 5 (variable 2, negated) becomes MiniSat literal 3: variable 1,
        // negative sign.
        const int minisatLiteral = static_cast<int>(literal) - 2;
        // Literals of variables the Cnf never declared get solver variables too.
        while (solver->nVars() <= (minisatLiteral >> 1)) {
          const Minisat::Var fresh = solver->newVar();
          solver->setFrozen(fresh, true);
        }
        clause.push(Minisat::toLit(minisatLiteral));
      }
      solver->addClause_(clause);
      // Adding a clause can already make the set contradictory, which returns UNSAT without a
      // search.
      if (!solver->okay()) {
        state = UNSATISFIABLE;
        return false;
      }
    }
    return search();
  } catch (const Minisat::OutOfMemoryException &) {
    throw SatSolverException(outOfMemoryMessage);
  }
}

bool MinisatSolver::nextModel() {
  if (!solver || !solver->okay() || state != SATISFIABLE)
    return false;
  try {
    Minisat::vec<Minisat::Lit> blocking;
    // The blocking clause negates every assigned variable and leaves out undefined ones. A model
    // x0=true, x1=false gives the clause (¬x0 ∨ x1).
    for (int v = 0; v < solver->model.size(); ++v) {
      const Minisat::lbool modelValue = solver->model[v];
      if (modelValue == l_True)
        blocking.push(Minisat::mkLit(v, /*sign=*/true));
      else if (modelValue == l_False)
        blocking.push(Minisat::mkLit(v, /*sign=*/false));
    }
    solver->addClause_(blocking);
    // An empty blocking clause, or one that contradicts the clauses, makes the solver not okay,
    // which ends the enumeration.
    if (!solver->okay()) {
      state = UNSATISFIABLE;
      return false;
    }
    return search();
  } catch (const Minisat::OutOfMemoryException &) {
    throw SatSolverException(outOfMemoryMessage);
  }
}

// Returns 0 for false, 2 for true and 1 for unknown. Literals 0 and 1, and any literal when no
// solve has run, are unknown.
int MinisatSolver::value(unsigned literal) const {
  if (!solver || literal < 2)
    return 1;
  // For example, literal 5 gives MiniSat variable 1. If it is true, result 2 is mirrored by the
  // odd sign bit to 0.
  const int variable = static_cast<int>(literal / 2) - 1;
  if (variable >= solver->model.size())
    return 1;
  const Minisat::lbool modelValue = solver->model[variable];
  int result = 1;
  if (modelValue == l_True)
    result = 2;
  else if (modelValue == l_False)
    result = 0;
  return (literal & 1u) ? 2 - result : result;
}

std::ostream &MinisatSolver::printModel(std::ostream &os) const {
  if (!solver)
    return os;
  // Prints CNF variable numbers (MiniSat index + 1), with "*" for an undefined value.
  for (int i = 0; i < solver->model.size(); ++i) {
    const Minisat::lbool modelValue = solver->model[i];
    os << "var[" << i + 1 << "]=";
    if (modelValue == l_True)
      os << "1";
    else if (modelValue == l_False)
      os << "0";
    else
      os << "*";
    os << endLine;
  }
  return os;
}

} // namespace Sat
