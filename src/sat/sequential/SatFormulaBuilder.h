#ifndef VORN_SAT_SEQUENTIAL_SATFORMULABUILDER_H
#define VORN_SAT_SEQUENTIAL_SATFORMULABUILDER_H

#include "sat/Formula.h"
#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"
#include "sat/sequential/UniversalSummary.h"

#include <map>
#include <memory>
#include <unordered_map>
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

  // The memo of one application of summary formulas: the image of every
  // node met, and for every call site kept inside a summary (a binding node)
  // the memo of the callee's nodes under that call's inputs, so that the
  // callee's choices are drawn once per application.
  struct ApplicationMemo {
    FormulaMap nodes;
    std::map<uint64_t, std::unique_ptr<ApplicationMemo>> calls;
  };

  SatFormulaBuilder(std::shared_ptr<FormulaFactory> factory, SummaryMap *summaryMap);
  ~SatFormulaBuilder() override;

  void build(SatSymbolTable::Function &function);
  Formula_nodet *substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &inputs, FormulaMap &memo);
  // substitute for summary formulas, which may refer to callee summaries
  // instead of holding copies of them; the result holds none.
  Formula_nodet *substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &inputs, ApplicationMemo &memo);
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

  // One environment of the rebuild: the inputs (outermost) or the binding
  // node of a call kept in a summary, whose inputs live in `outer`.
  struct Environment {
    const std::vector<Formula_nodet *> *inputs;
    const Formula_nodet *binding;
    const Environment *outer;
    FormulaMap *nodes;
    std::map<uint64_t, std::unique_ptr<ApplicationMemo>> *calls;
  };
  Formula_nodet *rebuild(Formula_nodet *formula, const Environment &environment);

  // A call's callee-summary node and the node it became in this build, for
  // keeping the call as a reference in the caller's summary.
  struct CallImage {
    size_t call;
    Formula_nodet *calleeNode;
  };

  std::shared_ptr<FormulaFactory> factory;
  // Indexed by SSA index; null where not yet known.
  std::vector<Formula_nodet *> values;
  std::vector<SatSymbolTable::ASTBase *> assertionStatements;
  std::vector<UniversalSummary::AssertionEntry> assertionConditions;
  // Keyed by statement serial numbers (deterministic).
  std::map<std::pair<uint64_t, uint64_t>, Formula_nodet *> edgeGuards;
  std::map<const Formula_nodet *, Formula_nodet *> resolveMemo;
  SummaryMap *summaryMap;
  // Per call applied in this build: its inputs; per node made by applying a
  // callee summary: where it came from.
  std::vector<std::vector<Formula_nodet *>> callInputs;
  std::unordered_map<const Formula_nodet *, CallImage> callImages;
  uint32_t maxLevel = 0;
  uint32_t globalCount = 0;
  SatSymbolTable::Function *function = nullptr;
};

} // namespace Sequential
} // namespace Sat

#endif
