// Unconstraint pass: a walk over every statement with the adapter's empty
// visits; it leaves the program as it is.
#include "transform/UnconstraintVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

UnconstraintVisitor::UnconstraintVisitor(IST *table) : table(table) {}

UnconstraintVisitor::~UnconstraintVisitor() = default;

void UnconstraintVisitor::apply() {
  for (IST::ASTFunction *function : table->functions)
    apply(*function);
}

void UnconstraintVisitor::apply(IST::ASTFunction &function) {
  for (IST::ASTBase *statement : function.statements)
    statement->accept(*this);
}

} // namespace Internal
