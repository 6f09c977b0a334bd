// Expression evaluation to BDDs over one thread's variable copies.

#include "bdd/EvalVisitor.h"

#include <stdexcept>

#include "bdd/HybridVariableManager.h"

namespace Bdd {

EvalVisitor::EvalVisitor(HybridVariableManager *manager, int thread)
    : manager(manager), target(manager->bddManager->one()), thread(thread),
      currentSupport(manager->bddManager->one()) {}

EvalVisitor::EvalVisitor(HybridVariableManager *manager, const BDD &target)
    : manager(manager), target(target), thread(0), currentSupport(manager->bddManager->one()) {}

EvalVisitor::~EvalVisitor() = default;

const BDD &EvalVisitor::evaluate(IST::ExprBase &expr) {
    sharedOperands.clear();
    expr.accept(*this);
    sharedOperands.clear();
    return result;
}

void EvalVisitor::evaluateOperand(const IST::ExprPtr &operand) { sharedOperands.visit(operand, *this, result); }

void EvalVisitor::visit(IST::ExprNondet &) { throw std::runtime_error("* not supported in expression"); }

void EvalVisitor::visit(IST::ExprConstTrue &) { result = manager->bddManager->one(); }

void EvalVisitor::visit(IST::ExprConstFalse &) { result = manager->bddManager->zero(); }

void EvalVisitor::visit(IST::ExprAnd &expr) {
    BDD value = manager->bddManager->one();
    for (const IST::ExprPtr &operand : expr.operands) {
        evaluateOperand(operand);
        value &= result;
    }
    result = value;
}

void EvalVisitor::visit(IST::ExprOr &expr) {
    BDD value = manager->bddManager->zero();
    for (const IST::ExprPtr &operand : expr.operands) {
        evaluateOperand(operand);
        value |= result;
    }
    result = value;
}

void EvalVisitor::visit(IST::ExprNot &expr) {
    evaluateOperand(expr.operand);
    result = !result;
}

void EvalVisitor::visit(IST::ExprEq &expr) {
    evaluateOperand(expr.left);
    BDD left = result;
    evaluateOperand(expr.right);
    result = left.xnor(result);
}

void EvalVisitor::visit(IST::ExprNeq &expr) {
    evaluateOperand(expr.left);
    BDD left = result;
    evaluateOperand(expr.right);
    result = left ^ result;
}

void EvalVisitor::visit(IST::ExprVar &expr) {
    const HybridVariableManager::VariablePair &pair = manager->pairOf(expr.symbol, static_cast<unsigned>(thread));
    if (expr.primed) {
        result = pair.second;
        readsNext = true;
    } else {
        result = pair.first;
        readsCurrent = true;
        currentSupport &= pair.first;
    }
}

void EvalVisitor::visit(IST::ExprSchoose &) { throw std::runtime_error("* not supported in expression"); }

void EvalVisitor::visit(IST::ExprImplies &expr) {
    evaluateOperand(expr.left);
    BDD left = result;
    evaluateOperand(expr.right);
    result = (!left) | result;
}

} // namespace Bdd
