#ifndef VORN_SAT_SEQUENTIAL_UNIVERSALSATSUMMARYBUILDER_H
#define VORN_SAT_SEQUENTIAL_UNIVERSALSATSUMMARYBUILDER_H

#include "ir/InternalSymbolTable.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/SatFormulaBuilder.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Sat {

class SatASTBuilder;

namespace Sequential {

// Builds, on request and at most once per function, the universal summary of
// a function: loops are unrolled as often as a SAT recurrence check says is
// enough, the loop-free copy is turned into formulas. Recursive functions and
// functions without recurrence within the bound get none.
class UniversalSATSummaryBuilder : public SatFormulaBuilder {
public:
  UniversalSATSummaryBuilder(Internal::InternalSymbolTable *program, std::shared_ptr<FormulaFactory> factory);
  ~UniversalSATSummaryBuilder() override;

  // The function's summary or null; owned by the builder.
  UniversalSummary *getSummary(Internal::InternalSymbolTable::ASTFunction *function);

  void visit(SatSymbolTable::ASTReturn &statement) override;
  using SatFormulaBuilder::visit;

  // An outermost loop of the function and how often it is unrolled.
  struct LoopWork;

private:
  // Finds every loop's unroll count, then summarises the unrolled copy;
  // prints the outcome. Null when there is no summary.
  UniversalSummary *buildSummary(Internal::InternalSymbolTable::ASTFunction *function);
  // Raises work[index]'s unroll count from where it stands until the
  // recurrence check holds, the other loops unrolled by their counts; false
  // when a copy lost a loop, stayed cyclic or the count passed `bound`.
  bool findUnrollCount(Internal::InternalSymbolTable::ASTFunction &function, std::vector<LoopWork> &work, size_t index,
                       unsigned bound);
  // Rebuilds an unrolled copy's graph and SSA form and runs the formula
  // build over it; null when the copy still cycles. The record belongs to
  // `satBuilder`, which must outlive every use of it.
  SatSymbolTable::Function *buildUnrolled(Internal::InternalSymbolTable::ASTFunction &copy, SatASTBuilder &satBuilder);
  // Whether the heads' instances ([head][iteration]) show a recurrence: no
  // path through all iterations starts them in pairwise different live states.
  bool hasRecurrence(const std::vector<std::vector<SatSymbolTable::ASTBase *>> &body, size_t iterations);
  // The summary of a copy unrolled by the counts in `work`; null when a loop
  // was lost or several returns stay reachable.
  UniversalSummary *summariseUnrolled(Internal::InternalSymbolTable::ASTFunction &function,
                                      const std::vector<LoopWork> &work);
  // The summary form of a finished build of `record`.
  UniversalSummary *makeSummary(SatSymbolTable::Function &record);
  // Copies `roots` (made in the build's own factory) into `summaries`; with
  // `calls`, nodes that a callee summary's application made become
  // references to the callee's nodes.
  std::vector<Formula_nodet *> storeRoots(const std::vector<Formula_nodet *> &roots,
                                          const std::unordered_map<const Formula_nodet *, CallImage> &calls,
                                          const std::vector<std::vector<Formula_nodet *>> &callRoots);
  // Whether `stored` applied to the inputs themselves rebuilds `roots`.
  bool storedMatches(const std::vector<Formula_nodet *> &roots, const std::vector<Formula_nodet *> &stored,
                     uint32_t inputs);

  Internal::InternalSymbolTable *program;
  SummaryMap storedSummaries;
  // Owns the stored summaries' formulas. A build works in a factory of its
  // own that is dropped when the summary is stored, so what a summary
  // copies from its callees' summaries while it is built does not stay.
  FormulaFactory summaries;
  std::vector<Internal::InternalSymbolTable::ASTFunction *> unrolledCopies;
  SatSymbolTable::ASTReturn *returnStatement = nullptr;
};

} // namespace Sequential
} // namespace Sat

#endif
