// Cartesian partial-order reduction over the hybrid engine. Each frontier
// state is expanded for every thread; then, repeatedly, the shallowest front
// whose next statement is independent of every other thread's executed
// steps, of the steps that produced the other threads' fronts and of the
// statements the other threads are about to execute in the frontier state
// is run ahead. Only fronts that were not run ahead enter the next frontier.
//
// A front whose next statement conflicts with another thread is left for
// the next frontier rather than run ahead, and a thread at an atomic_begin
// counts as conflicting with every step of the others (its section disables
// them): running ahead in either case would leave the interleaving in which
// the other thread moves first unexplored.
//
// In the modes with ample sets, a frontier state with an ample thread is
// expanded for that thread only, and its successors go to the next frontier
// without running ahead (the other threads have no fronts then, so a thread
// running ahead into a loop would leave nothing for them). In the selection
// loop, ample fronts that pass the conflict checks are served first.

#include "bdd/explicit/HybridCartesianModelChecker.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

#include "analysis/AmpleSets.h"
#include "analysis/EnabledThreads.h"
#include "bdd/explicit/ForwardVisitor.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

namespace Bdd {
namespace Concurrent {

typedef Internal::InternalSymbolTable IST;

HybridCartesianModelChecker::HybridCartesianModelChecker(BddSymbolTable *symbolTable)
    : HybridModelChecker(symbolTable) {
  // Fronts go on running ahead from the states they inserted, and see what
  // later merges add to them.
  reached.keepStates();
}

HybridCartesianModelChecker::~HybridCartesianModelChecker() = default;

void HybridCartesianModelChecker::check() {
  std::cout << "Cartesian Partial Order Reduction enabled.\n";
  HybridModelChecker::check();
}

// The statement whose execution created the front's state.
static const IST::ASTBase *producingStatement(const HybridCartesianModelChecker::FrontState &f) {
  const State &last = *f.last;
  if (!last.predecessor || last.thread < 0)
    return nullptr;
  Node *pc = last.predecessor->pcs[static_cast<std::size_t>(last.thread)];
  return pc ? pc->internal() : nullptr;
}

static const IST::ASTBase *nextStatement(const HybridCartesianModelChecker::FrontState &f) {
  Node *pc = f.last->pcs[static_cast<std::size_t>(f.thread)];
  return pc ? pc->internal() : nullptr;
}

static bool dependent(const IST::ASTBase *a, const IST::ASTBase *b) {
  return a && b && Internal::Concurrent::isDependent(*a, *b);
}

namespace {
// Fronts by the depth of their states, shallowest first: a set of them
// keeps one front per depth, the first one inserted.
struct ShallowerFront {
  bool operator()(const HybridCartesianModelChecker::FrontState *a,
                  const HybridCartesianModelChecker::FrontState *b) const {
    return State::depthLess(*a->last, *b->last);
  }
};
} // namespace

bool HybridCartesianModelChecker::successors(Frontier &frontier, const StatePtr &s, int thread) {
  if (!s->pcs[static_cast<std::size_t>(thread)])
    return false;
  ForwardVisitor visitor(s, thread);
  visitor.run();
  if (visitor.errorState)
    error = true;
  bool appended = false;
  for (const StatePtr &u : visitor.successors) {
    if (!insertReached(u))
      continue;
    Node *pc = u->pcs[static_cast<std::size_t>(thread)];
    FrontState front;
    front.thread = thread;
    front.extendable = pc && pc->kind != BddSymbolTable::ATOMIC_BEGIN && !u->atomic;
    front.last = u;
    frontier[thread].fronts.push_back(front);
    appended = true;
  }
  return appended;
}

void HybridCartesianModelChecker::markConflicts(Frontier &frontier, const StatePtr &, int thread) {
  ThreadFront &own = frontier[thread];
  for (auto &entry : frontier) {
    if (entry.first == thread)
      continue;
    for (FrontState &b : own.fronts)
      for (FrontState &q : entry.second.fronts)
        if (dependent(producingStatement(b), producingStatement(q))) {
          b.extendable = false;
          q.extendable = false;
        }
  }
}

bool HybridCartesianModelChecker::expandThread(Frontier &frontier, const StatePtr &s, int thread) {
  bool result = successors(frontier, s, thread);
  markConflicts(frontier, s, thread);
  return result;
}

bool HybridCartesianModelChecker::isAmpleThread(const StatePtr &s, int thread, bool cycleCheck) {
  const int mode = ModelCheckingOptions::instance().porMode;
  if (mode != ModelCheckingOptions::POR_AMPLE && mode != ModelCheckingOptions::POR_AMPLE_PER &&
      mode != ModelCheckingOptions::POR_CAR_AMPLE)
    return false;
  Internal::Concurrent::ThreadList enabled =
      Internal::Concurrent::enabledThreads(s->pcs, s->atomic, static_cast<std::size_t>(s->thread));
  if (enabled.size() < 2 || std::find(enabled.begin(), enabled.end(), thread) == enabled.end())
    return false;
  Node *pc = s->pcs[static_cast<std::size_t>(thread)];
  if (pc->kind == BddSymbolTable::ATOMIC_BEGIN || !hasSuccessorEverywhere(s, thread))
    return false;
  std::vector<bool> movable(s->pcs.size(), false);
  movable[static_cast<std::size_t>(thread)] = true;
  Internal::Concurrent::AmpleSets ample;
  return ample.isAmpleThread(s->pcStatements(), enabled, thread, cycleCheck, &movable);
}

static void uniteSets(IST::VariableSet &target, const IST::VariableSet &source) {
  Internal::Concurrent::uniteInto(target, source);
}

std::pair<bool, HybridCartesianModelChecker::Frontier> HybridCartesianModelChecker::expand(const StatePtr &s) {
  bool changed = false;
  Frontier frontier;
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  const int n = static_cast<int>(s->pcs.size());
  if (s->atomic) {
    changed = expandThread(frontier, s, s->thread);
    ++statistics.visibleTransitions;
    return {changed, frontier};
  }
  for (int j = 0; j < n; ++j) {
    if (s->pcs[static_cast<std::size_t>(j)] && isAmpleThread(s, j, /*cycleCheck=*/true)) {
      changed = expandThread(frontier, s, j);
      ++statistics.invisibleTransitions;
      return {changed, frontier};
    }
  }
  for (int j = 0; j < n; ++j)
    if (s->pcs[static_cast<std::size_t>(j)])
      changed = expandThread(frontier, s, j) || changed;
  for (int j = 0; j < n; ++j)
    frontier[j];

  for (;;) {
    // One front per depth, the first one scanned; ample fronts apart.
    std::set<FrontState *, ShallowerFront> candidates;
    std::set<FrontState *, ShallowerFront> ampleCandidates;
    for (auto &entry : frontier) {
      const int i = entry.first;
      for (FrontState &f : entry.second.fronts) {
        if (f.executed)
          continue;
        for (auto &other : frontier) {
          if (other.first == i)
            continue;
          if (!f.last->pcs[static_cast<std::size_t>(i)]) {
            f.extendable = false;
            break;
          }
          const IST::ASTBase *st = nextStatement(f);
          const ThreadFront &j = other.second;
          if (j.reads.size() != 0 && (Internal::Concurrent::setsMeet(j.reads, st->write) ||
                                      Internal::Concurrent::setsMeet(j.writes, st->read) ||
                                      Internal::Concurrent::setsMeet(j.writes, st->write))) {
            f.extendable = false;
            break;
          }
        }
        if (!f.extendable)
          continue;
        if (isAmpleThread(f.last, f.thread, /*cycleCheck=*/false))
          ampleCandidates.insert(&f);
        else
          candidates.insert(&f);
      }
    }
    if (candidates.empty() && ampleCandidates.empty())
      break;
    const bool ampleFront = !ampleCandidates.empty();
    FrontState &f = ampleFront ? **ampleCandidates.begin() : **candidates.begin();
    const int t = f.thread;
    const IST::ASTBase *next = nextStatement(f);
    bool blocked = false;
    for (auto &other : frontier) {
      if (other.first == t)
        continue;
      for (FrontState &g : other.second.fronts)
        if (dependent(next, producingStatement(g))) {
          f.extendable = false;
          g.extendable = false;
          blocked = true;
        }
      Node *pending = s->pcs[static_cast<std::size_t>(other.first)];
      if (pending && (pending->kind == BddSymbolTable::ATOMIC_BEGIN || dependent(next, pending->internal()))) {
        f.extendable = false;
        blocked = true;
      }
    }
    if (blocked)
      continue;
    if (ampleFront)
      ++statistics.invisibleTransitions;
    else
      ++statistics.visibleTransitions;
    bool grown = successors(frontier, f.last, t);
    changed = changed || grown;
    f.infinite = !grown && f.extendable;
    if (f.infinite)
      f.extendable = false;
    const IST::ASTBase *produced = producingStatement(f);
    ThreadFront &own = frontier[t];
    if (produced) {
      if (own.reads.size() == 0) {
        own.reads = produced->read;
        own.writes = produced->write;
      } else {
        uniteSets(own.reads, produced->read);
        uniteSets(own.writes, produced->write);
      }
    }
    f.executed = true;
  }

  for (auto &entry : frontier) {
    auto &fronts = entry.second.fronts;
    for (auto g = fronts.begin(); g != fronts.end();) {
      changed = changed || g->infinite;
      if (g->executed || g->infinite)
        g = fronts.erase(g);
      else
        ++g;
    }
  }
  return {changed, frontier};
}

bool HybridCartesianModelChecker::step() {
  StateStore expanding;
  expanding.swap(frontier);
  bool changed = false;
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  for (const StatePtr &s : expanding.ordered()) {
    std::pair<bool, Frontier> expansion = expand(s);
    changed = changed || expansion.first;
    for (auto &entry : expansion.second) {
      if (entry.second.fronts.size() == 1)
        ++statistics.invisibleTransitions;
      for (const FrontState &g : entry.second.fronts)
        frontier.insertOrMerge(g.last);
    }
  }
  return changed;
}

// The data after the first successor of `first` stepping, then the first
// successor of that stepping `second`; null when a step has no successor.
static StatePtr firstSuccessorPath(const StatePtr &start, int first, int second) {
  StatePtr current = start;
  for (int thread : {first, second}) {
    ForwardVisitor visitor(current, thread);
    visitor.run();
    if (visitor.successors.empty())
      return StatePtr();
    current = visitor.successors.front();
  }
  return current;
}

void HybridCartesianModelChecker::commutationProbe(Node *a, Node *b) {
  if (!a || !b || a->kind == BddSymbolTable::GOTO || b->kind == BddSymbolTable::GOTO)
    return;
  if (!dependent(a->internal(), b->internal()))
    return;
  HybridVariableManager &manager = *a->function->table->variableManager;
  if (manager.threadCount() < 2)
    return;
  const BDD initial = manager.initialState();
  StatePtr forward = firstSuccessorPath(std::make_shared<State>(PcVector{a, b}, initial, StatePtr(), -1), 0, 1);
  StatePtr backward = firstSuccessorPath(std::make_shared<State>(PcVector{a, b}, initial, StatePtr(), -1), 1, 0);
  if (!forward || !backward || forward->data != backward->data)
    return;
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  if (a->number == b->number)
    ++statistics.independentStmtsSamePc;
  else
    ++statistics.independentStmtsOtherPc;
}

std::ostream &HybridCartesianModelChecker::FrontState::print(std::ostream &os) const {
  os << "[FrontState] "
     << "thread=" << thread << ", executed=" << (executed ? "yes" : "no")
     << ", extendable=" << (extendable ? "yes" : "no") << ", infinite=" << (infinite ? "yes" : "no") << ", last=";
  printPcVector(last->pcs, os);
  return os << "\n";
}

std::ostream &HybridCartesianModelChecker::printFronts(const std::list<FrontState> &fronts, std::ostream &os) {
  os << "[Frontier]"
     << "\n";
  for (const FrontState &f : fronts)
    f.print(os);
  return os;
}

std::ostream &HybridCartesianModelChecker::printFrontier(Frontier &frontier, std::ostream &os) {
  for (auto &entry : frontier)
    printFronts(entry.second.fronts, os);
  return os;
}

} // namespace Concurrent
} // namespace Bdd
