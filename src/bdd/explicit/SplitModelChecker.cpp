// Split engine: breadth-first layers over split states with merging per
// program-counter vector. A stored state absorbs a successor only when both
// have the same atomic status and holder; a successor that a stored state
// covers component-wise is not new, so the search reaches its end.

#include "bdd/explicit/SplitModelChecker.h"

#include <iostream>
#include <map>

#include "bdd/explicit/HybridModelChecker.h"
#include "support/BigInt.h"
#include "support/ModelCheckingOptions.h"
#include "support/Stopwatch.h"
#include "support/StandardOutput.h"

namespace Bdd {
namespace Concurrent {

SplitModelChecker::SplitModelChecker(BddSymbolTable *symbolTable) : symbolTable(symbolTable) {}

SplitModelChecker::~SplitModelChecker() = default;

// The valuations of the globals in `data`, one minterm each.
static void globalMinterms(const BDD &data, const std::vector<BDD> &globals, std::size_t position, const BDD &prefix,
                           std::vector<BDD> &out) {
  if (data.isZero())
    return;
  if (position == globals.size()) {
    out.push_back(prefix);
    return;
  }
  const BDD &x = globals[position];
  globalMinterms(data & x, globals, position + 1, prefix & x, out);
  globalMinterms(data & !x, globals, position + 1, prefix & !x, out);
}

// A split state is exact (the product of its thread valuations for each
// valuation of the globals) as long as a step starts from one valuation of
// the globals: the moved thread's new locals then depend on nothing the
// other threads' locals depend on. Stepping from several at once would
// correlate them through the old globals and the product would add states
// no run reaches, so the state is split by its globals first.
std::list<SplitStatePtr> SplitModelChecker::image(const SplitStatePtr &s, int thread) {
  HybridVariableManager &manager = *symbolTable->variableManager;
  std::vector<BDD> globals;
  for (const auto &entry : manager.globalVariables)
    globals.push_back(entry.second.first);
  std::vector<BDD> minterms;
  globalMinterms(s->data, globals, 0, manager.bddManager->one(), minterms);
  std::list<SplitStatePtr> result;
  for (const BDD &minterm : minterms) {
    SplitStatePtr part = s;
    if (minterms.size() > 1) {
      part = std::make_shared<SplitState>(*s);
      part->data = s->data & minterm;
      for (BDD &valuation : part->threadValuations)
        valuation &= minterm;
    }
    SplitForwardVisitor visitor(part, thread);
    visitor.run();
    if (visitor.error)
      error = true;
    result.splice(result.end(), visitor.successorStates);
  }
  return result;
}

static bool sameControl(const SplitState &a, const SplitState &b) { return !State::less(a, b) && !State::less(b, a); }

bool SplitModelChecker::mergeInto(SplitStateMap &map, const SplitStatePtr &u) {
  std::list<SplitStatePtr> &entry = map[u->pcs];
  for (const SplitStatePtr &v : entry)
    if (sameControl(*v, *u) && v->covers(*u))
      return false;
  for (const SplitStatePtr &v : entry)
    if (sameControl(*v, *u) && v->mergeable(*u))
      return v->merge(*u);
  entry.push_back(u);
  return true;
}

bool SplitModelChecker::insert(const SplitStatePtr &u) {
  if (!mergeInto(reached, u))
    return false;
  mergeInto(frontier, u);
  return true;
}

bool SplitModelChecker::insertAll(const std::list<SplitStatePtr> &states) {
  bool changed = false;
  for (const SplitStatePtr &u : states)
    changed = insert(u) || changed;
  return changed;
}

// A statement that has a successor whatever the data: judged from its kind,
// since a split state has no single BDD over all threads.
static bool movesFromEveryValuation(const Node &node) {
  switch (node.kind) {
  case BddSymbolTable::SKIP:
  case BddSymbolTable::ASSERT:
  case BddSymbolTable::RETURN:
  case BddSymbolTable::ATOMIC_END:
    return true;
  case BddSymbolTable::ASSIGN: {
    const auto *assign = node.internal()->asAssign();
    return !assign->constrain || assign->constrain->kind == Internal::InternalSymbolTable::CONST_TRUE;
  }
  case BddSymbolTable::GOTO: {
    const auto &jump = static_cast<const BddSymbolTable::ASTGoto &>(node);
    if (!jump.condition.isNull())
      return jump.targets.size() == 2;
    for (const Node *target : jump.targets)
      if (target != &node)
        return true;
    return false;
  }
  default:
    return false;
  }
}

bool SplitModelChecker::step() {
  SplitStateMap expanding;
  expanding.swap(frontier);
  std::list<SplitStatePtr> result;
  for (auto &entry : expanding) {
    for (const SplitStatePtr &s : entry.second) {
      auto movesEverywhere = [&s](int t) { return movesFromEveryValuation(*s->pcs[static_cast<std::size_t>(t)]); };
      for (const PorGroup &group : HybridModelChecker::porGroups(s, movesEverywhere)) {
        for (unsigned t : group.run) {
          std::list<SplitStatePtr> successors = image(s, static_cast<int>(t));
          for (const SplitStatePtr &u : successors)
            for (unsigned suspended : group.suspended)
              u->pcs[suspended] = nullptr;
          result.splice(result.end(), successors);
        }
      }
    }
  }
  return insertAll(result);
}

void SplitModelChecker::check() {
  Stopwatch watch;
  std::cout << "Starting hybrid concurrent symbolic simulation using splitted BDDs...\n"
            << "(No replication of thread transitions!).\n";
  unsigned n = ModelCheckingOptions::instance().parallel;
  if (n == 0)
    n = 1;
  std::cout << "Using static thread creation with " << n << " threads.\n";
  HybridVariableManager &manager = *symbolTable->variableManager;
  manager.printConfiguration(std::cout);

  const BDD initialData = manager.initialState();
  auto initial = std::make_shared<SplitState>();
  initial->pcs.assign(n, symbolTable->functions.front()->statements.front().get());
  initial->data = initialData.exist(manager.allThreadsCube);
  initial->threadValuations.assign(n, initialData);
  initial->id = SplitState::splitStateCounter++;
  insert(initial);

  unsigned k = 0;
  bool more = true;
  BigInt reachedStates, newStates, threadStates, newThreadStates;
  for (;;) {
    BigInt previous = reachedStates;
    reachedStates = 0;
    for (auto &entry : reached)
      for (const SplitStatePtr &s : entry.second) {
        BigInt product = 1;
        for (const BDD &valuation : s->threadValuations)
          product *= manager.countStates(valuation, manager.variables(1));
        reachedStates += product;
      }
    newStates = reachedStates;
    newStates -= previous;
    BigInt previousThreads = threadStates;
    std::map<Node *, BDD, bool (*)(Node *, Node *)> table([](Node *a, Node *b) { return comparePcs(a, b) < 0; });
    for (auto &entry : reached)
      for (const SplitStatePtr &s : entry.second) {
        auto found = table.find(s->pcs[0]);
        if (found == table.end())
          table.emplace(s->pcs[0], s->threadValuations[0]);
        else
          found->second |= s->threadValuations[0];
      }
    threadStates = 0;
    for (auto &entry : table)
      threadStates += manager.countStates(entry.second, manager.variables(4));
    newThreadStates = threadStates;
    newThreadStates -= previousThreads;
    std::cout << "Step " << k << ":"
              << " reached states = " << reachedStates << ", new states = " << newStates
              << ", reached thread states = " << threadStates << ", new thread states = " << newThreadStates
              << ", peakNodeCount = " << manager.bddManager->peakNodeCount() << ", elapsed time: " << watch << endLine;
    if (!more)
      break;
    ++k;
    more = step();
  }
  std::cout << ", model diameter = " << k << ", reached global states = " << reachedStates << endLine;
  std::cout << "Elapsed time: " << watch << "\n";
  std::cout << (error ? "\nVERIFICATION FAILED\n" : "\nVERIFICATION SUCCESSFUL\n");
}

} // namespace Concurrent
} // namespace Bdd
