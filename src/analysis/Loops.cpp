#include "analysis/Loops.h"

#include "analysis/Block.h"

namespace Internal {
bool EdgeNumberLess::operator()(const std::pair<Block *, Block *> &a, const std::pair<Block *, Block *> &b) const {
    if (a.first->num != b.first->num)
        return a.first->num < b.first->num;
    return a.second->num < b.second->num;
}
Loops::Loop::Loop(Block *head, std::size_t blockCount) : head(head), body(blockCount) {}
Loops::Loop::~Loop() = default;
std::ostream &Loops::Loop::print(std::ostream &os) const { return os; }
Loops::Loops(ControlFlowGraph *graph) : graph(graph) {}
Loops::~Loops() { clearLoops(); }
void Loops::clearLoops() {
    for (Loop *loop : loopList) delete loop;
    for (Loop *loop : candidates) delete loop;
    loopList.clear();
    candidates.clear();
}
Loops::Loop *Loops::createLoop(InternalSymbolTable::ASTFunction *, Block *head, std::size_t blockCount) {
    Loop *loop = new Loop(head, blockCount);
    if (head && static_cast<std::size_t>(head->num) < blockCount) loop->body.set(head->num);
    return loop;
}
} // namespace Internal
