// Validity by QBF: the fresh variables of the program variables that occur in
// the encoded formula are universal (outermost), everything else (choices,
// gate variables, the constant) existential.
#include "sat/AssignedTranslateExpression.h"

#include "support/Messenger.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"

#include <vector>

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger =
    Messenger::instance().getLogger("AssignedTranslateExpression");

AssignedTranslateExpression::AssignedTranslateExpression() = default;

AssignedTranslateExpression::~AssignedTranslateExpression() = default;

// A symbol bound by assign translates to its stored formula node itself, not to a fresh
// translation; any other symbol goes through the SSA translation of the base class.
void AssignedTranslateExpression::visit(IST::ExprVar &expr) {
  auto found = assigned.find(expr.symbol);
  if (found != assigned.end()) {
    result = found->second;
    return;
  }
  TranslateSSAExpression::visit(expr);
}

// Binds whatever the last translation left in result; emplace leaves an existing binding of the
// symbol untouched.
void AssignedTranslateExpression::assign(IST::Symbol *symbol) { assigned.emplace(symbol, result); }

bool AssignedTranslateExpression::isValid(IST::ExprBase &expr) {
  Formula_nodet *formula = translate(expr);
  QCnf qcnf;
  // Marks are cleared first so that, after addToCnf, a visited variable node is one that occurs in
  // this formula's CNF.
  clearVariableMarks();
  formula->clearVisited();
  formula->addToCnf(qcnf);

  const uint32_t variableCount = qcnf.getNumVars();
  std::vector<bool> universal(variableCount + 1, false);
  // literal >> 1 is the variable of the node's literal; the bound check keeps indices inside the
  // vector.
  for (const VariableEntry &entry : getVariables())
    if (entry.node->visited && (entry.node->literal >> 1) <= variableCount)
      universal[entry.node->literal >> 1] = true;
  // All universal variables are added before any existential one, by rising variable number,
  // giving a forall block outside the exists block.
  for (uint32_t v = 1; v <= variableCount; ++v)
    if (universal[v])
      qcnf.addForall(v);
  for (uint32_t v = 1; v <= variableCount; ++v)
    if (!universal[v])
      qcnf.addExists(v);

  result = nullptr;
  return getQelimLibSolver().solve(qcnf, /*quiet=*/true);
}

} // namespace Sat
