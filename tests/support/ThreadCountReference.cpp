// Coverability reference for identical threads; see the header for the
// semantics. Each thread step is tabulated once per (globals, statement,
// locals); the backward search then works on count vectors only.
#include "support/ThreadCountReference.h"

#include "support/ExpressionValues.h"
#include "support/SourceExpressions.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

using namespace ExpressionValues;

namespace {

// Counts holds one thread count per key, where a key is a (statement, locals valuation) pair.
typedef Internal::InternalSymbolTable IST;
typedef std::vector<uint16_t> Counts;

const int NO_HOLDER = -1;
const int DEAD_HOLDER = -2; // the holder of an atomic section terminated: nobody moves
const int DEAD = -1;        // key of a terminated thread; such threads are not counted
// A move's effect on the atomic section: leave it unchanged, enter it, or leave it.
const int KEEP = 0, BEGIN = 1, END = 2;

// One successor of a single thread step; `globals` is the globals' valuation after the step.
struct Move {
  uint32_t globals;
  int key;   // the thread's new key, or DEAD
  int spawn; // key of a started thread, or -1
  int atomic;
};

// Lists every valuation whose bit i is allowed by masks[i]. For {CAN_TRUE, CAN_FALSE|CAN_TRUE} it
// returns {1, 3}. With no masks it returns {0}, and a mask with neither bit makes the result
// empty.
std::vector<Valuation> combinations(const std::vector<unsigned> &masks) {
  std::vector<Valuation> result{0};
  for (size_t i = 0; i < masks.size(); ++i) {
    std::vector<Valuation> next;
    for (Valuation partial : result) {
      if (masks[i] & CAN_FALSE)
        next.push_back(partial);
      if (masks[i] & CAN_TRUE)
        next.push_back(partial | (Valuation(1) << i));
    }
    result.swap(next);
  }
  return result;
}

} // namespace

// Holds, for each (globals, key) slot, the moves of one thread and whether an assertion fails
// there. These are filled once by tabulate.
struct ThreadCountReference::Model {
  unsigned globals = 0, locals = 0, statementCount = 0, keys = 0;
  bool initZero = false;
  std::vector<std::vector<Move>> moves; // by globals * keys + key
  std::vector<bool> fails;              // an assertion fails for the thread

  // The statement index sits above the locals bits. With 2 locals, pc 3 and locals 1 give key 13.
  int keyOf(int pc, uint32_t localValues) const { return pc * (1 << locals) + static_cast<int>(localValues); }
  size_t slot(uint32_t g, int key) const { return static_cast<size_t>(g) * keys + key; }
  bool initialGlobals(uint32_t g) const { return !initZero || g == 0; }
  // key < 2^locals means statement 0, where every initial thread starts.
  bool initialKey(int key) const { return key < (1 << locals) && (!initZero || key == 0); }

