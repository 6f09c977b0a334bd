// Natural loops from back edges (an edge into a block that dominates its
// source), nested by body inclusion and ordered innermost first; and path
// balancing: positions from a topological order of each top-level loop, a
// common period L for all loops, and chains of skips that stretch every edge
// to its weight. Back edges are recorded per edge, so a block jumping back
// to two heads balances both. Only blocks the entry reaches take part.

#include "analysis/Loops.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <map>

#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"
#include "ir/RetargetStmtVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Edges are ordered by source block number, then by target block number. Containers using this
// order iterate by block numbers, not by pointer addresses.
bool EdgeNumberLess::operator()(const std::pair<Block *, Block *> &a, const std::pair<Block *, Block *> &b) const {
  if (a.first->num != b.first->num)
    return a.first->num < b.first->num;
  return a.second->num < b.second->num;
}

// Every body bitset has one bit per block, and the head's bit is set from the start. Because the
// head is already present, collectBody stops its backward walk there.
Loops::Loop::Loop(Block *head, std::size_t blockCount) : head(head), body(blockCount) {
  if (head && static_cast<std::size_t>(head->num) < blockCount)
    body.set(static_cast<std::size_t>(head->num));
}

Loops::Loop::~Loop() = default;

std::ostream &Loops::Loop::print(std::ostream &os) const {
  os << "[LOOP] (head=" << head->num << " body=";
  const char *separator = "";
  for (std::size_t bit = body.find_first(); bit != boost::dynamic_bitset<>::npos; bit = body.find_next(bit)) {
    os << separator << bit;
    separator = ",";
  }
  if (!subloops.empty()) {
    os << " subloops=(";
    separator = "";
    for (const Loop *subloop : subloops) {
      os << separator;
      subloop->print(os);
      separator = ",";
    }
  }
  return os << ")";
}

Loops::Loops(ControlFlowGraph *graph) : graph(graph) {}

// The object owns every loop in loopList and candidates and frees them here.
Loops::~Loops() { clearLoops(); }

void Loops::clearLoops() {
  for (Loop *loop : loopList)
    delete loop;
  for (Loop *loop : candidates)
    delete loop;
  loopList.clear();
  candidates.clear();
}

// The function argument is unused here. The block count fixes the size of the body bitset.
Loops::Loop *Loops::createLoop(IST::ASTFunction *, Block *head, std::size_t blockCount) {
  return new Loop(head, blockCount);
}

void Loops::compute() {
  // A second call does nothing. Loops added later by mergeCandidates are not nested or ordered
  // again.
  if (computed)
    return;
  // nestLoops needs the complete list, and orderLoops needs the subloop lists that nestLoops
  // fills.
  findLoops();
  nestLoops();
  orderLoops();
  computed = true;
}

void Loops::balancePaths() {
  // balanceBackEdges reads the back edges and block positions that computeWeights records.
  computeWeights();
  balanceBackEdges();
  // Every loop's round is stretched to the longest one, so loops nested in
  // a long loop would take skips of that length each: quadratic in the
  // nesting. Balancing only helps states to merge; past a size linear in
  // the function it is left out.
  std::map<int, int> chainLengths; // by target block number
  // insertSkips shares one chain per target, so the skip count per target is the largest weight
  // minus one. For example, edges of weight 3 and 4 into block 5 need three skips, not five.
  for (const auto &entry : weights)
    if (entry.second > 1 && entry.first.first->statement && entry.first.second->statement) {
      int &length = chainLengths[entry.first.second->num];
      length = std::max(length, entry.second - 1);
    }
  std::size_t skips = 0;
  for (const auto &entry : chainLengths)
    skips += static_cast<std::size_t>(entry.second);
  const std::size_t statements = graph->function ? graph->function->statements.size() : 0;
  // For example, a function of 10 statements takes at most 28 skips. Above that, the weights stay
  // computed but no statement is added.
  if (skips > 2 * statements + 8)
    return;
  insertSkips();
}

// A block takes part when the entry reaches it (it has a dominator).
static bool isReachable(const Block *block) { return block->iDom != nullptr; }

// The walk goes backward over predecessors from the tail until it meets blocks already in the
// body. For example, head 2, tail 4 and the chain 2→3→4 give the body {2,3,4}.
void Loops::collectBody(Loop &loop, Block *tail) {
  std::vector<Block *> stack;
  auto add = [&](Block *block) {
    const std::size_t num = static_cast<std::size_t>(block->num);
    if (num < loop.body.size() && !loop.body.test(num) && isReachable(block)) {
      loop.body.set(num);
      stack.push_back(block);
    }
  };
  add(tail);
  while (!stack.empty()) {
    Block *block = stack.back();
    stack.pop_back();
    for (Block *predecessor : block->pred)
      add(predecessor);
  }
}

void Loops::findLoops() {
  const std::size_t blockCount = graph->blocks.size();
  // Each reachable block is tried as a head. All back edges into it add to one Loop, so one head
  // yields at most one loop.
  for (Block *b : graph->blocks) {
    if (!isReachable(b))
      continue;
    Loop *loop = createLoop(graph->function, b, blockCount);
    for (Block *q : b->pred) {
      if (!isReachable(q))
        continue;
      // The head strictly dominates q when it lies on q's dominator chain. The chain starts at q's
      // immediate dominator and ends before the block that is its own dominator, so an edge from a
      // block to itself is not found here.
      for (Block *x = q->iDom; x && x->iDom != x; x = x->iDom)
        if (x == b) {
          collectBody(*loop, q);
          break;
        }
    }
    // A body of more than one block means at least one back edge added blocks. A lone block is
    // kept only when its only successor is itself.
    if (loop->body.count() > 1) {
      loopList.push_back(loop);
    } else if (!b->succ.empty() &&
               std::all_of(b->succ.begin(), b->succ.end(), [b](const Block *s) { return s == b; })) {
      std::cout << "found infinite self-loop\n";
      loopList.push_back(loop);
    } else {
      delete loop;
    }
  }
}

void Loops::nestLoops() {
  // Every pair is compared, so a loop lists every loop contained in it, not just its direct
  // children. With equal bodies, the earlier loop becomes nested in the later one. The subset test
  // relies on all bodies having the same size.
  for (std::size_t i = 0; i < loopList.size(); ++i)
    for (std::size_t j = i + 1; j < loopList.size(); ++j) {
      Loop *a = loopList[i];
      Loop *b = loopList[j];
      if (a->body.is_subset_of(b->body)) {
        a->nested = true;
        b->subloops.push_back(a);
      } else if (b->body.is_subset_of(a->body)) {
        b->nested = true;
        a->subloops.push_back(b);
      }
    }
}

// Assumes b is not negative. For example, saturatingAdd(INT_MAX - 1, 5) is INT_MAX.
static int saturatingAdd(int a, int b) { return a > INT_MAX - b ? INT_MAX : a + b; }

void Loops::orderLoops() {
  // Nest weights: 1 plus the weights of all contained loops, memoised.
  struct Frame {
    Loop *loop;
    std::size_t next;
    int total;
  };
  // Each weight is computed depth first with an explicit stack. Because subloops still holds
  // indirect children, nested loops are counted more than once. For A ⊃ B ⊃ C, C is 1, B is 2 and
  // A is 1+2+1 = 4.
  for (Loop *root : loopList) {
    if (root->nestWeight != 0)
      continue;
    std::vector<Frame> frames{{root, 0, 1}};
    while (!frames.empty()) {
      Frame &frame = frames.back();
      if (frame.next < frame.loop->subloops.size()) {
        Loop *sub = frame.loop->subloops[frame.next];
        if (sub->nestWeight == 0) {
          frames.push_back({sub, 0, 1});
          continue;
        }
        frame.total = saturatingAdd(frame.total, sub->nestWeight);
        ++frame.next;
        continue;
      }
      frame.loop->nestWeight = frame.total;
      frames.pop_back();
    }
  }
  // The ascending order puts inner loops first, and ties keep their block order.
  std::stable_sort(loopList.begin(), loopList.end(),
                   [](const Loop *a, const Loop *b) { return a->nestWeight < b->nestWeight; });
  // Processed innermost first, each loop keeps only subloops that no earlier loop has claimed.
  // This leaves direct children only. With [C, B, A], B claims C, and A keeps only B.
  for (Loop *loop : loopList)
    claimSubloops(*loop);
}

bool Loops::inTopLevelLoop(const Block *block) const {
  const std::size_t num = static_cast<std::size_t>(block->num);
  for (const Loop *loop : loopList)
    if (!loop->nested && num < loop->body.size() && loop->body.test(num))
      return true;
  return false;
}

