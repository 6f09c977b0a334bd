// Expression evaluation to BDDs over one thread's variable copies.

#include "bdd/EvalVisitor.h"

#include <stdexcept>

#include "bdd/HybridVariableManager.h"

namespace Bdd {

EvalVisitor::EvalVisitor(HybridVariableManager *manager, int thread)
    : BddExprEvaluator(*manager->bddManager), manager(manager), target(manager->bddManager->one()), thread(thread),
      currentSupport(manager->bddManager->one()) {}

EvalVisitor::EvalVisitor(HybridVariableManager *manager, const BDD &target)
    : BddExprEvaluator(*manager->bddManager), manager(manager), target(target), thread(0),
      currentSupport(manager->bddManager->one()) {}

EvalVisitor::~EvalVisitor() = default;

void EvalVisitor::visit(IST::ExprNondet &) { throw std::runtime_error("* not supported in expression"); }

// The pair is looked up for this visitor's thread, and globals ignore the thread. A primed
// variable yields its next copy. Only unprimed reads add to currentSupport, so that cube holds
// just the current copies actually read. For example, x + y' adds x's current copy and leaves y's
// copies out.
void EvalVisitor::visit(IST::ExprVar &expr) {
  const HybridVariableManager::VariablePair &pair = manager->pairOf(expr.symbol, static_cast<unsigned>(thread));
  if (expr.primed) {
    result = pair.second;
    readsNext = true;
  } else {
    result = pair.first;
    readsCurrent = true;
    currentSupport &= pair.first;
  }
}

void EvalVisitor::visit(IST::ExprSchoose &) { throw std::runtime_error("* not supported in expression"); }

} // namespace Bdd
