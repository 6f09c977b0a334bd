#ifndef VORN_TRANSFORM_OPTIMIZENONDETEXPRVISITIOR_H
#define VORN_TRANSFORM_OPTIMIZENONDETEXPRVISITIOR_H

#include <memory>
#include <vector>

#include "ir/ExprRebuildVisitor.h"

namespace Internal {

// Replaces the nondeterministic choices inside an expression by one
// "schoose" of the expression's two expansions (when it can be true, when
// it can be false). Writes its intermediate results to standard output.
class OptimizeNondetExprVisitior : public ExprRebuildVisitor {
public:
  using ExprRebuildVisitor::visit;
  typedef std::vector<InternalSymbolTable::ExprPtr> NondetList;

  explicit OptimizeNondetExprVisitior(InternalSymbolTable *owner);
  ~OptimizeNondetExprVisitior() override;

  InternalSymbolTable::ExprPtr optimize(const InternalSymbolTable::ExprPtr &expr);
  // Expands `expr` over each node of `nondets` in order; empties the list.
  InternalSymbolTable::ExprPtr expandAll(const InternalSymbolTable::ExprPtr &expr, NondetList &nondets);

  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

private:
  InternalSymbolTable *owner;          // handed to the collector, never consulted
  InternalSymbolTable::ExprPtr target; // the ExprNondet being replaced
  InternalSymbolTable::ExprPtr replacement;
};

} // namespace Internal

#endif