  void tabulate(const IST &program) {
    const TestSupport::SourceExpressions source(program);
    auto evaluate = [&source](const IST::ExprBase &expr, Valuation pre, Valuation post) {
      return ExpressionValues::evaluate(expr, pre, post, source);
    };
    const IST::ASTFunction &main = *program.functions.front();
    globals = program.globals.symbols.size();
    locals = main.symbols.size();
    // The cap keeps globals plus locals within the Valuation bits, and keeps the tables
    // (statements × 2^12) small.
    if (globals + locals > 12)
      throw std::runtime_error("thread-count reference: too many variables");
    statementCount = main.statements.size();
    keys = statementCount << locals;
    std::unordered_map<const IST::ASTBase *, int> position;
    for (unsigned i = 0; i < statementCount; ++i)
      position[main.statements[i]] = i;
    auto pcOf = [&](const IST::ASTBase *statement) { return statement ? position.at(statement) : DEAD; };
    // There is one slot per pair of globals valuation and key, addressed by slot().
    moves.assign(static_cast<size_t>(keys) << globals, {});
    fails.assign(moves.size(), false);
    const Valuation globalMask = (Valuation(1) << globals) - 1;
    for (uint32_t g = 0; g < (1u << globals); ++g)
      for (int key = 0; key < static_cast<int>(keys); ++key) {
        const int pc = key >> locals;
        // The globals occupy the low bits and the locals follow. With 2 globals and locals bits
        // 01, values is g | 0b100.
        const Valuation values = g | (Valuation(key & ((1 << locals) - 1)) << globals);
        const IST::ASTBase &statement = *main.statements[pc];
        std::vector<Move> &out = moves[slot(g, key)];
        // Splits the post valuation back into globals and a key; a null target yields DEAD.
        auto to = [&](const IST::ASTBase *target, Valuation post, int spawn = -1, int atomic = KEEP) {
          const int targetPc = pcOf(target);
          const int targetKey = targetPc == DEAD ? DEAD : keyOf(targetPc, static_cast<uint32_t>(post >> globals));
          out.push_back({static_cast<uint32_t>(post & globalMask), targetKey, spawn, atomic});
        };
        switch (statement.kind) {
        case IST::ASSERT:
          // A failing assertion is recorded, but the thread still moves on, so the search can also
          // continue past it.
          if (evaluate(*static_cast<const IST::ASTAssert &>(statement).condition, values, values) & CAN_FALSE)
            fails[slot(g, key)] = true;
          to(statement.getNext(), values);
          break;
        case IST::ASSIGN: {
          const auto &assign = static_cast<const IST::ASTAssign &>(statement);
          std::vector<unsigned> masks;
          for (const auto &assignment : assign.assignments)
            masks.push_back(evaluate(*assignment.second, values, values));
          // One successor for each choice of assigned values; the constrain clause sees the old
          // values and the new ones.
          for (Valuation choice : combinations(masks)) {
            Valuation post = values;
            for (size_t i = 0; i < assign.assignments.size(); ++i) {
              const int index = assign.assignments[i].first->getVariableIndex();
              post = bit(choice, i) ? post | (Valuation(1) << index) : post & ~(Valuation(1) << index);
            }
            if (assign.constrain && !(evaluate(*assign.constrain, values, post) & CAN_TRUE))
              continue;
            to(statement.getNext(), post);
          }
          break;
        }
        case IST::ASSUME:
          if (evaluate(*static_cast<const IST::ASTAssume &>(statement).condition, values, values) & CAN_TRUE)
            to(statement.getNext(), values);
          break;
        case IST::GOTO: {
          const auto &jump = static_cast<const IST::ASTGoto &>(statement);
          // An unguarded goto may take any of its targets; a target equal to the statement itself
          // adds no move.
          if (!jump.guard) {
            for (const IST::ASTBase *target : jump.targets)
              if (target != &statement)
                to(target, values);
            break;
          }
          // With a guard, targets[0] is taken when the guard can be true and targets[1] when it
          // can be false.
          const unsigned mask = evaluate(*jump.guard, values, values);
          if ((mask & CAN_TRUE) && !jump.targets.empty())
            to(jump.targets[0], values);
          if ((mask & CAN_FALSE) && jump.targets.size() > 1)
            to(jump.targets[1], values);
          break;
        }
        case IST::RETURN:
        case IST::THREAD_END:
          to(nullptr, values);
          break;
        case IST::SKIP:
          to(statement.getNext(), values);
          break;
        case IST::THREAD_START: {
          const auto &start = static_cast<const IST::ASTThreadStart &>(statement);
          if (!start.target)
            throw std::runtime_error("thread-count reference: start_thread of a function");
          // The started thread is keyed at the target statement with a copy of its creator's
          // locals.
          to(statement.getNext(), values, keyOf(position.at(start.target), key & ((1 << locals) - 1)));
          break;
        }
        case IST::ATOMIC_BEGIN:
          to(statement.getNext(), values, -1, BEGIN);
          break;
        case IST::ATOMIC_END:
          to(statement.getNext(), values, -1, END);
          break;
        default: // call, dead: the thread cannot move
          break;
        }
      }
  }
};

// Rejects an empty first function before tabulating, since keyOf and main.statements[pc] assume at
// least one statement.
ThreadCountReference::ThreadCountReference(const IST &program, bool initZero) : model(new Model) {
  if (program.functions.empty() || program.functions.front()->statements.empty())
    throw std::runtime_error("thread-count reference: no statements");
  model->initZero = initZero;
  model->tabulate(program);
}

ThreadCountReference::~ThreadCountReference() = default;

namespace {

// Being the largest uint16_t, OMEGA compares as covering any finite count.
const uint16_t OMEGA = 0xffff; // unboundedly many threads

struct Node {
  uint32_t globals;
  int holder;
  Counts counts;
  size_t parent; // index of the node it was computed from; itself for a root
};

// Compares count by count: a is covered when no count of a exceeds b's.
bool coveredBy(const Counts &a, const Counts &b) {
  for (size_t x = 0; x < a.size(); ++x)
    if (a[x] > b[x])
      return false;
  return true;
}

void increment(Counts &counts, int key) {
  if (counts[key] != OMEGA)
    ++counts[key];
}

void decrement(Counts &counts, int key) {
  if (counts[key] != OMEGA)
    --counts[key];
}

// Turns into omega every count of `node` that strictly grows an ancestor
// with the same globals and holder.
void accelerate(Node &node, const std::vector<Node> &tree, size_t parent) {
  // Walks parent links up to the root, which is its own parent. For example, an ancestor with
  // (1,0) and a node with (1,2) in the same control state turns the node into (1,ω).
  for (size_t a = parent;; a = tree[a].parent) {
    const Node &ancestor = tree[a];
    if (ancestor.globals == node.globals && ancestor.holder == node.holder) {
      bool below = true;
      for (size_t x = 0; x < node.counts.size() && below; ++x)
        below = ancestor.counts[x] <= node.counts[x];
      if (below)
        for (size_t x = 0; x < node.counts.size(); ++x)
          if (ancestor.counts[x] < node.counts[x])
            node.counts[x] = OMEGA;
    }
    if (tree[a].parent == a)
      break;
  }
}

} // namespace

