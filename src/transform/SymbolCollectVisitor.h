#ifndef VORN_TRANSFORM_SYMBOLCOLLECTVISITOR_H
#define VORN_TRANSFORM_SYMBOLCOLLECTVISITOR_H

#include <set>

#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

// Collects the variables of an expression, primed and unprimed alike.
class SymbolCollectVisitor : public InternalExprVisitorAdapter {
public:
  SymbolCollectVisitor();
  ~SymbolCollectVisitor() override;

  using InternalExprVisitorAdapter::visit;
  void visit(InternalSymbolTable::ExprVar &expr) override;

  // Membership only; never iterated for output.
  std::set<InternalSymbolTable::Symbol *> symbols;
};

} // namespace Internal

#endif
