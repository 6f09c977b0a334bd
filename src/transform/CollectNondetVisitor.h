#ifndef VORN_TRANSFORM_COLLECTNONDETVISITOR_H
#define VORN_TRANSFORM_COLLECTNONDETVISITOR_H

#include <vector>

#include "ir/ExprRebuildVisitor.h"

namespace Internal {

// Copies an expression through the folding factories, giving every
// nondeterministic leaf a node of its own, and collects those new nodes.
class CollectNondetVisitor : public ExprRebuildVisitor {
public:
  using ExprRebuildVisitor::visit;
  struct Collection {
    InternalSymbolTable::ExprPtr expression;
    // Every node made, in the order made; a node that a factory dropped
    // from the copy (a second `*` of a conjunction) is listed as well.
    std::vector<InternalSymbolTable::ExprPtr> nondets;
  };

  // The owner is kept and not consulted.
  explicit CollectNondetVisitor(void *owner);
  ~CollectNondetVisitor() override;

  // The visitor's own list is handed over and empty afterwards.
  Collection collect(const InternalSymbolTable::ExprPtr &expression);

  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

private:
  std::vector<InternalSymbolTable::ExprPtr> nondets;
};

} // namespace Internal

#endif
