// Single-BDD engine: program counters, atomic flags and data of all threads
// in one reached set, imaged with the monolithic relation until nothing is
// added. Besides the global counts it reports the projection onto thread 0
// (thread states), an oracle widening of it by the global changes seen so
// far, and the thread-local fixpoint diagnosis.

#include "bdd/explicit/SingleBddModelChecker.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <iostream>
#include <utility>
#include <vector>

#include "bdd/EvalVisitor.h"
#include "bdd/VariableManager.h"
#include "bdd/explicit/ExplicitReport.h"
#include "bdd/explicit/Renaming.h"
#include "support/FixpointTracker.h"
#include "support/Stopwatch.h"
#include "support/StandardOutput.h"

namespace Bdd {
namespace Concurrent {

SingleBddModelChecker::SingleBddModelChecker(Internal::InternalSymbolTable *symbolTable, VariableManager *manager,
                                             const BDD &relation, const BDD &errorStates, unsigned threads,
                                             std::vector<BDD> threadSteps)
    : symbolTable(symbolTable), manager(manager), relation(relation), errorStates(errorStates), threads(threads),
      threadSteps(std::move(threadSteps)) {
  if (this->threadSteps.size() != threads)
    this->threadSteps.assign(1, relation);
}

SingleBddModelChecker::~SingleBddModelChecker() = default;

unsigned SingleBddModelChecker::statementCount() const { return programShape(*symbolTable).statements; }

BDD symbolicInitialStates(VariableManager &manager, unsigned firstStatement) {
  BDD initial = manager.allThreadsAtPc(firstStatement) & manager.initialState();
  for (const auto &thread : manager.threadVariables)
    initial &= !thread.atomicFlag.first;
  return initial;
}

// An image that quantified the current copy of every variable whose next
// copy it holds: a plain renaming, without the clash test of
// renameNextToCurrent (which walks the whole image).
static BDD renameImage(VariableManager &manager, const BDD &image) {
  assert(renameNextToCurrent(manager, image) == image.permute(manager.nextToCurrent) &&
         "image keeps both copies of a variable");
  return image.permute(manager.nextToCurrent);
}

// The subgraphs of f where its paths first reach a variable at `level` or
// below, or TRUE, each once.
static std::vector<BDD> subgraphsFrom(const BDD &f, unsigned level) {
  std::vector<BDD> parts, pending{f};
  std::unordered_set<int> seen;
  while (!pending.empty()) {
    const BDD g = pending.back();
    pending.pop_back();
    if (g.isZero() || !seen.insert(g.id()).second)
      continue;
    if (g.isOne() || g.topVar() >= level) {
      parts.push_back(g);
      continue;
    }
    pending.push_back(g.low());
    pending.push_back(g.high());
  }
  return parts;
}

// The first index of a program variable: above it the order holds only
// atomic flags and program-counter bits (and unused variables).
static unsigned firstDataIndex(const VariableManager &manager) {
  unsigned first = manager.maxVariableIndex + 1;
  for (const auto &entry : manager.globalVariables)
    first = std::min(first, entry.second.first.topVar());
  for (const auto &entry : manager.localCopies)
    for (const auto &pair : entry.second)
      first = std::min(first, pair.first.topVar());
  return first;
}

// The successors of frontier under `steps`; every global change of the
// steps of the threads below `changingThreads` is handed to addChanges as
// a BDD over current and next globals, pairs that change no global left
// out (applied to a state they give that state). A thread's part leaves
// the other threads out (they keep their values), so only the globals and
// that thread's own copies are quantified and renamed; with a single
// relation, every current copy is. Either way no next copy survives beside
// its current copy: the frontier holds current copies only and a part
// mentions no other thread's next copy. Each part is renamed on its own: a
// union of parts that keep different threads in next copies would mix both
// copies of every thread. One product per part serves both results: it
// keeps the current globals, which the global changes need and the
// successors then drop.
//
// The global changes are taken per subgraph below the program counters and
// atomic flags (abstracting them distributes over those), so that the
// caller can fold them one by one into the changes it knows: the union of
// one frontier's changes over all its program counters alone can be far
// larger than its union with the earlier changes, which it mostly repeats.
// With keptBits, a product's changes are handed over once instead, with
// those thread bits left in: the caller keys its changes by them, so that
// each key holds only the changes of the frontier states that reach it.
template <typename AddChanges>
static BDD successorsAndChanges(VariableManager &manager, const BDD &frontier, const std::vector<BDD> &steps,
                                bool perThread, std::size_t changingThreads, AddChanges addChanges,
                                const BDD &keptBits = BDD()) {
  const BDD &unchanged = manager.globalsUnchangedRelationCached();
  const unsigned level = firstDataIndex(manager);
  BDD successors = manager.bddManager->zero();
  for (std::size_t t = 0; t < steps.size(); ++t) {
    const BDD moved = perThread ? manager.currentCube.exist(manager.otherThreadsCubeCached(static_cast<unsigned>(t)))
                                : manager.currentCube;
    const BDD product = frontier.andExist(steps[t], moved.exist(manager.globalsCurrentCube));
    if (t < changingThreads && !keptBits.isNull()) {
      const BDD changes = product.exist(manager.allThreadsCube.exist(keptBits)).without(unchanged);
      if (!changes.isZero())
        addChanges(changes);
    } else if (t < changingThreads)
      for (const BDD &part : subgraphsFrom(product, level)) {
        const BDD changes = part.exist(manager.allThreadsCube).without(unchanged);
        if (!changes.isZero())
          addChanges(changes);
      }
    successors |= renameImage(manager, product.exist(manager.globalsCurrentCube));
  }
  return successors;
}

BDD symbolicSuccessors(VariableManager &manager, const BDD &frontier, const std::vector<BDD> &steps,
                       BDD &interference) {
  const BDD ownFrame = manager.unchangedThreadRelation(0);
  return successorsAndChanges(manager, frontier, steps, steps.size() > 1, steps.size(),
                              [&](const BDD &changes) { interference |= changes & ownFrame; });
}

BDD symbolicImage(VariableManager &manager, const BDD &reached, const BDD &frontier, const std::vector<BDD> &steps,
                  BDD &interference, bool withInterference) {
  BDD successors = reached | symbolicSuccessors(manager, frontier, steps, interference);
  if (withInterference)
    successors |= renameImage(manager, reached.andExist(interference, manager.currentCube));
  return successors;
}

// An assertion fails only where its thread can execute it: a thread waiting
// for another thread's atomic section to end does not evaluate its
// assertion in the states inside that section.
bool SingleBddModelChecker::executableErrorReached(const BDD &states) {
  Internal::InternalSymbolTable::ASTFunction *function = threadFunction(*symbolTable);
  for (unsigned t = 0; t < threads; ++t) {
    EvalVisitor evaluator(manager, static_cast<int>(t));
    const BDD enabled = states & manager->othersNotAtomic(t);
    for (Internal::InternalSymbolTable::ASTBase *statement : function->statements) {
      if (statement->kind != Internal::InternalSymbolTable::ASSERT)
        continue;
      const BDD failing = !evaluator.evaluate(*statement->asAssert()->condition);
      if (!(enabled & manager->pcEquals(t, static_cast<unsigned>(statement->number)) & failing).isZero())
        return true;
    }
  }
  return false;
}

BigInt SingleBddModelChecker::countStatesByPcs(const BDD &set, int kind) {
  BigInt total = 0;
  const unsigned n = statementCount();
  const unsigned count = kind == 5 ? 1 : threads;
  std::vector<unsigned> pcs(threads, 0);
  const std::vector<unsigned> &list = manager->variables(static_cast<unsigned>(kind));
  for (;;) {
    BDD data = manager->dataAtPcs(set, pcs);
    if (!data.isZero())
      total += manager->countStates(data, list);
    std::size_t position = 0;
    while (position < count) {
      if (++pcs[position] <= n)
        break;
      pcs[position] = 0;
      ++position;
    }
    if (position == count)
      break;
  }
  return total;
}

// Thread t's program counter at most `bound` (its low bits; codes above the
// bound exist when the bit width leaves room).
static BDD pcAtMost(VariableManager &manager, unsigned thread, unsigned bound) {
  BDD result = manager.bddManager->one();
  const auto &bits = manager.threadVariables[thread].pcBits;
  for (unsigned k = 0; k < bits.size(); ++k)
    result = (bound >> k) & 1u ? ~bits[k].first | result : ~bits[k].first & result;
  return result;
}

// The sum over the vectors as one BDD: the set at program counters 0 to n of
// the counted threads (the others at the first statement), atomic flags and
// the other threads' program counters abstracted, and the list to count it
// over: the kind's variables and the counted threads' program-counter bits.
// Where `data` depends on nothing outside that list, its count is the sum
// of the per-vector counts, since each vector's data part then depends only
// on listed variables too. The restriction, the abstracted cube and the
// list depend only on the kind, so they are made once per kind.
const SingleBddModelChecker::CountedView &SingleBddModelChecker::countedView(int kind) {
  auto known = countedViews.find(kind);
  if (known != countedViews.end())
    return known->second;
  const unsigned n = statementCount();
  const unsigned counted = kind == 5 ? 1 : threads;
  CountedView view;
  view.list = manager->variables(static_cast<unsigned>(kind));
  view.restriction = view.hidden = manager->bddManager->one();
  for (unsigned t = 0; t < threads; ++t) {
    const auto &variables = manager->threadVariables[t];
    view.hidden &= variables.atomicFlag.first;
    if (t < counted) {
      view.restriction &= pcAtMost(*manager, t, n);
      for (const auto &bit : variables.pcBits)
        view.list.push_back(bit.first.topVar());
    } else {
      view.restriction &= manager->pcEquals(t, 0);
      for (const auto &bit : variables.pcBits)
        view.hidden &= bit.first;
    }
  }
  view.listed.assign(manager->bddManager->variableCount(), false);
  for (unsigned index : view.list)
    view.listed[index] = true;
  return countedViews.emplace(kind, std::move(view)).first->second;
}

BDD SingleBddModelChecker::countedData(const BDD &set, const CountedView &view) {
  return set.andExist(view.restriction, view.hidden);
}

static bool dependsOnlyOn(const BDD &f, const std::vector<bool> &listed) {
  if (f.isConstant())
    return true;
  for (const NodeEntry &node : Manager::current()->nodes(f))
    if (node.variable >= listed.size() || !listed[node.variable])
      return false;
  return true;
}

// Counted in one go where the data depends only on the list, and only the
// added part when the data grew from the last count (disjoint parts add up);
// otherwise a vector is counted again exactly where the set changed, since
// each vector's count depends only on the set's part at that vector. With
// grownBy the data and its added part come from grownBy alone (counted
// data distributes over union), so the whole set is not walked.
BigInt SingleBddModelChecker::countStatesByPcs(const BDD &set, int kind, PcCounts &series, const BDD &grownBy) {
  const CountedView &view = countedView(kind);
  BDD data, added;
  bool grew;
  if (!grownBy.isNull() && !series.data.isNull()) {
    const BDD grownData = countedData(grownBy, view);
    added = grownData.without(series.data);
    data = series.data | grownData;
    grew = true;
  } else {
    data = countedData(set, view);
    grew = !series.data.isNull() && series.data.leq(data);
    added = grew ? data.without(series.data) : data;
  }
  if (dependsOnlyOn(added, view.listed)) {
    const BigInt count = manager->countStates(added, view.list);
    if (grew)
      series.total += count;
    else
      series.total = count;
    series.data = data;
    series.previous = BDD();
    series.counts.clear();
    return series.total;
  }
  series.data = BDD();
  if (series.previous.isNull()) {
    series.counts.clear();
    series.total = 0;
  }
  const BDD changed = series.previous.isNull() ? set : set ^ series.previous;
  series.previous = set;
  if (changed.isZero())
    return series.total;
  const std::vector<unsigned> &dataList = manager->variables(static_cast<unsigned>(kind));
  for (const std::vector<unsigned> &pcs : occupiedPcVectors(changed, kind)) {
    auto known = series.counts.find(pcs);
    if (known != series.counts.end()) {
      series.total -= known->second;
      series.counts.erase(known);
    }
    const BDD atPcs = manager->dataAtPcs(set, pcs);
    if (atPcs.isZero())
      continue;
    const BigInt count = manager->countStates(atPcs, dataList);
    series.total += count;
    series.counts.emplace(pcs, count);
  }
  return series.total;
}

// The vectors run over 0 to n for thread 0 (kind 5) or every thread (kind
// 3); with kind 5 the other threads stay at the first statement.
std::vector<std::vector<unsigned>> SingleBddModelChecker::occupiedPcVectors(const BDD &set, int kind) {
  const unsigned n = statementCount();
  const unsigned counted = kind == 5 ? 1 : threads;
  BDD restricted = set;
  for (unsigned t = counted; t < threads; ++t)
    restricted &= manager->pcEquals(t, 0);
  // Keep only the counted threads' program-counter bits.
  std::vector<std::vector<unsigned>> bitIndices(counted);
  std::vector<bool> kept(manager->bddManager->variableCount(), false);
  for (unsigned t = 0; t < counted; ++t)
    for (const auto &bit : manager->threadVariables[t].pcBits) {
      bitIndices[t].push_back(bit.first.topVar());
      kept[bit.first.topVar()] = true;
    }
  std::vector<unsigned> others;
  for (unsigned index = 0; index < kept.size(); ++index)
    if (!kept[index])
      others.push_back(index);
  const BDD occupied = restricted.exist(manager->bddManager->cube(others));

  std::vector<std::vector<unsigned>> vectors;
  manager->bddManager->forEachCube(occupied, [&](const Cube &cube) {
    // The bits the path fixes, and every assignment of those it leaves open.
    std::vector<unsigned> fixed(threads, 0);
    std::vector<std::pair<unsigned, unsigned>> open; // (thread, bit mask)
    for (unsigned t = 0; t < counted; ++t)
      for (unsigned k = 0; k < bitIndices[t].size(); ++k) {
        const std::uint8_t bit = cube[bitIndices[t][k]];
        if (bit == 1)
          fixed[t] |= 1u << k;
        else if (bit == 2)
          open.emplace_back(t, 1u << k);
      }
    for (std::uint64_t choice = 0; choice < (std::uint64_t(1) << open.size()); ++choice) {
      std::vector<unsigned> pcs = fixed;
      for (std::size_t j = 0; j < open.size(); ++j)
        if (choice & (std::uint64_t(1) << j))
          pcs[open[j].first] |= open[j].second;
      if (std::all_of(pcs.begin(), pcs.begin() + counted, [n](unsigned pc) { return pc <= n; }))
        vectors.push_back(std::move(pcs));
    }
    return true;
  });
  return vectors;
}

std::ostream &SingleBddModelChecker::printStates(std::ostream &os, const BDD &set) {
  const unsigned n = statementCount();
  std::vector<unsigned> pcs(threads, 0);
  for (;;) {
    BDD data = manager->dataAtPcs(set, pcs);
    if (!data.isZero()) {
      os << "[STATE] (";
      for (unsigned pc : pcs)
        os << pc << ":";
      os << ")\n";
      manager->printCubes(os, data, manager->variables(3));
      os << endLine;
    }
    std::size_t position = threads;
    while (position > 0) {
      --position;
      if (++pcs[position] < n)
        break;
      pcs[position] = 0;
      if (position == 0) {
        position = threads + 1;
        break;
      }
    }
    if (position == threads + 1 || threads == 0 || n == 0)
      break;
  }
  return os;
}

void SingleBddModelChecker::check() {
  Stopwatch watch;
  FixpointTracker fixpoint(FixpointTracker::ANOMALY_LAYER);
  std::cout << "Starting concurrent symbolic simulation using BDDs...\n"
            << "Using static thread creation with " << threads << " threads.\n"
            << "Warning: oracle is wrong!!!\n"
            << "TR: "
            << "nodeCount=" << relation.nodeCount() << "\n";

  // Every set below only grows, so each step works on what it adds: the
  // frontier (new global states), the thread states it adds and the oracle
  // states those and the new global changes add. Only the printed node
  // count walks the whole reached set.
  const BDD falseBdd = manager->bddManager->zero();
  const BDD &otherThreads = manager->otherThreadsCubeCached(0);
  BDD previous = manager->bddManager->one();
  BDD reachedSet = symbolicInitialStates(*manager, 0);
  BDD frontier = reachedSet;
  // Every change of the globals that a thread makes from a reached state,
  // as pairs of current and next globals (pairs without a change left out).
  // The reached sets are symmetric in the threads (so are the initial set
  // and the relation), so every thread makes the same changes as thread 0,
  // and its successors are thread 0's with the two threads swapped.
  // newChanges: the changes added since the oracle last widened by them.
  BDD changes = falseBdd, newChanges = falseBdd;
  // The same changes keyed by thread 0's next program counter: a step folds
  // its changes into the keys its frontier reaches, each a small part, where
  // folding them into the whole set per program-counter pair cost the whole
  // set each time (N globals assigned once: N^2 nodes, N^2 pairs, 2N steps).
  BDD changesByPc = falseBdd;
  BDD nextPcBits = manager->bddManager->one();
  for (const auto &bit : manager->threadVariables[0].pcBits)
    nextPcBits &= bit.second;
  std::vector<Permutation> swaps;
  for (unsigned t = 1; t < threads; ++t)
    swaps.push_back(manager->permutation(0, t, /*swap=*/true));
  BDD threadStates = falseBdd, oracleSet = falseBdd;
  BigInt reachedCount, previousReached, threadCount, previousThreads;
  PcCounts reachedSeries, oracleSeries, threadSeries;
  unsigned k = 0;
  for (;;) {
    previousReached = reachedCount;
    reachedCount = countStatesByPcs(reachedSet, 3, reachedSeries, frontier);
    BigInt newStates = reachedCount;
    newStates -= previousReached;
    const BDD previousThreadStates = threadStates;
    const BDD newThreadStates = frontier.exist(otherThreads);
    threadStates |= newThreadStates;
    // The oracle widens the thread states by every global change seen so
    // far, thread 0's own variables kept. Abstracting the current globals
    // leaves them and the next globals, so the renaming has no clash. The
    // widening distributes over union, so the new part comes from the new
    // thread states under all of the changes and the old ones under their
    // new part.
    BDD oracleGrowth =
        newThreadStates | renameImage(*manager, newThreadStates.andExist(changes, manager->globalsCurrentCube));
    if (!newChanges.isZero())
      oracleGrowth |= renameImage(*manager, previousThreadStates.andExist(newChanges, manager->globalsCurrentCube));
    newChanges = falseBdd;
    oracleSet |= oracleGrowth;
    const bool more = oracleSet != threadStates;
    BigInt oracleCount = countStatesByPcs(oracleSet, 5, oracleSeries, oracleGrowth);
    previousThreads = threadCount;
    threadCount = countStatesByPcs(threadStates, 5, threadSeries, newThreadStates);
    BigInt newThreadCount = threadCount;
    newThreadCount -= previousThreads;
    // Earlier frontiers held no executable error state, so only the new
    // states can add one.
    if (!error)
      error = !(frontier & errorStates).isZero() && executableErrorReached(frontier);
    std::cout << "Step " << k << ":"
              << " reached states = " << reachedCount << ", new states = " << newStates
              << ", nodeCount = " << previous.nodeCount() << ", reached thread states = " << threadCount
              << ", new thread states = " << newThreadCount
              << ", peakNodeCount = " << manager->bddManager->peakNodeCount() << ", oracle = " << oracleCount
              << " (more:" << (more ? "yes" : "no") << ")"
              << ", elapsed time: " << watch << "\n"
              << flushForTerminal;
    fixpoint.update(k, newThreadCount.compare(int64_t(0)) == 0);
    if (reachedSet == previous)
      break;
    ++k;
    previous = reachedSet;
    assert((threads < 2 || frontier.permute(manager->permutation(0, 1, /*swap=*/true)) == frontier) &&
           "reached states not symmetric in the threads");
    if (threadSteps.size() == threads && threads > 1) {
      // Thread t's successors are thread 0's with the two threads swapped.
      // Only the keyed changes this step adds are unkeyed: unkeying all of
      // them again each step walks the whole keyed set.
      BDD addedByPc = falseBdd;
      const BDD own = successorsAndChanges(
          *manager, frontier, {threadSteps[0]}, true, 1,
          [&](const BDD &added) {
            const BDD fresh = added.without(changesByPc);
            changesByPc |= fresh;
            addedByPc |= fresh;
          },
          nextPcBits);
      if (!addedByPc.isZero()) {
        newChanges = addedByPc.exist(nextPcBits).without(changes);
        changes |= newChanges;
      }
      frontier = own;
      for (const Permutation &swap : swaps)
        frontier |= own.permute(swap);
    } else {
      const BDD changesBefore = changes;
      frontier = successorsAndChanges(*manager, frontier, threadSteps, threadSteps.size() > 1, 1,
                                      [&changes](const BDD &added) { changes |= added; });
      newChanges = changes.without(changesBefore);
    }
    frontier = frontier.without(previous);
    reachedSet = previous | frontier;
  }

  const ProgramShape shape = programShape(*symbolTable);
  std::cout << "Thread-local fixpoint: ";
  fixpoint.printDiagnosis(std::cout, /*stabilizedOffset=*/0);
  std::cout << ", model diameter = " << k << ", stable intervals={" << fixpoint.intervals << "}"
            << ", reached global states = " << reachedCount
            << ", conceivable global states = " << shape.conceivableGlobalStates(threads)
            << ", reached thread states = " << threadCount
            << ", conceivable thread states = " << shape.conceivableThreadStates() << "\n";
  std::cout << "Elapsed time: " << watch << "\n";
  std::cout << (error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd
