// Constraint pass. A constraint unit is the function's enforce clause with
// an assume's condition or a guarded goto's guard, or, for an assignment, the
// enforce clause with its constrain expression and then each (target, value)
// pair on its own. A unit that mentions both global and non-global variables
// ties its globals to thread-local state; those globals are recorded on the
// statement. Primed and unprimed occurrences count as one variable.
#include "transform/ConstraintVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

ConstraintVisitor::ConstraintVisitor() = default;

ConstraintVisitor::~ConstraintVisitor() = default;

void ConstraintVisitor::apply(IST &program) {
  for (IST::ASTFunction *function : program.functions) {
    for (IST::ASTBase *statement : function->statements) {
      statement->accept(*this);
      clearUnit();
    }
    function->constraintInit = true;
  }
}

void ConstraintVisitor::addSymbol(IST::Symbol *symbol) {
  if (symbol->getKind() == IST::GLOBAL)
    globalSymbols.insert(symbol);
  else
    localSymbols.insert(symbol);
}

void ConstraintVisitor::clearUnit() {
  localSymbols.clear();
  globalSymbols.clear();
}

void ConstraintVisitor::collect(const IST::ExprPtr &expression) {
  if (expression)
    expression->accept(*this);
}

void ConstraintVisitor::visit(IST::ExprVar &expr) { addSymbol(expr.symbol); }

void ConstraintVisitor::visit(IST::ASTAssume &statement) {
  collect(statement.owner->enforce);
  collect(statement.condition);
  if (isMixed())
    statement.splitVariables.swap(globalSymbols);
}

void ConstraintVisitor::visit(IST::ASTGoto &statement) {
  if (!statement.guard)
    return;
  collect(statement.owner->enforce);
  collect(statement.guard);
  if (isMixed())
    statement.splitVariables.swap(globalSymbols);
}

void ConstraintVisitor::visit(IST::ASTAssign &statement) {
  collect(statement.owner->enforce);
  collect(statement.constrain);
  if (isMixed())
    statement.splitVariables.insert(globalSymbols.begin(), globalSymbols.end());
  clearUnit();
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    collect(assignment.second);
    addSymbol(assignment.first);
    if (isMixed())
      statement.splitVariables.insert(globalSymbols.begin(), globalSymbols.end());
    clearUnit();
  }
}

void ConstraintVisitor::visit(IST::ASTAssert &) {}
void ConstraintVisitor::visit(IST::ASTCall &) {}
void ConstraintVisitor::visit(IST::ASTDead &) {}
void ConstraintVisitor::visit(IST::ASTReturn &) {}
void ConstraintVisitor::visit(IST::ASTSkip &) {}
void ConstraintVisitor::visit(IST::ASTAtomicBegin &) {}
void ConstraintVisitor::visit(IST::ASTAtomicEnd &) {}
void ConstraintVisitor::visit(IST::ASTThreadStart &) {}
void ConstraintVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal
