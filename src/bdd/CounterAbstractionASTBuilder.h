#ifndef VORN_BDD_COUNTERABSTRACTIONASTBUILDER_H
#define VORN_BDD_COUNTERABSTRACTIONASTBUILDER_H

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bdd/Bdd.h"
#include "bdd/VariableManager.h"
#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Bdd {

// Transition relations of counter abstraction over a manager with symbolic
// program counters: for every ordered pair (a, b) of thread copies, the
// relation of a thread that executes one statement of any function from copy
// a and lands, with the statement's effect, in copy b (copy a's current
// program counter, locals and atomic flag; copy b's next ones). Other copies
// are unconstrained. A terminated thread's program counter is the number of
// statements of its function. `violations` holds the current states in
// which some copy stands at an assertion whose condition is false.
class CounterAbstractionASTBuilder : public Internal::InternalASTVisitor {
public:
  typedef Internal::InternalSymbolTable IST;

  CounterAbstractionASTBuilder(IST *program, unsigned threads);
  CounterAbstractionASTBuilder(const CounterAbstractionASTBuilder &) = delete;
  CounterAbstractionASTBuilder &operator=(const CounterAbstractionASTBuilder &) = delete;
  ~CounterAbstractionASTBuilder() override;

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

  // Creates the manager (releasing an earlier one) and fills `relations`
  // and `violations`. Thread statements throw; the relations built so far
  // stay.
  void build();

  IST *internalSymbolTable;
  std::unique_ptr<VariableManager> manager; // declared before every BDD member: destroyed last
  unsigned threads;
  std::vector<std::vector<BDD>> relations; // [a][b]
  unsigned sourceThread = 0;
  unsigned targetThread = 0;
  BDD accumulator;
  BDD violations;

private:
  // Copy a's current values into copy b's next ones for the statement's
  // variables, with the atomic flag when asked.
  BDD unchanged(const IST::ASTBase &statement, bool withAtomic);
  void addTransition(const BDD &relation, const IST::ASTBase &statement, const IST::ASTBase *target);
  BDD evaluate(IST::ExprBase &expr);
  // Copy a's next locals renamed to copy b's (relations evaluated for copy a).
  BDD nextOntoTarget(const BDD &relation);
  std::map<std::pair<unsigned, unsigned>, Permutation> nextRenaming;
};

} // namespace Bdd

#endif
