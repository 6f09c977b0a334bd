// Loop unwinding on a depth-numbered function with blocks. Copies are made
// with the statement copier, appended to the function, and given blocks;
// block edges follow every rewiring so the graph stays in step.

#include "analysis/UnwindLoops.h"

#include <algorithm>
#include <map>

#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"
#include "ir/CloneStmtVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

namespace {

typedef std::map<IST::ASTBase *, IST::ASTBase *, bool (*)(IST::ASTBase *, IST::ASTBase *)> CopyMap;

bool byBlockNumber(IST::ASTBase *a, IST::ASTBase *b) { return a->block->num < b->block->num; }

bool isBackEdge(const IST::ASTBase *from, const IST::ASTBase *to) {
  return static_cast<unsigned>(to->number) <= static_cast<unsigned>(from->number);
}

void addEdge(Block *from, Block *to) { from->addSuccessor(to); }

void removeEdge(Block *from, Block *to) {
  from->succ.erase(std::remove(from->succ.begin(), from->succ.end(), to), from->succ.end());
  to->pred.erase(std::remove(to->pred.begin(), to->pred.end(), from), to->pred.end());
}

// The references of a statement that lead to other statements of its
// function: goto targets, or the fall-through successor. Each is rewritten
// through `redirect`, which answers the new reference.
template <typename Redirect> void forEachReference(IST::ASTBase &source, IST::ASTBase &copy, Redirect redirect) {
  if (source.kind == IST::GOTO) {
    std::vector<IST::ASTBase *> &targets = copy.asGoto()->targets;
    const std::vector<IST::ASTBase *> &original = source.asGoto()->targets;
    for (std::size_t i = 0; i < original.size() && i < targets.size(); ++i)
      if (original[i])
        targets[i] = redirect(original[i], targets[i]);
    return;
  }
  if (IST::ASTBase *next = source.getNext())
    copy.setNext(redirect(next, copy.getNext()));
}

} // namespace

UnwindLoops::UnwindLoops() = default;

UnwindLoops::~UnwindLoops() = default;

const std::vector<UnwindLoops::Statement *> *UnwindLoops::instancesOf(const Instances &instances,
                                                                      const Statement *statement) {
  for (const auto &entry : instances)
    if (entry.first == statement)
      return &entry.second;
  return nullptr;
}

UnwindLoops::Instances UnwindLoops::unwind(const Loops::Loop &loop, unsigned k, IST::ASTFunction &target) {
  function = &target;
  ControlFlowGraph *graph = function->controlFlowGraph;
  std::vector<IST::ASTBase *> loopStatements;
  for (std::size_t bit = loop.body.find_first(); bit != boost::dynamic_bitset<>::npos; bit = loop.body.find_next(bit))
    if (bit < graph->blocks.size() && graph->blocks[bit]->statement)
      loopStatements.push_back(graph->blocks[bit]->statement);
  auto inLoop = [&](const IST::ASTBase *s) {
    if (!s || !s->block)
      return false;
    const std::size_t num = static_cast<std::size_t>(s->block->num);
    return num < loop.body.size() && loop.body.test(num) && graph->blocks[num] == s->block;
  };

  Instances instances;
  for (IST::ASTBase *u : loopStatements)
    instances.emplace_back(u, std::vector<IST::ASTBase *>{u});

  if (k == 0) {
    for (IST::ASTBase *u : loopStatements)
      forEachReference(*u, *u, [&](IST::ASTBase *t, IST::ASTBase *current) {
        if (!isBackEdge(u, t))
          return current;
        removeEdge(u->block, t->block);
        return u;
      });
    return instances;
  }

  function->statements.reserve(function->statements.size() + k * loopStatements.size());
  std::vector<CopyMap> copies;
  copies.reserve(k);
  for (unsigned i = 0; i < k; ++i) {
    copies.emplace_back(byBlockNumber);
    CopyMap &copyMap = copies.back();
    for (IST::ASTBase *u : loopStatements) {
      CloneStmtVisitor cloner;
      cloner.targetFunction = function;
      u->accept(cloner);
      IST::ASTBase *copy = cloner.result;
      cloner.result = nullptr;
      function->addStatement(copy, /*registerOrigin=*/false, /*linkPrevious=*/false);
      Block *block = new Block(copy);
      block->num = static_cast<int>(graph->blocks.size());
      graph->blocks.push_back(block);
      copyMap.emplace(u, copy);
    }
    // Forward edges stay within the copy (or leave to the loop's exits);
    // back edges to a head outside the loop keep their target.
    for (auto &entry : copyMap) {
      IST::ASTBase *u = entry.first;
      IST::ASTBase *c = entry.second;
      forEachReference(*u, *c, [&](IST::ASTBase *t, IST::ASTBase *) -> IST::ASTBase * {
        if (isBackEdge(u, t) && inLoop(t))
          return t; // wired below
        IST::ASTBase *to = inLoop(t) ? copyMap.at(t) : t;
        addEdge(c->block, to->block);
        return to;
      });
    }
    // Copy 0 is the last iteration: its back edges jump to themselves.
    // Copy i continues in copy i-1 where the loop would start again.
    for (auto &entry : copyMap) {
      IST::ASTBase *u = entry.first;
      IST::ASTBase *c = entry.second;
      forEachReference(*u, *c, [&](IST::ASTBase *t, IST::ASTBase *current) -> IST::ASTBase * {
        if (!isBackEdge(u, t) || !inLoop(t))
          return current;
        if (i == 0)
          return c;
        IST::ASTBase *to = copies[i - 1].at(t);
        addEdge(c->block, to->block);
        return to;
      });
    }
  }
  // The loop itself continues in copy k-1.
  const CopyMap &lastCopy = copies.back();
  for (IST::ASTBase *u : loopStatements)
    forEachReference(*u, *u, [&](IST::ASTBase *t, IST::ASTBase *current) -> IST::ASTBase * {
      if (!isBackEdge(u, t) || !inLoop(t))
        return current;
      IST::ASTBase *to = lastCopy.at(t);
      removeEdge(u->block, t->block);
      addEdge(u->block, to->block);
      return to;
    });

  for (auto &entry : instances)
    for (unsigned i = k; i-- > 0;)
      entry.second.push_back(copies[i].at(entry.first));
  return instances;
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("UnwindLoops");
