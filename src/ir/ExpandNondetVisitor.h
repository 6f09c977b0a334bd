#ifndef VORN_IR_EXPANDNONDETVISITOR_H
#define VORN_IR_EXPANDNONDETVISITOR_H

#include <map>
#include <utility>
#include <vector>

#include "ir/InternalExprVisitor.h"

namespace Internal {

// Removes nondeterministic choice from an expression: the disjunction of
// the expression over every value of its nondeterministic leaves. One
// visitor serves one expansion.
class ExpandNondetVisitor : public InternalExprVisitor {
public:
    explicit ExpandNondetVisitor(InternalSymbolTable *owner);
    ~ExpandNondetVisitor() override;

    InternalSymbolTable::ExprPtr expand(const InternalSymbolTable::ExprPtr &expr);

    void visit(InternalSymbolTable::ExprNondet &expr) override;
    void visit(InternalSymbolTable::ExprConstTrue &expr) override;
    void visit(InternalSymbolTable::ExprConstFalse &expr) override;
    void visit(InternalSymbolTable::ExprAnd &expr) override;
    void visit(InternalSymbolTable::ExprOr &expr) override;
    void visit(InternalSymbolTable::ExprNot &expr) override;
    void visit(InternalSymbolTable::ExprEq &expr) override;
    void visit(InternalSymbolTable::ExprNeq &expr) override;
    void visit(InternalSymbolTable::ExprVar &expr) override;
    void visit(InternalSymbolTable::ExprSchoose &expr) override;
    void visit(InternalSymbolTable::ExprImplies &expr) override;

private:
    InternalSymbolTable::ExprPtr rebuild(InternalSymbolTable::ExprBase &expr);

    InternalSymbolTable::ExprPtr result;
    // Value of each leaf in the current pass, in the order the leaves were
    // first met (the first is the lowest binary digit).
    std::vector<std::pair<InternalSymbolTable::ExprNondet *, bool>> choices;
    // Lookup only, never iterated.
    std::map<InternalSymbolTable::ExprNondet *, size_t> choiceIndex;
};

} // namespace Internal

#endif
