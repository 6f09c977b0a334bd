// SSA form of one function on its block graph. Post order and dominators
// (Cooper, Harvey and Kennedy) cover only the blocks the entry reaches; an
// unreachable block gets no dominator, no frontier and no phi function, and
// its statement keeps its base variables. Before the first renaming the
// function's statement expressions are copied, so no occurrence node is
// shared with another statement (renaming writes versions into the nodes).
// Every walk keeps its own stack.

#include "analysis/SSA.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"

namespace Internal {

typedef InternalSymbolTable IST;

SSA::SSA(IST::ASTFunction *function) : function(function) {}

SSA::~SSA() = default;

// Replaces each expression slot of the function's statements with its clone. Renaming then writes
// versions into these private nodes without touching another statement's nodes. build calls this
// only in state INITIAL.
void SSA::copyExpressions() {
  for (IST::ASTBase *s : function->statements) {
    switch (s->kind) {
    case IST::ASSERT:
      s->asAssert()->condition = IST::clone(s->asAssert()->condition);
      break;
    case IST::ASSUME:
      s->asAssume()->condition = IST::clone(s->asAssume()->condition);
      break;
    case IST::ASSIGN: {
      IST::ASTAssign *assign = s->asAssign();
      for (IST::ASTAssign::Assignment &pair : assign->assignments)
        pair.second = IST::clone(pair.second);
      assign->constrain = IST::clone(assign->constrain);
      break;
    }
    case IST::CALL:
      for (IST::ExprPtr &argument : s->asCall()->arguments)
        argument = IST::clone(argument);
      break;
    case IST::GOTO:
      s->asGoto()->guard = IST::clone(s->asGoto()->guard);
      break;
    case IST::RETURN:
      for (IST::ExprPtr &value : s->asReturn()->values)
        value = IST::clone(value);
      break;
    default:
      break;
    }
  }
}

// Iterative depth-first search in which each frame holds the index of its next edge. A block is
// numbered once all its edges are done, so the root gets the highest number and only reached
// blocks appear. visited is indexed by num, so every num must be below blocks.size().
std::vector<Block *> SSA::postOrder(bool reversed) {
  ControlFlowGraph *graph = function->controlFlowGraph;
  std::vector<Block *> order;
  std::vector<char> visited(graph->blocks.size(), 0);
  struct Frame {
    Block *block;
    std::size_t next;
  };
  std::vector<Frame> frames;
  Block *root = reversed ? graph->exit : graph->entry;
  visited[root->num] = 1;
  frames.push_back({root, 0});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    const std::vector<Block *> &edges = reversed ? frame.block->pred : frame.block->succ;
    if (frame.next < edges.size()) {
      Block *target = edges[frame.next++];
      if (!visited[target->num]) {
        visited[target->num] = 1;
        frames.push_back({target, 0});
      }
      continue;
    }
    Block *done = frame.block;
    (reversed ? done->postOrderReversed : done->postOrder) = static_cast<int>(order.size());
    order.push_back(done);
    frames.pop_back();
  }
  return order;
}

// Immediate (post-)dominators over the blocks of `order`.
void SSA::computeDominators(const std::vector<Block *> &order, bool reversed) {
  // Iterative dominator computation in reverse post order. A block's dominator is the intersection
  // of the dominators of its already-processed incoming blocks, and the pass repeats until nothing
  // changes. Incoming blocks are pred going forward and succ when reversed, and results go to iDom
  // or iPostDom.
  ControlFlowGraph *graph = function->controlFlowGraph;
  auto dom = [reversed](Block *b) -> Block *& { return reversed ? b->iPostDom : b->iDom; };
  auto number = [reversed](const Block *b) { return reversed ? b->postOrderReversed : b->postOrder; };
  Block *root = reversed ? graph->exit : graph->entry;
  std::vector<char> inOrder(graph->blocks.size(), 0);
  for (Block *b : order)
    inOrder[b->num] = 1;
  // The root dominating itself gives intersect a fixed point to stop at.
  dom(root) = root;
  // Moves the block with the lower number up its dominator chain, because a dominator is a
  // depth-first ancestor and finishes later. In the diamond E→L,R→J the numbers are J=0, L=1, R=2
  // and E=3, so intersect(R,L) lifts L to E, then R to E.
  auto intersect = [&](Block *a, Block *b) {
    while (a != b) {
      while (number(a) < number(b))
        a = dom(a);
      while (number(b) < number(a))
        b = dom(b);
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t k = order.size(); k-- > 0;) {
      Block *b = order[k];
      const std::vector<Block *> &incoming = reversed ? b->succ : b->pred;
      if (b == root || incoming.empty())
        continue;
      Block *candidate = nullptr;
      for (Block *p : incoming) {
        // Skips incoming blocks outside the reached set and those not yet given a dominator.
        if (!inOrder[p->num] || !dom(p))
          continue;
        if (!candidate)
          candidate = p;
        else if (p != candidate)
          candidate = intersect(p, candidate);
      }
      if (candidate && candidate != dom(b)) {
        dom(b) = candidate;
        changed = true;
      }
    }
  }
}

