// Variable collection for inlining: which variables an expression mentions.
#include "transform/SymbolCollectVisitor.h"

namespace Internal {

SymbolCollectVisitor::SymbolCollectVisitor() = default;

SymbolCollectVisitor::~SymbolCollectVisitor() = default;

void SymbolCollectVisitor::visit(InternalSymbolTable::ExprVar &expr) { symbols.insert(expr.symbol); }

} // namespace Internal
