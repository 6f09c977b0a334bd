#ifndef VORN_BDD_BDDEXPREVALUATOR_H
#define VORN_BDD_BDDEXPREVALUATOR_H

#include "bdd/Bdd.h"
#include "ir/ExprResultWalk.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Bdd {

// Evaluation of an expression's constants and connectives to a BDD; the
// evaluators differ only in what variables, `*` and schoose stand for.
class BddExprEvaluator : public Internal::InternalExprVisitor {
public:
  typedef Internal::InternalSymbolTable IST;

  // Visits `expr` and answers `result`; a shared operand is evaluated once
  // per expression.
  const BDD &evaluate(IST::ExprBase &expr);

  void visit(IST::ExprConstTrue &expr) override;
  void visit(IST::ExprConstFalse &expr) override;
  void visit(IST::ExprAnd &expr) override;
  void visit(IST::ExprOr &expr) override;
  void visit(IST::ExprNot &expr) override;
  void visit(IST::ExprEq &expr) override;
  void visit(IST::ExprNeq &expr) override;
  void visit(IST::ExprImplies &expr) override;

  BDD result;

protected:
  explicit BddExprEvaluator(Manager &kernel) : kernel(&kernel) {}

  // During a visit: the value of the visited node's operand `index`.
  const BDD &operandValue(size_t index) const;

private:
  Manager *kernel;
  Internal::ExprResultWalk<BDD> walk;
};

} // namespace Bdd

#endif
