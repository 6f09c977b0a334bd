#ifndef VORN_SAT_SEQUENTIAL_UNIVERSALSATSUMMARYBUILDER_H
#define VORN_SAT_SEQUENTIAL_UNIVERSALSATSUMMARYBUILDER_H

#include "ir/InternalSymbolTable.h"
#include "sat/sequential/SatFormulaBuilder.h"

#include <memory>
#include <vector>

namespace Sat {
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

private:
  UniversalSummary *buildSummary(Internal::InternalSymbolTable::ASTFunction *function);
  // The summary form of a finished build of `record`.
  UniversalSummary *makeSummary(SatSymbolTable::Function &record);

  Internal::InternalSymbolTable *program;
  SummaryMap storedSummaries;
  std::vector<Internal::InternalSymbolTable::ASTFunction *> unrolledCopies;
  SatSymbolTable::ASTReturn *returnStatement = nullptr;
};

} // namespace Sequential
} // namespace Sat

#endif
