#ifndef VORN_SAT_CONCURRENT_ASSUMEGUARANTEE_H
#define VORN_SAT_CONCURRENT_ASSUMEGUARANTEE_H

#include "sat/SatSymbolTable.h"
#include "sat/concurrent/ConcurrentState.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace Sat {

class FormulaFactory;

namespace Concurrent {

class History;

typedef std::set<SatSymbolTable::ASTBase *, StatementLess> EntrySet;

// The environment of threads started in loops. Every step an explored thread
// takes on the globals is recorded under the statement at which that thread
// was started (its entry), generalised: globals stay symbolic, the thread's
// locals and inputs become free. Once a start runs again on a path, its
// further instances are not created; the recorded steps of their entry act
// for them, applied to every state that can hold such instances until no
// state or step is new.
class AssumeGuarantee {
public:
  // One recorded step, generalised over the thread's locals.
  struct EnvironmentTransition {
    struct Assignment {
      Formula_nodet *oldValue = nullptr;
      Formula_nodet *newValue = nullptr;
      // The right-hand side over the symbolic globals (before the step).
      Formula_nodet *generalized = nullptr;
    };
    SatSymbolTable::ASTBase *entry = nullptr;
    // Guards of the recorded states before and after the step; null until a
    // guard change is recorded.
    Formula_nodet *preGuard = nullptr;
    Formula_nodet *postGuard = nullptr;
    // When the step can be taken, over the symbolic globals; null = always.
    Formula_nodet *condition = nullptr;
    // Global index -> its assignment.
    std::map<int32_t, Assignment> assignments;
  };

  AssumeGuarantee(FormulaFactory &factory, int32_t globalCount);
  AssumeGuarantee(const AssumeGuarantee &) = delete;
  AssumeGuarantee &operator=(const AssumeGuarantee &) = delete;
  virtual ~AssumeGuarantee();

  // Recording is on with --assume-guarantee unless the engine turns it off.
  bool isEnabled() const { return enabled; }
  void setEnabled(bool on) { enabled = on; }

  // Stores the transition unless a stored one of its entry is equal to it or
  // covers it; answers whether it was stored.
  bool addTransition(std::unique_ptr<EnvironmentTransition> transition);
  // Whether every effect of `candidate` (from any values of the globals) is
  // an effect of `stored` from the same values: a QBF test.
  bool subsumes(const EnvironmentTransition &stored, const EnvironmentTransition &candidate);
  bool isSatisfiable(Formula_nodet *formula);
  const std::vector<std::unique_ptr<EnvironmentTransition>> &transitionsOf(SatSymbolTable::ASTBase *entry) const;

  // A thread with entry `parent` started threads at `entry`: instances of
  // `parent` in the environment start further ones.
  void recordStart(SatSymbolTable::ASTBase *parent, SatSymbolTable::ASTBase *entry);
  // The entries whose instances the environment instances of `entry` start,
  // directly or further down.
  EntrySet startedBy(SatSymbolTable::ASTBase *entry) const;
  // Per local of `function`, whether a thread started at one of its labels
  // may keep its starter's value: when one thread alone runs the function
  // from its start (main, not called, not started, not copied by
  // --parallel), every thread in it descends from that one by label starts,
  // and a local no statement assigns holds that thread's initial value in
  // all of them, whichever instance it is.
  const std::vector<bool> &inheritedLocals(const SatSymbolTable &program, SatSymbolTable::Function &function);
  // Whether instances of `entry` can run in q: a thread of q was started
  // there, or an unbounded entry's instances that start them can run in q.
  bool hasInstances(const ConcurrentState &q, SatSymbolTable::ASTBase *entry, const EntrySet &unbounded) const;

  // The environment successor of q by t, or null when t cannot be taken.
  ConcurrentStatePtr applyTransition(const ConcurrentStatePtr &q, const EnvironmentTransition &transition);
  // Appends the environment successors of q by the transitions of `entry`
  // numbered from `first` to before `last`; nothing inside an atomic section.
  void applyTransitionsOf(const ConcurrentStatePtr &q, SatSymbolTable::ASTBase *entry,
                          std::deque<ConcurrentStatePtr> &frontier, size_t first = 0, size_t last = SIZE_MAX);
  // The transitions of `entry` from `first` on, on every reached state that
  // can hold instances of it, in the history's order.
  void applyToReached(const History &history, SatSymbolTable::ASTBase *entry, const EntrySet &unbounded,
                      std::deque<ConcurrentStatePtr> &frontier, size_t first = 0);
  // On each of the states a step expanded (whose successors make the new
  // frontier), the transitions of each unbounded entry numbered below
  // `counts`' figure for it, where the state can hold its instances.
  void applyToFrontier(const EntrySet &unbounded, const std::vector<ConcurrentStatePtr> &states,
                       const std::map<SatSymbolTable::ASTBase *, size_t, StatementLess> &counts,
                       std::deque<ConcurrentStatePtr> &frontier);

