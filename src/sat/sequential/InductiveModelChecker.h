#ifndef VORN_SAT_SEQUENTIAL_INDUCTIVEMODELCHECKER_H
#define VORN_SAT_SEQUENTIAL_INDUCTIVEMODELCHECKER_H

#include "sat/MinisatSolver.h"
#include "sat/SatSymbolTable.h"
#include "sat/sequential/LocationMergingQueue.h"
#include "sat/sequential/SatState.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Sat {
namespace Sequential {

class ForwardVisitor;

// The engine of `--algo ind`: a forward search from the initial state (the
// base case), and an induction frontier that starts from an arbitrary state
// at every statement and runs one step ahead of it. At an assertion that the
// forward search passes, the assertion is proved for good when no frontier
// state that has just reached its statement can violate it; that assert
// statement is then retired. The run succeeds when every reachable assert
// statement is retired or every forward path has ended.
class InductiveModelChecker {
public:
  explicit InductiveModelChecker(SatSymbolTable *program);
  InductiveModelChecker(const InductiveModelChecker &) = delete;
  InductiveModelChecker &operator=(const InductiveModelChecker &) = delete;
  virtual ~InductiveModelChecker();

  // Runs the whole search and prints the verdict. Called once.
  void check();

  // After `check`: whether an assertion was found violated.
  bool hasFailed() const { return errorState != nullptr; }

  // Dumps every record, one per line.
  std::ostream &printRecords(std::ostream &os) const;

protected:
  // Orders statements by (function number, statement number).
  struct StatementOrder {
    bool operator()(const SatSymbolTable::ASTBase *a, const SatSymbolTable::ASTBase *b) const;
  };

  // What the induction frontier met at one assert statement in its latest
  // step: (guard, assertion) of the frontier state that executed it. Guards
  // of frontier states carry every assertion met earlier on their path.
  struct InductionRecord {
    std::vector<std::pair<Formula_nodet *, Formula_nodet *>> assertions;
  };

  bool isSatisfiable(Formula_nodet *formula);
  // Seeds the frontier with an arbitrary state at every statement of every
  // function.
  void seedInductionFrontier();
  void inductionStep();
  void forwardSimulation();
  // Returns true when the search must stop.
  bool processCurrentState();
  bool checkInductiveFixpoint(SatSymbolTable::ASTBase *statement);
  std::ostream &printRecord(const InductionRecord &record, std::ostream &os) const;

  // The line that opens forward step `step` (counted from 0) after `queued`
  // states were taken from the forward queue.
  virtual void printStepLine(uint32_t step, size_t queued) const;

  SatSymbolTable &program;
  SatStatePtr current;
  LocationMergingQueue forwardQueue;
  LocationMergingQueue inductionQueue;
  std::map<const SatSymbolTable::ASTBase *, InductionRecord, StatementOrder> records;
  SatStatePtr errorState;
  MinisatSolver solver;

private:
  // Executes one frontier state whose statement is a return in a function
  // entered from no known call: it may return to any call site.
  void returnToEveryCallSite(const SatStatePtr &state, ForwardVisitor &visitor);

  // Assert statements reachable from the entry, and those proved so far.
  std::set<const SatSymbolTable::ASTBase *, StatementOrder> openAssertions;
  std::set<const SatSymbolTable::ASTBase *, StatementOrder> retiredAssertions;
  // Call statements per callee function number, in program order.
  std::vector<std::vector<SatSymbolTable::ASTBase *>> callSites;
  // The states of the step under way, taken one by one; kept between steps
  // so that their slots are made once.
  LocationMergingQueue frontierStep;
  LocationMergingQueue forwardStep;
};

} // namespace Sequential
} // namespace Sat

#endif
