// Collects variable occurrences and splits their symbols into globals and
// the rest; walks every operand through the adapter.
#include "ir/VariableCollectVisitor.h"

namespace Internal {

VariableCollectVisitor::~VariableCollectVisitor() = default;

void VariableCollectVisitor::visit(InternalSymbolTable::ExprNondet &) { hasNondet = true; }

void VariableCollectVisitor::visit(InternalSymbolTable::ExprVar &expr) {
  variables.push_back(&expr);
  if (expr.symbol->getKind() == InternalSymbolTable::GLOBAL)
    globals.insert(expr.symbol);
  else
    locals.insert(expr.symbol);
}

} // namespace Internal