  // Generalisation, shared by the recorders: the formulas of one statement
  // part come out as the same nodes whenever the statement is recorded, so a
  // step recorded again is a duplicate without a solver call. `assigned`
  // maps the step's targets (globals and locals) to their generalised new
  // values; primed variables, and with `afterStep` plain ones, read them.
  Formula_nodet *generalize(Formula_nodet *formula, const std::map<int32_t, Formula_nodet *> &assigned, bool afterStep);
  // A right-hand side, read before the step.
  Formula_nodet *generalizedValue(Formula_nodet *rhs);
  // The cached condition of a statement's part (a branch; for a return, the
  // call it returns to as `site`), or null.
  Formula_nodet *&cachedCondition(const SatSymbolTable::ASTBase *statement, const SatSymbolTable::ASTBase *site,
                                  int part) {
    return conditions[std::make_tuple(statement, site, part)];
  }
  FormulaFactory &getFactory() { return factory; }
  int32_t getGlobalCount() const { return globalCount; }

  // The formula with every variable replaced by the value at its index (a
  // variable without one stays) and every input by a fresh variable; null
  // when it reads a primed variable, which no value vector gives.
  Formula_nodet *substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &values);
  // The stored transitions, entry by entry, each with its condition and
  // generalised assignments.
  std::ostream &print(std::ostream &os) const;

private:
  Formula_nodet *globalNode(int32_t index);
  Formula_nodet *localNode(std::vector<Formula_nodet *> &nodes, int32_t index);
  Formula_nodet *instantiate(Formula_nodet *formula, FormulaMap &memo, const ConcurrentState &state);
  static bool isDuplicate(const EnvironmentTransition &stored, const EnvironmentTransition &candidate);

  FormulaFactory &factory;
  int32_t globalCount;
  bool enabled;
  std::map<SatSymbolTable::ASTBase *, std::vector<std::unique_ptr<EnvironmentTransition>>, StatementLess> transitions;
  // Entry -> entries its threads start.
  std::map<SatSymbolTable::ASTBase *, EntrySet, StatementLess> starts;
  // Function number -> inheritedLocals' answer.
  std::map<int32_t, std::vector<bool>> inherited;
  // Symbolic globals, locals before and after a step, and program inputs
  // (by node serial): the free variables of every generalised formula.
  std::vector<Formula_nodet *> globalNodes, localNodes, laterLocalNodes;
  std::map<uint64_t, Formula_nodet *> inputNodes;
  std::map<const Formula_nodet *, int32_t> globalOfNode;
  std::map<const Formula_nodet *, Formula_nodet *> values;
  std::map<std::tuple<const SatSymbolTable::ASTBase *, const SatSymbolTable::ASTBase *, int>, Formula_nodet *>
      conditions;
};

// Collects one step of one thread for the store; lives for one visit.
class EnvironmentRecorder {
public:
  // `part` tells the branches of one statement apart; a return records
  // with the call it returns to as `site`. A null store records nothing.
  EnvironmentRecorder(AssumeGuarantee *store, SatSymbolTable::ASTBase *statement, SatSymbolTable::ASTBase *entry,
                      int part = 0, SatSymbolTable::ASTBase *site = nullptr);
  EnvironmentRecorder(const EnvironmentRecorder &) = delete;
  EnvironmentRecorder &operator=(const EnvironmentRecorder &) = delete;

  void recordAssignment(int32_t index, Formula_nodet *oldValue, Formula_nodet *newValue, Formula_nodet *rhs);
  // The step's condition reads the state before it (primed variables the new
  // values); `enforce`, when given, reads the state after it; `negated`
  // records the condition's negation (the branch not taken).
  void recordGuard(Formula_nodet *before, Formula_nodet *after, Formula_nodet *condition,
                   Formula_nodet *enforce = nullptr, bool negated = false);
  void finish();

private:
  bool isRecording() const { return store && store->isEnabled(); }

  AssumeGuarantee *store;
  SatSymbolTable::ASTBase *statement;
  SatSymbolTable::ASTBase *site;
  int part;
  std::unique_ptr<AssumeGuarantee::EnvironmentTransition> transition;
  // Every target's generalised new value, locals included.
  std::map<int32_t, Formula_nodet *> assigned;
};

} // namespace Concurrent
} // namespace Sat

#endif
