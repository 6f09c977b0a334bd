#ifndef VORN_TRANSFORM_COLLECTNONDETVISITOR_H
#define VORN_TRANSFORM_COLLECTNONDETVISITOR_H

#include <vector>

#include "ir/InternalExprVisitor.h"

namespace Internal {

// Copies an expression through the folding factories, giving every
// nondeterministic leaf a node of its own, and collects those new nodes.
class CollectNondetVisitor : public InternalExprVisitor {
public:
    struct Collection {
        InternalSymbolTable::ExprPtr expression;
        // Every node made, in the order made; a node that a factory dropped
        // from the copy (a second `*` of a conjunction) is listed as well.
        std::vector<InternalSymbolTable::ExprPtr> nondets;
    };

    // The owner is kept and not consulted.
    explicit CollectNondetVisitor(void *owner);
    ~CollectNondetVisitor() override;

    // The visitor's own list is handed over and empty afterwards.
    Collection collect(const InternalSymbolTable::ExprPtr &expression);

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
    InternalSymbolTable::ExprPtr rebuild(const InternalSymbolTable::ExprPtr &expression);

    InternalSymbolTable::ExprPtr expression; // result of the last visit
    std::vector<InternalSymbolTable::ExprPtr> nondets;
};

} // namespace Internal

#endif
