// Condition simplification. An assumption of e becomes the assumption that
// some choice of e's nondeterministic leaves makes e true. An assignment
// x := schoose [a, b] becomes x := * constrained by (a -> 'x) and
// ((!a & b) -> !'x); the old constrain expression is expanded like an
// assumption and stays the first conjunct.
#include "transform/OptimizeConditionVisitor.h"

#include "ir/ExpandNondetVisitor.h"
#include "ir/VariableCollectVisitor.h"

#include <memory>

namespace Internal {

typedef InternalSymbolTable IST;

OptimizeConditionVisitor::OptimizeConditionVisitor(IST *program) : program(program) {}

OptimizeConditionVisitor::~OptimizeConditionVisitor() = default;

void OptimizeConditionVisitor::optimize() {
  for (IST::ASTFunction *function : program->functions) {
    for (IST::ASTBase *statement : function->statements)
      statement->accept(*this);
  }
}

IST::ExprPtr OptimizeConditionVisitor::expand(const IST::ExprPtr &expression) const {
  ExpandNondetVisitor expander(program);
  return expander.expand(expression);
}

void OptimizeConditionVisitor::visit(IST::ASTAssume &statement) { statement.condition = expand(statement.condition); }

void OptimizeConditionVisitor::visit(IST::ASTGoto &statement) {
  if (!statement.guard)
    return;
  VariableCollectVisitor collector;
  statement.guard->accept(collector);
  if (!collector.hasNondet)
    statement.guard = expand(statement.guard);
}

void OptimizeConditionVisitor::visit(IST::ASTAssign &statement) {
  IST::ExprList conjuncts;
  conjuncts.push_back(expand(statement.constrain));
  for (IST::ASTAssign::Assignment &assignment : statement.assignments) {
    if (assignment.second->kind != IST::SCHOOSE)
      continue;
    auto *choice = static_cast<IST::ExprSchoose *>(assignment.second.get());
    const IST::ExprPtr whenTrue = choice->left;
    const IST::ExprPtr whenFalse = choice->right;
    assignment.second = std::make_shared<IST::ExprNondet>();
    const IST::ExprPtr after = std::make_shared<IST::ExprVar>(assignment.first, /*primed=*/true);
    conjuncts.push_back(IST::makeImplies(whenTrue, after));
    conjuncts.push_back(IST::makeImplies(IST::makeAnd(IST::negate(whenTrue), whenFalse), IST::negate(after)));
  }
  statement.constrain = IST::makeAnd(conjuncts);
}

void OptimizeConditionVisitor::visit(IST::ASTAssert &) {}
void OptimizeConditionVisitor::visit(IST::ASTCall &) {}
void OptimizeConditionVisitor::visit(IST::ASTDead &) {}
void OptimizeConditionVisitor::visit(IST::ASTReturn &) {}
void OptimizeConditionVisitor::visit(IST::ASTSkip &) {}
void OptimizeConditionVisitor::visit(IST::ASTAtomicBegin &) {}
void OptimizeConditionVisitor::visit(IST::ASTAtomicEnd &) {}
void OptimizeConditionVisitor::visit(IST::ASTThreadStart &) {}
void OptimizeConditionVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal
