#ifndef VORN_SAT_CONCURRENT_ASSUMEGUARANTEE_H
#define VORN_SAT_CONCURRENT_ASSUMEGUARANTEE_H

#include "sat/SatSymbolTable.h"
#include "sat/concurrent/ConcurrentState.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace Sat {

class MinisatSolver;

namespace Concurrent {

class History;

// The environment of threads started in loops: once a start statement runs
// again, its further instances are not created but summarised as
// environment steps that any number of instances may take at any time. A
// step of an instance is one statement of the code the thread can reach,
// with every local variable (its own and its callees') unconstrained: so the
// environment over-approximates every instance, whatever its start state.
class AssumeGuarantee {
public:
  // One statement's effect on the globals, generalised: program-variable
  // nodes of globals stay symbolic, locals and inputs become fresh inputs.
  struct EnvironmentTransition {
    SatSymbolTable::ASTBase *entry = nullptr;
    SatSymbolTable::ASTBase *statement = nullptr;
    // Assertion condition (assertions), else the step's condition over the
    // old globals and, primed, the new ones.
    Formula_nodet *condition = nullptr;
    bool isAssertion = false;
    // Global index -> generalised right-hand side (null: any value).
    std::map<int32_t, Formula_nodet *> assignments;
  };

  explicit AssumeGuarantee(SatSymbolTable *program);
  AssumeGuarantee(const AssumeGuarantee &) = delete;
  AssumeGuarantee &operator=(const AssumeGuarantee &) = delete;
  virtual ~AssumeGuarantee();

  // The transitions of the threads started at `entry` (built on first use);
  // structurally equal effects are stored once.
  const std::vector<std::unique_ptr<EnvironmentTransition>> &transitionsOf(SatSymbolTable::ASTBase *entry);
  // Appends the feasible environment successors of q to `frontier`; when an
  // environment assertion can fail, answers the error state (and the
  // violated formula through `violation`) instead.
  ConcurrentStatePtr applyTransitionsOf(const ConcurrentStatePtr &q, SatSymbolTable::ASTBase *entry,
                                        MinisatSolver &solver, std::deque<ConcurrentStatePtr> &frontier,
                                        Formula_nodet *&violation);
  // applyTransitionsOf for every state of the history outside atomic sections.
  ConcurrentStatePtr applyToReached(const History &history, SatSymbolTable::ASTBase *entry, MinisatSolver &solver,
                                    std::deque<ConcurrentStatePtr> &frontier, Formula_nodet *&violation);

private:
  Formula_nodet *generalize(Formula_nodet *formula, FormulaMap &map);
  Formula_nodet *instantiate(Formula_nodet *formula, std::map<uint64_t, Formula_nodet *> &memo,
                             const ConcurrentState &state, const std::map<int32_t, Formula_nodet *> *primed);
  void addTransition(std::vector<std::unique_ptr<EnvironmentTransition>> &list,
                     std::unique_ptr<EnvironmentTransition> transition);

  SatSymbolTable *program;
  std::map<SatSymbolTable::ASTBase *, std::vector<std::unique_ptr<EnvironmentTransition>>, StatementLess> transitions;
};

} // namespace Concurrent
} // namespace Sat

#endif