void Loops::computeWeights() {
  // The visited set is shared by all top-level loops of this call.
  boost::dynamic_bitset<> visited(graph->blocks.size());
  for (Loop *loop : loopList) {
    if (loop->nested)
      continue;
    std::vector<Block *> listed;
    listed.reserve(loop->body.count());
    // countPaths with an explicit stack: a block's count is 1 plus the
    // counts of its successors inside the body; an edge to a block still
    // on the path is a back edge.
    struct Frame {
      Block *block;
      std::size_t next;
      int count;
    };
    std::vector<Frame> frames;
    auto enter = [&](Block *block) {
      listed.push_back(block);
      visited.set(static_cast<std::size_t>(block->num));
      frames.push_back({block, 0, 1});
    };
    auto inBody = [&](const Block *block) {
      const std::size_t num = static_cast<std::size_t>(block->num);
      return num < loop->body.size() && loop->body.test(num);
    };
    // A block's weight is set only when its frame finishes, so a visited successor with weight 0
    // is still on the path, and its edge is a back edge. A finished successor adds its count. For
    // H→A, H→B and A→B, B is 1, A is 2 and H is 4.
    enter(loop->head);
    while (!frames.empty()) {
      Frame &frame = frames.back();
      if (frame.next < frame.block->succ.size()) {
        Block *s = frame.block->succ[frame.next++];
        if (!inBody(s))
          continue;
        if (!visited.test(static_cast<std::size_t>(s->num))) {
          enter(s);
        } else if (s->weight != 0) {
          frame.count = saturatingAdd(frame.count, s->weight);
        } else {
          backEdges.insert(Edge(frame.block, s));
        }
        continue;
      }
      Block *done = frame.block;
      done->weight = frame.count;
      frames.pop_back();
      if (!frames.empty())
        frames.back().count = saturatingAdd(frames.back().count, done->weight);
    }
    // A block's count exceeds that of each forward successor, so sorting by descending count gives
    // a topological order. Positions then replace the counts: H 0, A 1, B 2.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Block *a, const Block *b) { return a->weight > b->weight; });
    for (std::size_t position = 0; position < listed.size(); ++position)
      listed[position]->weight = static_cast<int>(position);
    // Forward edges get the difference of positions. For example, H→B gets 2. Back edges get a
    // negative value here, which balanceBackEdges overwrites.
    for (Block *h : listed)
      for (Block *t : h->succ)
        if (inBody(t))
          weights[Edge(h, t)] = t->weight - h->weight;
  }
}

void Loops::balanceBackEdges() {
  int largest = 0;
  for (const Edge &edge : backEdges)
    largest = std::max(largest, edge.first->weight - edge.second->weight);
  // Each back edge gets period minus the forward distance it closes, so every round through any
  // back edge takes period steps. With back edge B→H and B at position 2, the period is 3, the
  // back edge weight is 1, and H→A→B→H totals 3.
  const int period = largest + 1;
  for (const Edge &edge : backEdges)
    weights[edge] = period + edge.second->weight - edge.first->weight;
}

// Chains are keyed by target statement. A chain is built backward from its target, so chain[k] is
// k+1 steps before the target. An edge of weight w is redirected to chain[w-2], passing through
// w-1 skips. For weights 3 and 2 into T, the first uses chain[1] and the second uses chain[0].
void Loops::insertSkips() {
  std::map<IST::ASTBase *, std::vector<IST::ASTBase *>, bool (*)(IST::ASTBase *, IST::ASTBase *)> chains(
      [](IST::ASTBase *a, IST::ASTBase *b) { return a->block->num < b->block->num; });
  for (const auto &entry : weights) {
    const int weight = entry.second;
    if (weight <= 1)
      continue;
    IST::ASTBase *source = entry.first.first->statement;
    IST::ASTBase *target = entry.first.second->statement;
    if (!source || !target)
      continue;
    std::cout << "Inserting #" << weight - 1 << " skips from " << source->number << " to " << target->number << endLine;
    std::vector<IST::ASTBase *> &chain = chains[target];
    IST::ASTFunction *function = source->owner;
    while (chain.size() < static_cast<std::size_t>(weight - 1)) {
      auto *skip = new IST::ASTSkip(function, nullptr);
      skip->setNext(chain.empty() ? target : chain.back());
      // The new skip is not linked to the previous statement. Its successor was set just above.
      function->addStatement(skip, /*registerOrigin=*/false, /*linkPrevious=*/false);
      chain.push_back(skip);
    }
    RetargetStmtVisitor::ReplacementMap replacement;
    // Only the successor equal to target is replaced in source. Its other successors stay as they
    // are.
    replacement[target] = chain[static_cast<std::size_t>(weight - 2)];
    RetargetStmtVisitor retarget(replacement);
    source->accept(retarget);
  }
}

// Only top-level loops are printed directly, because subloops are printed inside their parents.
std::ostream &Loops::print(std::ostream &os) const {
  os << "#Loops: " << loopList.size() << "\n";
  for (const Loop *loop : loopList)
    if (!loop->nested) {
      loop->print(os);
      os << "\n";
    }
  os << "Weights:\n";
  for (const auto &entry : weights)
    os << entry.first.first->num << " -> " << entry.first.second->num << ": " << entry.second << "\n";
  return os;
}

std::ostream &Loops::printEdge(std::ostream &os, const Edge &edge) {
  return os << edge.first->num << " -> " << edge.second->num;
}

