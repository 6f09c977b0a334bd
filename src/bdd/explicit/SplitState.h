#ifndef VORN_BDD_EXPLICIT_SPLITSTATE_H
#define VORN_BDD_EXPLICIT_SPLITSTATE_H

#include <iosfwd>
#include <list>
#include <memory>
#include <vector>

#include "bdd/explicit/State.h"

namespace Bdd {
namespace Concurrent {

class SplitState;
typedef std::shared_ptr<SplitState> SplitStatePtr;

// Explicit program counters with one BDD per thread over the globals and a
// single copy of the thread-local variables; `data` holds the globals alone.
// The correlation between different threads' locals is given up.
class SplitState : public State {
public:
  SplitState() = default;
  // Successor of `source` in which `thread` moved to `pc` (null: ended).
  SplitState(const SplitStatePtr &source, int thread, Node *pc);
  ~SplitState() override;

  using State::merge;
  // ORs the globals and every thread valuation; true when any grew.
  bool merge(const SplitState &other);
  // At most one thread valuation differs.
  bool mergeable(const SplitState &other) const;
  // Same control part and every BDD of other implies this one's.
  bool covers(const SplitState &other) const;
  std::ostream &print(std::ostream &os, bool withPrevious = false) const;
  // The same control part as a state over every thread's copies: the
  // globals AND each thread's valuation moved onto its own copy of the
  // locals; no predecessor, moved thread -1 (the holder when atomic).
  // Throws std::runtime_error when the variable manager has fewer copies
  // of the locals than the state has threads.
  StatePtr toState() const;
  // Adds each thread's (program counter, valuation), ORed per program
  // counter. Hides State::collectThreadStates, whose data layout differs.
  void collectThreadStates(ThreadStateSet &out) const;

  std::vector<BDD> threadValuations;
  SplitStatePtr previous;
  int id = 0;

  static int splitStateCounter;
};

// Successors of a split state through one thread's statement.
class SplitForwardVisitor : public ASTVisitor {
public:
  SplitForwardVisitor(const SplitStatePtr &state, int thread);
  ~SplitForwardVisitor() override;

  void run();

  void visit(BddSymbolTable::ASTAssert &node) override;
  void visit(BddSymbolTable::ASTAssign &node) override;
  void visit(BddSymbolTable::ASTAssume &node) override;
  void visit(BddSymbolTable::ASTCall &node) override;
  void visit(BddSymbolTable::ASTDead &node) override;
  void visit(BddSymbolTable::ASTGoto &node) override;
  void visit(BddSymbolTable::ASTReturn &node) override;
  void visit(BddSymbolTable::ASTSkip &node) override;
  void visit(BddSymbolTable::ASTThreadStart &node) override;
  void visit(BddSymbolTable::ASTThreadEnd &node) override;
  void visit(BddSymbolTable::ASTAtomicBegin &node) override;
  void visit(BddSymbolTable::ASTAtomicEnd &node) override;

  SplitStatePtr state;
  int thread;
  std::list<SplitStatePtr> successorStates;
  BDD globalRelation;
  bool error = false;

private:
  SplitStatePtr successor(Node *pc);
  void keep(const SplitStatePtr &u);
  void propagate(const SplitStatePtr &u, const BDD &relation);
  void propagateAndKeep(const SplitStatePtr &u, const BDD &relation);
  void splitAssign(Node *next, const BDD &image, std::vector<BDD> variables);
  HybridVariableManager &manager;
};

} // namespace Concurrent
} // namespace Bdd

#endif
