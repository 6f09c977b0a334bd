// Formal-parameter replacement: rewrites variable nodes and assignment targets
// in place through a map from variable to variable. Nothing new is built, so
// the statements keep their successors, numbers and analysis fields.
#include "transform/FormalReplaceVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

FormalReplaceVisitor::FormalReplaceVisitor(IST *program) : program(program) {}

FormalReplaceVisitor::~FormalReplaceVisitor() = default;

FormalReplaceVisitor::FormalInExprReplaceVisitor::~FormalInExprReplaceVisitor() = default;

void FormalReplaceVisitor::FormalInExprReplaceVisitor::visit(IST::ExprVar &expr) {
  // One lookup per node: an unmapped symbol stays, and a mapped one takes its target with no
  // second lookup, so with x→y and y→z a node holding x becomes y in that visit.
  auto found = replacements->find(expr.symbol);
  if (found != replacements->end())
    expr.symbol = found->second;
}

void FormalReplaceVisitor::applyToFunction(IST::ASTFunction &function) {
  replacements.clear();
  for (IST::ASTBase *statement : function.statements)
    statement->accept(*this);
  // The function's enforce condition is rewritten last, through the same map the statements used.
  rewrite(function.enforce);
}

void FormalReplaceVisitor::applyToProgram() {
  for (IST::ASTFunction *function : program->functions)
    applyToFunction(*function);
}

void FormalReplaceVisitor::rewrite(const IST::ExprPtr &expression) {
  // Absent expressions, such as a missing constrain, are skipped.
  if (!expression)
    return;
  // The expression visitor holds a pointer to this visitor's map, so it sees every replacement
  // added so far.
  FormalInExprReplaceVisitor replacer(&replacements);
  expression->accept(replacer);
}

void FormalReplaceVisitor::visit(IST::ASTAssert &statement) { rewrite(statement.condition); }

void FormalReplaceVisitor::visit(IST::ASTAssign &statement) {
  // Targets go through the same map as the variables inside the values, so both writes and reads
  // of a mapped variable move to the same new variable.
  for (IST::ASTAssign::Assignment &pair : statement.assignments) {
    auto found = replacements.find(pair.first);
    if (found != replacements.end())
      pair.first = found->second;
    rewrite(pair.second);
  }
  rewrite(statement.constrain);
}

void FormalReplaceVisitor::visit(IST::ASTAssume &statement) { rewrite(statement.condition); }

void FormalReplaceVisitor::visit(IST::ASTCall &statement) {
  for (const IST::ExprPtr &argument : statement.arguments)
    rewrite(argument);
}

void FormalReplaceVisitor::visit(IST::ASTDead &) {}
void FormalReplaceVisitor::visit(IST::ASTGoto &) {}

void FormalReplaceVisitor::visit(IST::ASTReturn &statement) {
  for (const IST::ExprPtr &value : statement.values)
    rewrite(value);
}

void FormalReplaceVisitor::visit(IST::ASTSkip &) {}
// Atomic sections and thread statements hold no expressions.
void FormalReplaceVisitor::visit(IST::ASTAtomicBegin &) {}
void FormalReplaceVisitor::visit(IST::ASTAtomicEnd &) {}
void FormalReplaceVisitor::visit(IST::ASTThreadStart &) {}
void FormalReplaceVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal
