// Implication builder: turns the conjuncts !(x & !'y) of constrain clauses into
// x -> 'y. The new implication is built directly, not through the folding
// factories, so the rewritten clause keeps its shape.
#include "transform/BuildImplicationVisitor.h"

#include <memory>

namespace Internal {

typedef InternalSymbolTable IST;

BuildImplicationVisitor::BuildImplicationVisitor(IST *table) : table(table) {}

BuildImplicationVisitor::~BuildImplicationVisitor() = default;

void BuildImplicationVisitor::apply() {
  for (IST::ASTFunction *function : table->functions)
    for (IST::ASTBase *statement : function->statements)
      statement->accept(*this);
}

static const IST::ExprVar *asVariable(const IST::ExprPtr &expression, bool primed) {
  if (expression->kind != IST::VAR)
    return nullptr;
  auto *variable = static_cast<const IST::ExprVar *>(expression.get());
  return variable->primed == primed ? variable : nullptr;
}

// The implication x -> 'y that stands for !(x & !'y), or null when the
// conjunct has another shape.
static IST::ExprPtr implicationFor(const IST::ExprPtr &conjunct) {
  if (conjunct->kind != IST::NOT)
    return nullptr;
  const IST::ExprPtr &inner = static_cast<const IST::ExprNot &>(*conjunct).operand;
  if (inner->kind != IST::AND)
    return nullptr;
  const IST::ExprList &operands = static_cast<const IST::ExprAnd &>(*inner).operands;
  if (operands.size() != 2)
    return nullptr;
  for (int premise = 0; premise < 2; ++premise) {
    const IST::ExprPtr &other = operands[1 - premise];
    if (!asVariable(operands[premise], /*primed=*/false) || other->kind != IST::NOT)
      continue;
    const IST::ExprPtr &negated = static_cast<const IST::ExprNot &>(*other).operand;
    if (asVariable(negated, /*primed=*/true))
      return std::make_shared<IST::ExprImplies>(operands[premise], negated);
  }
  return nullptr;
}

void BuildImplicationVisitor::visit(IST::ASTAssert &) {}
void BuildImplicationVisitor::visit(IST::ASTAssign &statement) { statement.constrain->accept(*this); }
void BuildImplicationVisitor::visit(IST::ASTAssume &) {}
void BuildImplicationVisitor::visit(IST::ASTCall &) {}
void BuildImplicationVisitor::visit(IST::ASTDead &) {}
void BuildImplicationVisitor::visit(IST::ASTGoto &) {}
void BuildImplicationVisitor::visit(IST::ASTReturn &) {}
void BuildImplicationVisitor::visit(IST::ASTSkip &) {}
void BuildImplicationVisitor::visit(IST::ASTAtomicBegin &) {}
void BuildImplicationVisitor::visit(IST::ASTAtomicEnd &) {}
void BuildImplicationVisitor::visit(IST::ASTThreadStart &) {}
void BuildImplicationVisitor::visit(IST::ASTThreadEnd &) {}

// Conjunctions are rewritten, not entered; the adapter's walk reaches the
// rest without recursion.
void BuildImplicationVisitor::visit(IST::ExprAnd &expr) {
  for (IST::ExprPtr &operand : expr.operands) {
    IST::ExprPtr implication = implicationFor(operand);
    if (implication)
      operand = implication;
  }
}

} // namespace Internal
