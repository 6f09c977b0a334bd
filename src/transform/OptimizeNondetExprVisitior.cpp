// Nondet simplification: the expression is copied with a node of its own
// for every nondeterministic leaf, then expanded over those leaves once for
// the expression (when it can be true) and once for its negation (when it
// can be false); the result is the schoose of the two expansions. Nothing
// in the pipelines runs it; it reports every expansion step on standard
// output.
#include "transform/OptimizeNondetExprVisitior.h"

#include <iostream>

#include "transform/CollectNondetVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

OptimizeNondetExprVisitior::OptimizeNondetExprVisitior(InternalSymbolTable *owner) : owner(owner) {}

OptimizeNondetExprVisitior::~OptimizeNondetExprVisitior() = default;

IST::ExprPtr OptimizeNondetExprVisitior::optimize(const IST::ExprPtr &expr) {
  CollectNondetVisitor collector(owner);
  auto collection = collector.collect(expr);
  if (collection.nondets.empty())
    return expr;
  NondetList forTrue = collection.nondets;
  NondetList forFalse = forTrue;
  IST::ExprPtr canBeTrue = expandAll(collection.expression, forTrue);
  IST::ExprPtr canBeFalse = expandAll(IST::negate(collection.expression), forFalse);
  return IST::makeSchoose(canBeTrue, canBeFalse);
}

IST::ExprPtr OptimizeNondetExprVisitior::expandAll(const IST::ExprPtr &expr, NondetList &nondets) {
  IST::ExprPtr current = expr;
  for (const auto &node : nondets) {
    target = node;
    replacement = IST::constTrue();
    IST::ExprPtr whenTrue = rebuild(*current);
    replacement = IST::constFalse();
    IST::ExprPtr whenFalse = rebuild(*current);
    std::cout << "a ";
    whenTrue->print(std::cout) << "\n";
    std::cout << "b ";
    whenFalse->print(std::cout) << "\n";
    current = IST::makeOr(whenTrue, whenFalse);
    std::cout << "retval ";
    current->print(std::cout) << "\n";
  }
  nondets.clear();
  target.reset();
  replacement.reset();
  return current;
}

void OptimizeNondetExprVisitior::visit(IST::ExprNondet &expr) {
  rebuilt = &expr == target.get() ? replacement : expr.shared_from_this();
}

void OptimizeNondetExprVisitior::visit(IST::ExprVar &expr) { rebuilt = expr.shared_from_this(); }

} // namespace Internal