bool ThreadCountReference::assertionCanFail(unsigned threads) {
  const Model &m = *model;
  std::vector<Node> tree;
  // Kept nodes with an omega count, by control state (globals, holder): only
  // they are searched for covering; finite nodes are found by equality.
  std::map<std::pair<uint32_t, int>, std::vector<size_t>> omegaNodes;
  std::set<std::tuple<uint32_t, int, Counts>> kept;
  std::vector<size_t> work;
  // Drops a node covered by an omega node of the same control state, or one equal to a node
  // already kept; otherwise the node is stored and queued.
  auto visit = [&](Node node) {
    std::vector<size_t> &bucket = omegaNodes[{node.globals, node.holder}];
    for (size_t stored : bucket)
      if (coveredBy(node.counts, tree[stored].counts))
        return;
    if (!kept.insert(std::make_tuple(node.globals, node.holder, node.counts)).second)
      return;
    if (std::find(node.counts.begin(), node.counts.end(), OMEGA) != node.counts.end())
      bucket.push_back(tree.size());
    if (tree.size() > 3000000)
      throw std::runtime_error("thread-count reference: search too large");
    tree.push_back(std::move(node));
    work.push_back(tree.size() - 1);
  };
  // Every distribution of the initial threads over the initial locals.
  std::vector<Counts> distributions{Counts(m.keys, 0)};
  // With 0 threads, every initial key starts at omega, standing for any number of threads.
  if (threads == 0) {
    for (int key = 0; key < (1 << m.locals); ++key)
      if (m.initialKey(key))
        distributions.front()[key] = OMEGA;
  }
  // Builds every multiset of initial keys. With 2 threads and 1 free local this gives (2,0), (1,1)
  // and (0,2).
  for (unsigned t = 0; t < threads; ++t) {
    std::set<Counts> next;
    for (const Counts &partial : distributions)
      for (int key = 0; key < (1 << m.locals); ++key)
        if (m.initialKey(key)) {
          Counts more = partial;
          ++more[key];
          next.insert(more);
        }
    distributions.assign(next.begin(), next.end());
  }
  for (uint32_t g = 0; g < (1u << m.globals); ++g)
    if (m.initialGlobals(g))
      for (const Counts &counts : distributions)
        visit({g, NO_HOLDER, counts, tree.size()});
  while (!work.empty()) {
    const size_t index = work.back();
    work.pop_back();
    // True when the thread at `key` fails an assertion.
    auto step = [&](int key, bool holder) {
      const Node node = tree[index]; // a copy: visit grows the tree
      if (m.fails[m.slot(node.globals, key)])
        return true;
      for (const Move &move : m.moves[m.slot(node.globals, key)]) {
        Node next{move.globals, NO_HOLDER, node.counts, index};
        // The holder is not counted in `counts`, so only a stepping thread taken from the counts
        // is removed from them.
        if (!holder)
          decrement(next.counts, key);
        // The holder keeps the section unless it ends it; a counted thread takes the section by
        // beginning one.
        const bool keepsHolder = holder ? move.atomic != END : move.atomic == BEGIN;
        if (keepsHolder) {
          // A thread started inside the section waits outside it.
          next.holder = move.key == DEAD ? DEAD_HOLDER : move.key;
          if (move.spawn >= 0)
            increment(next.counts, move.spawn);
        } else {
          // The thread returns to the counts unless it terminated.
          if (move.key != DEAD)
            increment(next.counts, move.key);
          if (move.spawn >= 0)
            increment(next.counts, move.spawn);
        }
        accelerate(next, tree, index);
        visit(std::move(next));
      }
      return false;
    };
    const int holder = tree[index].holder;
    if (holder >= 0) {
      if (step(holder, true))
        return true;
    } else if (holder == NO_HOLDER) {
      for (int key = 0; key < static_cast<int>(m.keys); ++key)
        if (tree[index].counts[key] && step(key, false))
          return true;
    }
  }
  return false;
}
