#ifndef VORN_BDD_EVALVISITOR_H
#define VORN_BDD_EVALVISITOR_H

#include "bdd/Bdd.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"
#include "ir/SharedOperandMemo.h"

namespace Bdd {

class HybridVariableManager;

// Evaluates an internal expression to the BDD of its value: unprimed
// variables read their current copy, primed ones their next copy, locals come
// from one thread's copies. A nondeterministic value or schoose anywhere makes
// the evaluation throw std::runtime_error("* not supported in expression").
// One visitor may evaluate several expressions: `result` is overwritten, the
// flags and `currentSupport` accumulate.
class EvalVisitor : public Internal::InternalExprVisitor {
public:
    typedef Internal::InternalSymbolTable IST;

    EvalVisitor(HybridVariableManager *manager, int thread);
    // For assignments: `target` (the assigned variable's next copy) is kept
    // for the caller; thread 0's locals are read.
    EvalVisitor(HybridVariableManager *manager, const BDD &target);
    ~EvalVisitor() override;

    // Evaluates and answers `result`.
    const BDD &evaluate(IST::ExprBase &expr);

    void visit(IST::ExprNondet &expr) override;
    void visit(IST::ExprConstTrue &expr) override;
    void visit(IST::ExprConstFalse &expr) override;
    void visit(IST::ExprAnd &expr) override;
    void visit(IST::ExprOr &expr) override;
    void visit(IST::ExprNot &expr) override;
    void visit(IST::ExprEq &expr) override;
    void visit(IST::ExprNeq &expr) override;
    void visit(IST::ExprVar &expr) override;
    void visit(IST::ExprSchoose &expr) override;
    void visit(IST::ExprImplies &expr) override;

    HybridVariableManager *manager;
    BDD target;
    BDD result;
    int thread;
    bool readsCurrent = false;
    bool readsNext = false;
    BDD currentSupport; // cube of the current copies read so far

private:
    // Leaves the operand's value in `result`; a shared operand is evaluated
    // once per expression.
    void evaluateOperand(const IST::ExprPtr &operand);

    Internal::SharedOperandMemo<BDD> sharedOperands;
};

} // namespace Bdd

#endif
