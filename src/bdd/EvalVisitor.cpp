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
    expr.accept(*this);
    return result;
}

void EvalVisitor::visit(IST::ExprNondet &) { throw std::runtime_error("* not supported in expression"); }

void EvalVisitor::visit(IST::ExprConstTrue &) { result = manager->bddManager->one(); }

void EvalVisitor::visit(IST::ExprConstFalse &) { result = manager->bddManager->zero(); }

void EvalVisitor::visit(IST::ExprAnd &expr) {
    BDD value = manager->bddManager->one();
    for (const IST::ExprPtr &operand : expr.operands) {
        operand->accept(*this);
        value &= result;
    }
    result = value;
}

void EvalVisitor::visit(IST::ExprOr &expr) {
    BDD value = manager->bddManager->zero();
    for (const IST::ExprPtr &operand : expr.operands) {
        operand->accept(*this);
        value |= result;
    }
    result = value;
}

void EvalVisitor::visit(IST::ExprNot &expr) {
    expr.operand->accept(*this);
    result = !result;
}

void EvalVisitor::visit(IST::ExprEq &expr) {
    expr.left->accept(*this);
    BDD left = result;
    expr.right->accept(*this);
    result = left.xnor(result);
}

void EvalVisitor::visit(IST::ExprNeq &expr) {
    expr.left->accept(*this);
    BDD left = result;
    expr.right->accept(*this);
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
    expr.left->accept(*this);
    BDD left = result;
    expr.right->accept(*this);
    result = (!left) | result;
}

} // namespace Bdd
