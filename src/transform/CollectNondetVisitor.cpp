// Nondeterminism collection: a refolded copy of an expression in which each
// `*` is a fresh node, with the list of those nodes.
#include "transform/CollectNondetVisitor.h"

#include <memory>
#include <utility>

namespace Internal {

typedef InternalSymbolTable IST;

CollectNondetVisitor::CollectNondetVisitor(void *) {}

CollectNondetVisitor::~CollectNondetVisitor() = default;

CollectNondetVisitor::Collection CollectNondetVisitor::collect(const IST::ExprPtr &source) {
  Collection collection;
  collection.expression = rebuild(*source);
  collection.nondets.swap(nondets);
  return collection;
}

void CollectNondetVisitor::visit(IST::ExprNondet &) {
  rebuilt = std::make_shared<IST::ExprNondet>();
  nondets.push_back(rebuilt);
}

void CollectNondetVisitor::visit(IST::ExprVar &expr) {
  rebuilt = std::make_shared<IST::ExprVar>(expr.symbol, expr.primed);
}

} // namespace Internal