// Links each block under its immediate dominator. An exit that the entry cannot reach has itself
// as iDom after build, so it becomes its own child, and rename skips that child.
void SSA::buildDominatorTree() {
  ControlFlowGraph *graph = function->controlFlowGraph;
  for (Block *b : graph->blocks)
    if (b != graph->entry && b->iDom)
      b->iDom->domChildren.insert(b);
}

// For each reachable join block, walks up from every reachable predecessor to the join's immediate
// dominator and adds the join to the frontier of each block passed. Blocks with fewer than two
// predecessors are skipped.
void SSA::computeDominanceFrontiers() {
  ControlFlowGraph *graph = function->controlFlowGraph;
  for (Block *d : graph->blocks) {
    if (!reachable[d->num] || d->pred.size() < 2)
      continue;
    for (Block *p : d->pred) {
      if (!reachable[p->num])
        continue;
      for (Block *runner = p; runner && runner != d->iDom; runner = runner->iDom) {
        runner->df.insert(d);
        // A block that is its own dominator ends the walk, so the walk cannot loop at the root.
        if (runner == runner->iDom)
          break;
      }
    }
  }
}

// Sets the variable index order: globals first, then the function's own symbols. rename, preVars
// and postVars index by this position.
void SSA::fillVariables() {
  variables.clear();
  const std::vector<IST::Symbol *> &globals = function->table->globals.symbols;
  variables.insert(variables.end(), globals.begin(), globals.end());
  variables.insert(variables.end(), function->symbols.begin(), function->symbols.end());
}

// For each variable, a worklist starts from the blocks defining it in this function. Each frontier
// block of a worklist block gets one phi function and is then queued itself, because the phi is a
// further definition.
void SSA::placePhiFunctions() {
  ControlFlowGraph *graph = function->controlFlowGraph;
  fillVariables();
  const std::size_t blockCount = graph->blocks.size();
  std::vector<char> placed(blockCount), queued(blockCount);
  std::deque<Block *> work;
  for (IST::Symbol *v : variables) {
    std::fill(placed.begin(), placed.end(), 0);
    std::fill(queued.begin(), queued.end(), 0);
    work.clear();
    for (IST::ASTBase *site : v->definitionSites) {
      // Ignores sites from other functions, sites with no block, and sites whose block is not the
      // graph's block at that number.
      if (site->owner != function || !site->block)
        continue;
      Block *b = site->block;
      if (static_cast<std::size_t>(b->num) >= blockCount || graph->blocks[b->num] != b)
        continue;
      work.push_back(b);
    }
    while (!work.empty()) {
      Block *x = work.front();
      work.pop_front();
      for (Block *y : x->df) {
        if (placed[y->num])
          continue;
        // A phi function already present is kept rather than replaced.
        if (!y->phi.count(v)) {
          // Only predecessors the entry reaches ever supply a value.
          std::vector<Block *> predecessors;
          for (Block *p : y->pred)
            if (reachable[p->num])
              predecessors.push_back(p);
          y->phi.emplace(v, new Block::PhiFunction(v, predecessors));
        }
        placed[y->num] = 1;
        if (!queued[y->num]) {
          queued[y->num] = 1;
          work.push_back(y);
        }
      }
    }
  }
}

