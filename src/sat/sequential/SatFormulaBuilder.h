#ifndef VORN_SAT_SEQUENTIAL_SATFORMULABUILDER_H
#define VORN_SAT_SEQUENTIAL_SATFORMULABUILDER_H

#include "sat/Formula.h"
#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"
#include "sat/sequential/UniversalSummary.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Sat {

class FormulaFactory;

namespace Sequential {

// Turns one loop-free SAT-side function (built with SSA numbering, statements
// ordered so that every statement follows its predecessors) into formulas in
// one pass: path guards, the value of every SSA version, and per assertion the
// condition under which it is reached and fails. Calls are replaced by the
// callees' universal summaries.
class SatFormulaBuilder : public SatASTVisitor {
public:
  typedef std::map<const Internal::InternalSymbolTable::ASTFunction *, UniversalSummary *> SummaryMap;

  SatFormulaBuilder(std::shared_ptr<FormulaFactory> factory, SummaryMap *summaryMap);
  ~SatFormulaBuilder() override;

  void build(SatSymbolTable::Function &function);
  Formula_nodet *substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &inputs, FormulaMap &memo);
  Formula_nodet *resolve(Formula_nodet *formula);
  bool isSatisfiable(Formula_nodet *formula);

  void visit(SatSymbolTable::ASTAbort &statement) override;
  void visit(SatSymbolTable::ASTAssert &statement) override;
  void visit(SatSymbolTable::ASTAssign &statement) override;
  void visit(SatSymbolTable::ASTAssume &statement) override;
  void visit(SatSymbolTable::ASTCall &statement) override;
  void visit(SatSymbolTable::ASTGoto &statement) override;
  void visit(SatSymbolTable::ASTReturn &statement) override;
  void visit(SatSymbolTable::ASTSkip &statement) override;
  void visit(SatSymbolTable::ASTThreadStart &statement) override;
  void visit(SatSymbolTable::ASTThreadEnd &statement) override;
  void visit(SatSymbolTable::ASTAtomicBegin &statement) override;
  void visit(SatSymbolTable::ASTAtomicEnd &statement) override;

protected:
  void pass(SatSymbolTable::ASTBase *source, SatSymbolTable::ASTBase *target, Formula_nodet *condition);
  void applyPhis(SatSymbolTable::ASTBase &statement);
  Formula_nodet *enforceAfter(SatSymbolTable::ASTBase &statement, Formula_nodet *formula);
  Formula_nodet *valueOf(uint32_t ssaIndex);
  void resetTables();

  std::shared_ptr<FormulaFactory> factory;
  // Indexed by SSA index; null where not yet known.
  std::vector<Formula_nodet *> values;
  std::vector<SatSymbolTable::ASTBase *> assertionStatements;
  std::vector<UniversalSummary::AssertionEntry> assertionConditions;
  // Keyed by statement serial numbers (deterministic).
  std::map<std::pair<uint64_t, uint64_t>, Formula_nodet *> edgeGuards;
  std::map<const Formula_nodet *, Formula_nodet *> resolveMemo;
  SummaryMap *summaryMap;
  uint32_t maxLevel = 0;
  uint32_t globalCount = 0;
  SatSymbolTable::Function *function = nullptr;
};

} // namespace Sequential
} // namespace Sat

#endif
