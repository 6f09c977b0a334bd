#ifndef VORN_IR_VARIABLECOLLECTVISITOR_H
#define VORN_IR_VARIABLECOLLECTVISITOR_H

#include <set>
#include <vector>

#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

// Gathers the variables of the expressions that accept it; results
// accumulate over several expressions.
class VariableCollectVisitor : public InternalExprVisitorAdapter {
public:
  VariableCollectVisitor() = default;
  ~VariableCollectVisitor() override;
  using InternalExprVisitorAdapter::visit;
  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

  // Every occurrence in visiting order, duplicates and primed ones included.
  std::vector<InternalSymbolTable::ExprVar *> variables;
  std::set<InternalSymbolTable::Symbol *> globals;
  // Locals and formals.
  std::set<InternalSymbolTable::Symbol *> locals;
  bool hasNondet = false;
};

} // namespace Internal

#endif
