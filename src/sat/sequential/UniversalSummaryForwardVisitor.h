#ifndef VORN_SAT_SEQUENTIAL_UNIVERSALSUMMARYFORWARDVISITOR_H
#define VORN_SAT_SEQUENTIAL_UNIVERSALSUMMARYFORWARDVISITOR_H

#include "sat/sequential/ForwardVisitor.h"

namespace Sat {
namespace Sequential {

class UniversalSATSummaryBuilder;

// Forward execution that can pass over a call without entering the callee:
// by the callee's universal summary, or by a nondeterministic summary that
// gives every variable the callee may modify an arbitrary value.
class UniversalSummaryForwardVisitor : public ForwardVisitor {
public:
  UniversalSummaryForwardVisitor(SatSymbolTable *symbolTable, bool noPruning,
                                 UniversalSATSummaryBuilder *summaryBuilder);
  ~UniversalSummaryForwardVisitor() override;

  void visit(SatSymbolTable::ASTCall &statement) override;
  void visit(SatSymbolTable::ASTReturn &statement) override;
  using ForwardVisitor::visit;

  // True when the call was replaced by the callee's universal summary. A
  // summary whose assertions can fail in this context is not applied, so that
  // the failure is found (and traced) inside the callee. `limit` 0: no size
  // limit.
  bool tryUniversalSummary(SatSymbolTable::ASTCall &statement, int32_t limit);
  bool tryNondetSummary(SatSymbolTable::ASTCall &statement);

protected:
  UniversalSATSummaryBuilder *summaryBuilder;
};

} // namespace Sequential
} // namespace Sat

#endif
