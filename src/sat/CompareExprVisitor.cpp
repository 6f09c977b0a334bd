// Equivalence and complement of two conditions: both are translated into one
// factory (sharing variable nodes), and the XOR (for equivalence) or the
// equivalence (for complement) must be unsatisfiable. Folding answers the
// trivial cases without a solver.
#include "sat/CompareExprVisitor.h"

#include "support/Messenger.h"
#include "sat/Cnf.h"
#include "sat/MinisatSolver.h"

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("CompareExprVisitor");

CompareExprVisitor::CompareExprVisitor() = default;

CompareExprVisitor::~CompareExprVisitor() = default;

bool CompareExprVisitor::isUnsatisfiable(Formula_nodet *difference) {
  if (difference->isFalse())
    return true;
  if (difference->isTrue())
    return false;
  // A sampled assignment that satisfies it answers without a solver.
  bool dependsOnChoice = false;
  if (sampleValues(difference, dependsOnChoice) != 0)
    return false;
  Cnf cnf;
  difference->clearVisited();
  difference->addToCnf(cnf);
  MinisatSolver solver;
  return !solver.solve(cnf);
}

bool CompareExprVisitor::areEquivalent(const IST::ExprPtr &a, const IST::ExprPtr &b) {
  Formula_nodet *left = translate(*a);
  Formula_nodet *right = translate(*b);
  return isUnsatisfiable(factory.mkNeq(left, right));
}

bool CompareExprVisitor::areComplementary(const IST::ExprPtr &a, const IST::ExprPtr &b) {
  Formula_nodet *left = translate(*a);
  Formula_nodet *right = translate(*b);
  return isUnsatisfiable(factory.mkEq(left, right));
}

} // namespace Sat