// Renames each variable separately by an iterative dominator-tree walk that keeps a stack of
// versions, with version 0 standing for the value at entry. Each frame records how many versions
// its block pushed, and these are popped once all its children are done, so sibling subtrees see
// their common dominator's version.
void SSA::rename() {
  ControlFlowGraph *graph = function->controlFlowGraph;
  const std::size_t variableCount = variables.size();
  struct Frame {
    Block *block;
    std::size_t pushed;
    std::vector<Block *> children;
    std::size_t next;
  };
  for (std::size_t index = 0; index < variableCount; ++index) {
    IST::Symbol *v = variables[index];
    int counter = 0;
    std::vector<IST::Symbol *> stack;
    stack.push_back(v->newVersion(counter++));
    std::vector<Frame> frames;
    // Order within a block: phi result, plain uses, definition, then primed uses, so a primed
    // occurrence names the value after the statement. With x1 on top and a definition, plain uses
    // get x1, the definition gets x2 and primed uses get x2.
    auto enter = [&](Block *b) {
      std::size_t pushed = 0;
      // preVars and postVars are sized to the variable count on first entry, then filled one index
      // per variable pass.
      if (b->preVars.empty())
        b->preVars.assign(variableCount, nullptr);
      if (b->postVars.empty())
        b->postVars.assign(variableCount, nullptr);
      auto phi = b->phi.find(v);
      if (phi != b->phi.end()) {
        IST::Symbol *version = v->newVersion(counter++);
        stack.push_back(version);
        ++pushed;
        phi->second->result = version;
      }
      b->preVars[index] = stack.back();
      auto uses = b->uses.find(v);
      if (b->statement && uses != b->uses.end())
        for (IST::ExprVar *occurrence : uses->second)
          if (!occurrence->primed)
            occurrence->symbol = stack.back();
      auto def = b->def.find(v);
      if (def != b->def.end()) {
        IST::Symbol *version = v->newVersion(counter++);
        stack.push_back(version);
        ++pushed;
        *def->second = version;
      }
      if (b->statement && uses != b->uses.end())
        for (IST::ExprVar *occurrence : uses->second)
          if (occurrence->primed)
            occurrence->symbol = stack.back();
      b->postVars[index] = stack.back();
      // Gives each successor's phi function this block's outgoing version. Only reachable
      // predecessors have operand slots.
      for (Block *s : b->succ) {
        auto successorPhi = s->phi.find(v);
        if (successorPhi != s->phi.end()) {
          auto operand = successorPhi->second->operands.find(b);
          if (operand != successorPhi->second->operands.end())
            operand->second = stack.back();
        }
      }
      std::vector<Block *> children;
      for (Block *child : b->domChildren)
        if (child != b)
          children.push_back(child);
      frames.push_back({b, pushed, std::move(children), 0});
    };
    enter(graph->entry);
    while (!frames.empty()) {
      Frame &frame = frames.back();
      if (frame.next < frame.children.size()) {
        Block *child = frame.children[frame.next++];
        enter(child);
        continue;
      }
      // Pops what this block pushed, which is at most two versions: a phi result and a definition.
      stack.resize(stack.size() - frame.pushed);
      frames.pop_back();
    }
  }
}

// Copies and def-use sets are made once. Dominators, frontiers, phi functions and renaming are
// redone whenever state is below BUILT, and after reset that means starting again from INITIAL.
void SSA::build() {
  if (state >= BUILT)
    return;
  ControlFlowGraph *graph = function->controlFlowGraph;
  if (!graph)
    return;
  if (state == INITIAL) {
    copyExpressions();
    for (Block *b : graph->blocks)
      b->computeDefUses();
    state = DEFUSES;
  }
  for (Block *b : graph->blocks) {
    b->iDom = nullptr;
    b->domChildren.clear();
    b->df.clear();
  }
  const std::vector<Block *> order = postOrder(/*reversed=*/false);
  reachable.assign(graph->blocks.size(), 0);
  for (Block *b : order)
    reachable[b->num] = 1;
  computeDominators(order, /*reversed=*/false);
  // An exit that the entry cannot reach gets itself as iDom.
  if (!graph->exit->iDom)
    graph->exit->iDom = graph->exit;
  buildDominatorTree();
  computeDominanceFrontiers();
  placePhiFunctions();
  rename();
  reachable.clear();
  state = BUILT;
}

// Puts the base symbol back into every definition and occurrence through getSymbol. It then
// deletes the phi functions and clears all derived block data, so build can run again from
// INITIAL.
void SSA::reset() {
  ControlFlowGraph *graph = function->controlFlowGraph;
  if (graph) {
    for (Block *b : graph->blocks) {
      for (auto &def : b->def)
        *def.second = (*def.second)->getSymbol();
      for (auto &use : b->uses)
        for (IST::ExprVar *occurrence : use.second)
          occurrence->symbol = occurrence->symbol->getSymbol();
      for (auto &pair : b->pairUses)
        for (IST::ExprVar *occurrence : pair.second)
          occurrence->symbol = occurrence->symbol->getSymbol();
      b->iDom = nullptr;
      b->iPostDom = nullptr;
      b->domChildren.clear();
      b->df.clear();
      b->cd.clear();
      for (auto &phi : b->phi)
        delete phi.second;
      b->phi.clear();
      b->preVars.clear();
      b->postVars.clear();
    }
  }
  // Versions of globals are shared by all functions: a reset deletes them
  // too, together with the program's whole version list.
  IST &table = *function->table;
  table.ssaSymbols.clear();
  fillVariables();
  for (IST::Symbol *v : variables) {
    v->definitionSites.clear();
    if (auto *simple = dynamic_cast<IST::SimpleSymbol *>(v))
      simple->clearVersions();
  }
  state = INITIAL;
}

