#ifndef VORN_IR_SHAREDOPERANDMEMO_H
#define VORN_IR_SHAREDOPERANDMEMO_H

#include "ir/InternalSymbolTable.h"

#include <unordered_map>

namespace Internal {

// Results of the operands that several parents share, for visitors that
// compute one result per expression node bottom-up. Expressions are graphs:
// a conditional expression becomes (c & a) | (!c & b) with c shared, and a
// walk per occurrence doubles with every link of a chain of them. A
// nondeterministic node stands for a fresh choice at each occurrence and is
// never remembered. Clear it for every new root: nodes may change in place
// between walks, and addresses get reused.
template <class Result> class SharedOperandMemo {
public:
    void clear() { results.clear(); }

    // Lets `operand` accept `visitor`, which leaves the operand's value in
    // `result`; a shared operand met before in this walk gets its value back.
    template <class Visitor> void visit(const InternalSymbolTable::ExprPtr &operand, Visitor &visitor, Result &result) {
        // An operand held by one pointer has no other parent to be met from.
        if (operand.use_count() == 1 || operand->kind == InternalSymbolTable::NONDET) {
            operand->accept(visitor);
            return;
        }
        auto found = results.find(operand.get());
        if (found != results.end()) {
            result = found->second;
            return;
        }
        operand->accept(visitor);
        results.emplace(operand.get(), result);
    }

private:
    std::unordered_map<const InternalSymbolTable::ExprBase *, Result> results;
};

} // namespace Internal

#endif