// Clearing the flags lets claimSubloops run again over the same loops.
void Loops::resetClaims() {
  for (Loop *loop : loopList)
    loop->claimed = false;
}

void Loops::claimSubloops(Loop &loop) {
  std::vector<Loop *> kept;
  for (Loop *sub : loop.subloops) {
    if (sub->claimed)
      continue;
    sub->claimed = true;
    kept.push_back(sub);
  }
  loop.subloops.swap(kept);
}

// Candidates with fewer than two blocks are freed. A candidate whose body equals a listed loop's
// body stays in candidates, still owned and freed by clearLoops. Every other candidate joins
// loopList.
void Loops::mergeCandidates() {
  std::vector<Loop *> remaining;
  for (Loop *candidate : candidates) {
    if (candidate->body.count() < 2) {
      delete candidate;
      continue;
    }
    const bool known = std::any_of(loopList.begin(), loopList.end(), [candidate](const Loop *loop) {
      return loop->body.size() == candidate->body.size() && loop->body == candidate->body;
    });
    if (known)
      remaining.push_back(candidate);
    else
      loopList.push_back(candidate);
  }
  candidates.swap(remaining);
}

// Each edge gets its own chain, linked forward: source → first skip → … → last skip → target.
// Weight w gives w-1 skips, and none are shared between edges into one target.
void Loops::insertSkipsUnshared() {
  for (const auto &entry : weights) {
    const int weight = entry.second;
    if (weight <= 1)
      continue;
    IST::ASTBase *source = entry.first.first->statement;
    IST::ASTBase *target = entry.first.second->statement;
    if (!source || !target)
      continue;
    std::cout << "Inserting #" << weight - 1 << " skips from " << source->number << " to " << target->number << endLine;
    IST::ASTFunction *function = source->owner;
    std::vector<IST::ASTBase *> chain;
    for (int i = 0; i < weight - 1; ++i) {
      auto *skip = new IST::ASTSkip(function, nullptr);
      function->addStatement(skip, /*registerOrigin=*/false, /*linkPrevious=*/false);
      if (!chain.empty())
        chain.back()->setNext(skip);
      chain.push_back(skip);
    }
    chain.back()->setNext(target);
    RetargetStmtVisitor::ReplacementMap replacement;
    replacement[target] = chain.front();
    RetargetStmtVisitor retarget(replacement);
    source->accept(retarget);
  }
}

// Tarjan's algorithm with an explicit call stack, so long block chains cost
// no native stack.
std::vector<std::set<Block *, BlockNumberLess>> Loops::cyclicComponents() const {
  std::vector<std::set<Block *, BlockNumberLess>> components;
  const std::vector<Block *> &blocks = graph->blocks;
  const std::size_t count = blocks.size();
  std::vector<int> index(count, 0), lowLink(count, 0);
  std::vector<bool> onStack(count, false);
  std::vector<Block *> stack;
  std::vector<std::pair<Block *, std::size_t>> calls;
  int counter = 0;
  for (Block *root : blocks) {
    // An index of 0 marks an unvisited block, which is why the counter starts numbering at 1.
    if (index[static_cast<std::size_t>(root->num)] != 0)
      continue;
    auto enter = [&](Block *block) {
      const std::size_t n = static_cast<std::size_t>(block->num);
      index[n] = lowLink[n] = ++counter;
      onStack[n] = true;
      stack.push_back(block);
      calls.emplace_back(block, 0);
    };
    enter(root);
    while (!calls.empty()) {
      Block *block = calls.back().first;
      const std::size_t n = static_cast<std::size_t>(block->num);
      if (calls.back().second < block->succ.size()) {
        Block *successor = block->succ[calls.back().second++];
        const std::size_t s = static_cast<std::size_t>(successor->num);
        if (index[s] == 0)
          enter(successor);
        else if (onStack[s])
          lowLink[n] = std::min(lowLink[n], index[s]);
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) {
        const std::size_t parent = static_cast<std::size_t>(calls.back().first->num);
        // After a block finishes, its low link is passed up to the block that entered it.
        lowLink[parent] = std::min(lowLink[parent], lowLink[n]);
      }
      if (lowLink[n] != index[n])
        continue;
      std::set<Block *, BlockNumberLess> component;
      Block *member = nullptr;
      do {
        member = stack.back();
        stack.pop_back();
        onStack[static_cast<std::size_t>(member->num)] = false;
        component.insert(member);
      } while (member != block);
      // A single-block component is kept only with an edge to itself, so the result holds exactly
      // the blocks that lie on some cycle.
      const bool selfLoop = std::find(block->succ.begin(), block->succ.end(), block) != block->succ.end();
      if (component.size() > 1 || selfLoop)
        components.push_back(std::move(component));
    }
  }
  return components;
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("Loops");
