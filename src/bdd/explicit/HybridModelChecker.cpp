// Hybrid engine: breadth-first layers over explicit-PC states. Each layer
// steps every enabled thread of every frontier state (reduced by ample or
// persistent sets when asked), inserts the successors with merging per
// control part, and counts reached global and thread states to watch the
// thread-local view reach its fixpoint. Assertion failures set the error
// flag; the search still runs to its fixpoint.

#include "bdd/explicit/HybridModelChecker.h"

#include <iostream>
#include <sstream>

#include "analysis/AmpleSets.h"
#include "analysis/EnabledThreads.h"
#include "analysis/PersistentSets.h"
#include "bdd/explicit/ExplicitReport.h"
#include "bdd/explicit/ForwardVisitor.h"
#include "bdd/explicit/Renaming.h"
#include "support/FixpointTracker.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/Stopwatch.h"
#include "support/StandardOutput.h"

namespace Bdd {
namespace Concurrent {

HybridModelChecker::HybridModelChecker(BddSymbolTable *symbolTable) : symbolTable(symbolTable) {}

HybridModelChecker::~HybridModelChecker() = default;

unsigned HybridModelChecker::threadCount() const {
  unsigned n = ModelCheckingOptions::instance().parallel;
  return n == 0 ? 1 : n;
}

// Stores or merges s into reached. Its slot index is recorded only while counting is on, so that
// countChanged recounts that slot and nothing else; a slot that grows twice in one layer is listed
// twice.
bool HybridModelChecker::insertReached(const StatePtr &s) {
  std::size_t index = 0;
  if (!reached.insertOrMerge(s, &index))
    return false;
  if (trackChanges)
    changedStates.push_back(index);
  return true;
}

// A state goes into the frontier only when it was new to reached or grew it, so data already
// covered there is never expanded again.
bool HybridModelChecker::insert(const StatePtr &s) {
  if (!insertReached(s))
    return false;
  frontier.insertOrMerge(s);
  return true;
}

bool HybridModelChecker::insertAll(const std::list<StatePtr> &states) {
  bool changed = false;
  // insert comes first, so the short-circuit never skips storing a later state once an earlier one
  // has changed the sets.
  for (const StatePtr &s : states)
    changed = insert(s) || changed;
  return changed;
}

// Steps one thread from s. Each visitor's contribution is ORed into the oracle, and the error
// flag, once set, stays set for the whole run.
std::list<StatePtr> HybridModelChecker::image(const StatePtr &s, int thread) {
  ForwardVisitor visitor(s, thread);
  visitor.run();
  oracle = oracle | visitor.contribution;
  if (visitor.errorState)
    error = true;
  return visitor.successors;
}

static std::vector<unsigned> unsignedList(const Internal::Concurrent::ThreadList &threads) {
  return std::vector<unsigned>(threads.begin(), threads.end());
}

std::vector<PorGroup> HybridModelChecker::porGroups(const StatePtr &s) {
  return porGroups(s, [&s](int t) { return hasSuccessorEverywhere(s, t); });
}

std::vector<PorGroup> HybridModelChecker::porGroups(const StatePtr &s,
                                                    const std::function<bool(int)> &movesEverywhere) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  Internal::Concurrent::ThreadList enabled =
      Internal::Concurrent::enabledThreads(s->pcs, s->atomic, static_cast<std::size_t>(s->thread));
  const int mode = options.porMode;
  // With fewer than two enabled threads, or with no reduction asked, the single group further down
  // steps every enabled thread.
  if (enabled.size() >= 2 && mode != ModelCheckingOptions::POR_NONE) {
    std::vector<Internal::InternalSymbolTable::ASTBase *> statements = s->pcStatements();
    if (mode == ModelCheckingOptions::POR_AMPLE || mode == ModelCheckingOptions::POR_AMPLE_PER ||
        mode == ModelCheckingOptions::POR_CAR_AMPLE) {
      // A candidate must be able to move from every valuation (else the
      // reduction would drop the other threads' steps there), and must
      // not open an atomic section (which disables every other thread).
      std::vector<bool> movable(s->pcs.size(), false);
      for (int t : enabled) {
        Node *pc = s->pcs[static_cast<std::size_t>(t)];
        movable[static_cast<std::size_t>(t)] = pc->kind != BddSymbolTable::ATOMIC_BEGIN && movesEverywhere(t);
      }
      Internal::Concurrent::AmpleSets ample;
      Internal::Concurrent::ThreadList candidates = enabled;
      // compute may shrink candidates to the ample subset. On success only that subset runs and no
      // thread is suspended.
      if (ample.compute(statements, candidates, &movable)) {
        ++statistics.invisibleTransitions;
        return {PorGroup{unsignedList(candidates), {}}};
      }
    }
    // Under ample-per this branch is also reached when no ample set was found. Each persistent
    // group steps its first list and suspends its second.
    if (mode == ModelCheckingOptions::POR_PER || mode == ModelCheckingOptions::POR_AMPLE_PER) {
      Internal::Concurrent::PersistentSets persistent;
      std::vector<PorGroup> groups;
      for (const auto &group : persistent.compute(statements, enabled))
        groups.push_back(PorGroup{unsignedList(group.first), unsignedList(group.second)});
      if (groups.size() == 1)
        ++statistics.visibleTransitions;
      else
        ++statistics.persistentSets;
      return groups;
    }
  }
  // Also reached in the ample-only modes when no ample set exists: then every enabled thread is
  // stepped.
  return {PorGroup{unsignedList(enabled), {}}};
}

bool HybridModelChecker::step() {
  StateStore expanding;
  // The swap empties the frontier, so it collects exactly this layer's successors while the old
  // frontier is walked.
  expanding.swap(frontier);
  // Successors go into the sets as they come, in the order in which they
  // would be collected: expansion reads neither set, and a fresh successor
  // is still in the cache.
  bool changed = false;
  for (const StatePtr &s : expanding.ordered()) {
    for (const PorGroup &group : porGroups(s)) {
      for (unsigned t : group.run) {
        for (const StatePtr &u : image(s, static_cast<int>(t))) {
          // A suspended thread's program counter is cleared in each successor of the group, as the
          // group's suspended list asks.
          for (unsigned suspended : group.suspended)
            u->pcs[suspended] = nullptr;
          // No trace is built, so a chain of predecessors would only keep
          // every expanded state alive.
          u->predecessor.reset();
          changed = insert(u) || changed;
        }
      }
    }
  }
  return changed;
}

// At 65536 memo entries the whole memo is dropped instead of evicting entries one by one, and
// later lookups rebuild it.
static const std::size_t dataMemoLimit = 1 << 16;

// Reached states never leave the set and their data only grows, so the
// state total and the per-counter unions of thread states carry over from
// layer to layer: only states stored or grown since the last layer are
// counted again.
void HybridModelChecker::countChanged(bool countThreads) {
  HybridVariableManager &manager = *symbolTable->variableManager;
  // New slots get a default record with count 0, so their first pass subtracts nothing.
  if (counted.size() < reached.size())
    counted.resize(reached.size());
  for (std::size_t index : changedStates) {
    CountedData &entry = counted[index];
    const BDD &data = reached.dataOf(index);
    // The same handle means the same data, so the slot's earlier count still holds.
    if (entry.data == data)
      continue;
    auto memo = dataMemo.find(data.id());
    if (memo == dataMemo.end()) {
      if (dataMemo.size() >= dataMemoLimit)
        dataMemo.clear();
      memo = dataMemo.emplace(data.id(), DataMemo{data, manager.countStates(data, manager.variables(1)), {}}).first;
    }
    DataMemo &known = memo->second;
    // The slot's old contribution is swapped for the new one. For example, a slot counted at 3
    // whose data now counts 5 moves the total by minus 3 plus 5.
    if (entry.count >= 0) {
      countedStates -= entry.count;
    } else {
      auto large = largeCounts.find(index);
      countedStates -= large->second;
      largeCounts.erase(large);
    }
    countedStates += known.count;
    entry.data = data;
    if (known.count.fitsInt64()) {
      entry.count = known.count.toInt64();
    } else {
      // -1 marks a count kept in largeCounts; the branch above pairs with it to take the count
      // back out.
      entry.count = -1;
      largeCounts.emplace(index, known.count);
    }
    if (!countThreads)
      continue;
    const PcVector pcs = reached.pcsOf(index);
    // Thread views are built once per memo entry and only when thread states are asked for.
    if (known.views.empty())
      known.views = State::threadViews(data, static_cast<unsigned>(pcs.size()), manager);
    // Each thread's view joins the thread-state set under that thread's program counter.
    for (std::size_t i = 0; i < pcs.size(); ++i)
      threadStates.add(pcs[i], known.views[i]);
  }
  changedStates.clear();
}

void HybridModelChecker::check() {
  Stopwatch watch;
  FixpointTracker fixpoint;
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  const unsigned n = threadCount();
  HybridVariableManager &manager = *symbolTable->variableManager;
  std::cout << "Starting hybrid concurrent symbolic simulation using BDDs...\n"
            << "Replicating thread transition relations on the fly.\n"
            << "Using static thread creation with " << n << " threads.\n";

  const bool countThreads = options.countThreadStates || options.printThreadStates;
  // Changes are tracked only when counts will be printed, since countChanged is the only reader.
  trackChanges = !options.quiet;
  oracle = manager.bddManager->zero();
  Node *first = symbolTable->functions.front()->statements.front().get();
  // All n threads start at the first statement of the first function, with the initial data, no
  // predecessor and thread -1.
  auto initial = std::make_shared<State>(PcVector(n, first), manager.initialState(), StatePtr(), -1);
  insert(initial);

  unsigned k = 0;
  bool more = true;
  BigInt reachedStates, newStates, reachedThreadStates, newThreadStates, unboundedThreadStates;
  std::ostringstream threadStateList;
  const char *separator = "";
  for (;;) {
    // newStates briefly holds the previous layer's total. In quiet mode both totals then stay
    // zero.
    newStates = reachedStates;
    reachedStates = 0;
    if (!options.quiet) {
      countChanged(countThreads);
      reachedStates = countedStates;
      // Copy, then subtract, so that reachedStates itself is kept.
      newStates = BigInt(reachedStates) -= newStates;
      newThreadStates = reachedThreadStates;
      if (countThreads) {
        reachedThreadStates = 0;
        unboundedThreadStates = 0;
        for (const ThreadStatePtr &ts : threadStates) {
          reachedThreadStates += manager.countStates(ts->data, manager.variables(4));
          // The thread state is combined with the oracle over the current globals, then renamed
          // next to current. This widens the thread state by the global changes seen so far.
          BDD widened = renameNextToCurrent(manager, ts->data.andExist(oracle, manager.globalsCurrentCube));
          BDD extended = ts->data;
          // A constant widening (empty or full) is left out, so the unbounded count then equals
          // the plain count.
          if (widened != manager.bddManager->zero() && widened != manager.bddManager->one())
            extended = ts->data | widened;
          unboundedThreadStates += manager.countStates(extended, manager.variables(4));
        }
        newThreadStates = BigInt(reachedThreadStates) -= newThreadStates;
      }
    }
    std::cout << "Step " << k << ":"
              << " reached states = " << reachedStates << ", new states = " << newStates
              << ", reached thread states = " << reachedThreadStates << ", new thread states = " << newThreadStates
              << ", peakNodeCount = " << manager.bddManager->peakNodeCount() << ", frontier size = " << frontier.size()
              << ", elapsed time: " << watch << endLine;
    threadStateList << separator << reachedThreadStates;
    separator = "-";
    if (!options.quiet && countThreads)
      fixpoint.update(k, newThreadStates.compare(int64_t(0)) == 0);
    // The loop stops only after printing the layer whose step found nothing new. So a run whose
    // first step adds nothing ends with k = 1 and a diameter of 0.
    if (!more)
      break;
    ++k;
    if (options.printQueues) {
      std::cout << "*** FRONTIER ***\n";
      printStateSet(frontier, std::cout) << endLine << "****************\n";
    }
    more = step();
    if (options.printQueues) {
      std::cout << "*** REACHED ****\n";
      printStateSet(reached, std::cout) << endLine << "****************\n";
    }
  }

  Internal::InternalSymbolTable *program = symbolTable->symbolTable;
  const ProgramShape shape = programShape(*program);
  std::cout << "Thread-local fixpoint: ";
  fixpoint.printDiagnosis(std::cout);
  // k - 1 is the last layer that changed the sets, as traced at the loop's exit.
  std::cout << ", model diameter = " << (k - 1) << ", stable intervals={" << fixpoint.intervals << "}"
            << ", reached global states = " << reachedStates
            << ", conceivable global states = " << shape.conceivableGlobalStates(n)
            << ", reached thread states = " << reachedThreadStates
            << ", conceivable thread states = " << shape.conceivableThreadStates() << endLine;
  std::cout << "Thread states = {" << threadStateList.str() << "}\n";
  std::cout << "Elapsed time: " << watch << "\n";

  ProblemStatistics &statistics = *ProblemStatistics::instance;
  statistics.diameter = k - 1;
  // The tracker's depth counts one past the fixpoint layer, the same offset that is taken off k.
  statistics.threadLocalFixpointDepth = static_cast<uint32_t>(fixpoint.depth - 1);
  statistics.modelType = fixpoint.modelType();
  statistics.stableIntervals = fixpoint.intervals;
  statistics.explicitGlobalStates = reachedStates;
  statistics.explicitThreadStates = reachedThreadStates;
  statistics.conceivableGlobalStates = shape.conceivableGlobalStates(n);
  statistics.conceivableThreadStates = shape.conceivableThreadStates();
  statistics.unboundedThreadStates = unboundedThreadStates;

  if (options.printThreadStates) {
    std::cout << "Thread States:\n";
    printThreadStateSet(threadStates, std::cout);
  }
  // The verdict comes only from the flag that image sets, so an error reached at any layer fails
  // the run, even though the search still ran to its fixpoint.
  std::cout << (error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd
