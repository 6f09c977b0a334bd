// Nondeterminism of a condition as a QBF: forall program variables (current
// and primed values apart) exists choices and gate variables such that the
// condition holds. The universal block lists the variables in the order they
// were first met, so instances are the same from run to run.
#include "sat/CheckNondetVisitor.h"

#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"

#include <vector>

namespace Sat {

CheckNondetVisitor::CheckNondetVisitor() = default;

CheckNondetVisitor::~CheckNondetVisitor() = default;

bool CheckNondetVisitor::check() {
  QCnf qcnf;
  clearVariableMarks();
  result->clearVisited();
  result->addToCnf(qcnf);

  const uint32_t variableCount = qcnf.getNumVars();
  std::vector<bool> universal(variableCount + 1, false);
  for (const VariableEntry &entry : getVariables()) {
    if (!entry.node->visited)
      continue;
    const uint32_t variable = entry.node->literal >> 1;
    qcnf.addForall(variable);
    if (variable <= variableCount)
      universal[variable] = true;
  }
  for (uint32_t v = 1; v <= variableCount; ++v)
    if (!universal[v])
      qcnf.addExists(v);
  return getQelimLibSolver().solve(qcnf, /*quiet=*/true);
}

bool CheckNondetVisitor::canBeTrue(const IST::ExprPtr &e) {
  translate(*e);
  return check();
}

bool CheckNondetVisitor::isNondet(const IST::ExprPtr &e) {
  translate(*e);
  if (!check())
    return false;
  result = factory.mkNot(result);
  return check();
}

} // namespace Sat
