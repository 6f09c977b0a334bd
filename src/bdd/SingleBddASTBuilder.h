#ifndef VORN_BDD_SINGLEBDDASTBUILDER_H
#define VORN_BDD_SINGLEBDDASTBUILDER_H

#include <memory>
#include <vector>

#include "bdd/Bdd.h"
#include "bdd/VariableManager.h"
#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Bdd {

// Encodes a whole concurrent program, program counters included, as two BDDs
// over a VariableManager: the relation of one interleaving step of any thread
// and the error states (some thread at an assertion whose condition is
// false). Every thread runs the program's first function; only that function
// is encoded, and a call in it raises "call not supported!". A terminated
// thread's program counter is the first function's statement count.
class SingleBddASTBuilder : public Internal::InternalASTVisitor {
public:
  typedef Internal::InternalSymbolTable IST;

  SingleBddASTBuilder(IST *program, unsigned threads);
  SingleBddASTBuilder(const SingleBddASTBuilder &) = delete;
  SingleBddASTBuilder &operator=(const SingleBddASTBuilder &) = delete;
  ~SingleBddASTBuilder() override;

  void visit(IST::ASTAssert &statement) override;
  void visit(IST::ASTAssign &statement) override;
  void visit(IST::ASTAssume &statement) override;
  void visit(IST::ASTCall &statement) override;
  void visit(IST::ASTDead &statement) override;
  void visit(IST::ASTGoto &statement) override;
  void visit(IST::ASTReturn &statement) override;
  void visit(IST::ASTSkip &statement) override;
  void visit(IST::ASTAtomicBegin &statement) override;
  void visit(IST::ASTAtomicEnd &statement) override;
  void visit(IST::ASTThreadStart &statement) override;
  void visit(IST::ASTThreadEnd &statement) override;
  virtual void build();

  // R over thread 0's copies, thread 0 moving from s to pc `target`, moved
  // onto the current thread and added to its step relation.
  void addTransition(const BDD &relation, const IST::ASTBase &statement, unsigned target);
  // The same with the target's program counter.
  void addTransition(const BDD &relation, const IST::ASTBase &statement, const IST::ASTBase &target);

  IST *program;
  std::unique_ptr<VariableManager> variableManager; // null until build
  unsigned threads;
  int currentThread = 0;
  BDD threadRelation;
  BDD transitionRelation;
  BDD errorStates;
  // Per thread, its part of transitionRelation without the frame of the
  // other threads (their variables appear only as current copies): the
  // engines image one thread at a time and quantify only what it changes.
  std::vector<BDD> threadSteps;

private:
  unsigned nextPc(const IST::ASTBase &statement) const;
  BDD frame(const IST::ASTBase &statement, bool withAtomic);
  unsigned terminatedPc = 0;
};

} // namespace Bdd

#endif
