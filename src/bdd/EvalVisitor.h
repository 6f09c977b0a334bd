#ifndef VORN_BDD_EVALVISITOR_H
#define VORN_BDD_EVALVISITOR_H

#include "bdd/BddExprEvaluator.h"

namespace Bdd {

class HybridVariableManager;

// Evaluates an internal expression to the BDD of its value: unprimed
// variables read their current copy, primed ones their next copy, locals come
// from one thread's copies. A nondeterministic value or schoose anywhere makes
// the evaluation throw std::runtime_error("* not supported in expression").
// One visitor may evaluate several expressions: `result` is overwritten, the
// flags and `currentSupport` accumulate.
class EvalVisitor : public BddExprEvaluator {
public:
  EvalVisitor(HybridVariableManager *manager, int thread);
  // For assignments: `target` (the assigned variable's next copy) is kept
  // for the caller; thread 0's locals are read.
  EvalVisitor(HybridVariableManager *manager, const BDD &target);
  ~EvalVisitor() override;

  using BddExprEvaluator::visit;
  void visit(IST::ExprNondet &expr) override;
  void visit(IST::ExprVar &expr) override;
  void visit(IST::ExprSchoose &expr) override;

  HybridVariableManager *manager;
  BDD target;
  int thread;
  bool readsCurrent = false;
  bool readsNext = false;
  BDD currentSupport; // cube of the current copies read so far
};

} // namespace Bdd

#endif
