#include "analysis/Bounds.h"

namespace Internal {
bool Bounds::VariableSetLess::operator()(const VariableSet *a, const VariableSet *b) const { return a->serial < b->serial; }
Bounds::Loop::Loop(InternalSymbolTable::ASTFunction *function, Block *head, std::size_t blockCount)
    : Loops::Loop(head, blockCount), function(function) {}
Bounds::Loop::~Loop() {
    for (VariableNode *node : variables) delete node;
    for (VariableSet *set : variableSets) delete set;
}
std::ostream &Bounds::Loop::print(std::ostream &os) const { return Loops::Loop::print(os); }
Bounds::Bounds(ControlFlowGraph *graph) : Loops(graph) {}
Bounds::~Bounds() = default;
Loops::Loop *Bounds::createLoop(InternalSymbolTable::ASTFunction *function, Block *head, std::size_t blockCount) {
    Loop *loop = new Loop(function, head, blockCount);
    if (head && static_cast<std::size_t>(head->num) < blockCount) loop->body.set(head->num);
    return loop;
}
} // namespace Internal