// Steps run in order: post-dominators, with temporary exit edges for blocks that cannot reach the
// exit, then build, then control dependences from the post-dominator tree.
void SSA::buildPostDominators() {
  if (state == POSTDOMINATORS)
    return;
  ControlFlowGraph *graph = function->controlFlowGraph;
  if (!graph)
    return;
  // Sources of back edges whose target has no edge to the exit.
  std::vector<Block *> candidates;
  {
    // Depth-first search with an on-path flag, where an edge to a block on the current path is a
    // back edge. Its source becomes a candidate if the target has no direct edge to exit, and each
    // source is listed once.
    std::vector<char> visited(graph->blocks.size(), 0), onPath(graph->blocks.size(), 0);
    struct Frame {
      Block *block;
      std::size_t next;
    };
    std::vector<Frame> frames;
    visited[graph->entry->num] = onPath[graph->entry->num] = 1;
    frames.push_back({graph->entry, 0});
    while (!frames.empty()) {
      Frame &frame = frames.back();
      if (frame.next < frame.block->succ.size()) {
        Block *target = frame.block->succ[frame.next++];
        if (onPath[target->num]) {
          const bool reachesExit =
              std::find(target->succ.begin(), target->succ.end(), graph->exit) != target->succ.end();
          if (!reachesExit && std::find(candidates.begin(), candidates.end(), frame.block) == candidates.end())
            candidates.push_back(frame.block);
        } else if (!visited[target->num]) {
          visited[target->num] = onPath[target->num] = 1;
          frames.push_back({target, 0});
        }
        continue;
      }
      onPath[frame.block->num] = 0;
      frames.pop_back();
    }
  }
  auto postDominators = [&]() {
    for (Block *b : graph->blocks)
      b->iPostDom = nullptr;
    computeDominators(postOrder(/*reversed=*/true), /*reversed=*/true);
    if (!graph->entry->iPostDom)
      graph->entry->iPostDom = graph->entry;
  };
  postDominators();
  std::vector<Block *> linked;
  // A candidate still lacking a post-dominator cannot reach the exit. The added exit edge lets the
  // second pass assign post-dominators to it and its region.
  for (Block *candidate : candidates)
    if (!candidate->iPostDom) {
      candidate->addSuccessor(graph->exit);
      linked.push_back(candidate);
    }
  if (!linked.empty()) {
    postDominators();
    for (Block *b : linked) {
      // Drop the temporary edge again (the last one added).
      auto s = std::find(b->succ.rbegin(), b->succ.rend(), graph->exit);
      // std::next(s).base() is the forward iterator to the element that s points at.
      b->succ.erase(std::next(s).base());
      auto p = std::find(graph->exit->pred.rbegin(), graph->exit->pred.rend(), b);
      graph->exit->pred.erase(std::next(p).base());
      b->exitless = true;
      // The post-dominator becomes the successor with the highest number below the block's own, or
      // the block itself if there is none. A block numbered 7 with successors 3, 5 and 9 gets 5.
      Block *chosen = b;
      for (Block *s2 : b->succ)
        if (s2->num < b->num && (chosen == b || s2->num > chosen->num))
          chosen = s2;
      b->iPostDom = chosen;
    }
  }
  build();
  // Control dependence on a block d with two or more successors. From each successor other than
  // d's post-dominator, every block up the post-dominator tree before that post-dominator depends
  // on d. The walk also stops after an exitless or self-post-dominated block.
  for (Block *d : graph->blocks) {
    if (d->succ.size() < 2)
      continue;
    for (Block *h : d->succ) {
      if (h == d->iPostDom)
        continue;
      for (Block *runner = h; runner && runner != d->iPostDom;) {
        runner->cd.insert(d);
        if (runner->exitless || runner == runner->iPostDom)
          break;
        runner = runner->iPostDom;
      }
    }
  }
  state = POSTDOMINATORS;
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("SSA");
