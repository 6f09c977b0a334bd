#ifndef VORN_SAT_SEQUENTIAL_SUMMARIZINGFORWARDVISITOR_H
#define VORN_SAT_SEQUENTIAL_SUMMARIZINGFORWARDVISITOR_H

#include "sat/sequential/PathEdge.h"
#include "sat/sequential/UniversalSummaryForwardVisitor.h"

#include <utility>
#include <vector>

namespace Sat {
namespace Sequential {

// Forward execution of the summarisation engine: calls reuse the summaries of
// a path edge of the callee whose entry covers the new entry, or open a new
// path edge; returns record the exit state as a summary and feed it to every
// caller of the edge.
class SummarizingForwardVisitor : public UniversalSummaryForwardVisitor {
public:
  typedef std::vector<std::vector<std::unique_ptr<PathEdge>>> EdgeLists;

  SummarizingForwardVisitor(SatSymbolTable *symbolTable, bool noPruning, UniversalSATSummaryBuilder *summaryBuilder,
                            EdgeLists *pathEdgesByFunction);
  ~SummarizingForwardVisitor() override;

  void post(PathEdge *edge, const SatStatePtr &state);

  void visit(SatSymbolTable::ASTCall &statement) override;
  void visit(SatSymbolTable::ASTReturn &statement) override;
  using UniversalSummaryForwardVisitor::visit;

  const std::vector<SatStatePtr> &getNewEntries() const { return newEntries; }
  const std::vector<std::pair<PathEdge *, SatStatePtr>> &getDirectAdds() const { return directAdds; }
  const std::vector<SatStatePtr> &getReturns() const { return returns; }

  // `callee` or a function it calls, directly or not, holds an assertion.
  static bool mayReachAssertion(SatSymbolTable::Function *callee);

  // Whether stored state y covers x on the globals and y's function's
  // parameters that are alive at x's statement and differ as nodes; `guard`
  // stands in for y's guard when given.
  bool isCoveredOnInputs(const SatState &y, const SatState &x, Formula_nodet *guard = nullptr);
  // The coverage query of y against x on the variables `compared`.
  bool checkSubsumption(const SatState &y, const SatState &x, const std::vector<uint32_t> &compared,
                        Formula_nodet *guard = nullptr);

private:
  SatStatePtr makeCalleeEntry(SatSymbolTable::ASTCall &call, const SatStatePtr &state);
  void applyPathSummary(PathEdge *edge, const SatStatePtr &entry);
  void applySummaryToCallers(PathEdge *edge, const SatStatePtr &exit);
  SatStatePtr instantiateSummary(const SatStatePtr &exit, const SatStatePtr &entry);
  std::pair<SatStatePtr, SatStatePtr> cloneSummaryPath(const SatStatePtr &exit, FormulaMap &renaming, uint32_t offset);
  Formula_nodet *renameFormula(Formula_nodet *formula, FormulaMap &renaming);

  EdgeLists *pathEdgesByFunction;
  PathEdge *currentEdge = nullptr;
  std::vector<SatStatePtr> newEntries;
  std::vector<std::pair<PathEdge *, SatStatePtr>> directAdds;
  std::vector<SatStatePtr> returns;
};

} // namespace Sequential
} // namespace Sat

#endif
