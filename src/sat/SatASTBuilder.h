#ifndef VORN_SAT_SATASTBUILDER_H
#define VORN_SAT_SATASTBUILDER_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/ExprResultWalk.h"
#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"
#include "sat/Formula.h"
#include "sat/SatSymbolTable.h"

namespace Sat {

class FormulaFactory;

// A build that meets a variable it cannot number (in SSA mode: a symbol that
// is not an SSA version).
class SatASTBuilderException : public std::runtime_error {
public:
  explicit SatASTBuilderException(const std::string &message);
  ~SatASTBuilderException() override;
};

// Translates the prepared internal program (optimised, with cycle flags,
// blocks and liveness; in SSA mode also in SSA form) into a SatSymbolTable.
// The builder owns the table: whoever reads it must be done before the
// builder is destroyed. Prints nothing, updates no statistics.
//
// An `assert(TRUE)` builds nothing; links that lead to it are redirected to
// the first statement after it that was built (null past the function's end).
class SatASTBuilder : public Internal::InternalASTVisitor, public Internal::InternalExprVisitor {
public:
  typedef Internal::InternalSymbolTable IST;

  // In SSA mode variables are numbered by their SSA version's position in
  // program->ssaSymbols, otherwise by their variable index.
  SatASTBuilder(IST *program, std::shared_ptr<FormulaFactory> factory, bool ssaMode);
  // The table makes a factory of its own.
  SatASTBuilder(IST *program, bool ssaMode);
  SatASTBuilder(const SatASTBuilder &) = delete;
  SatASTBuilder &operator=(const SatASTBuilder &) = delete;
  ~SatASTBuilder() override;

  // declareFunctions, then every record's body in order.
  void build();
  // One record per internal function, in program order.
  void declareFunctions();
  // Declares one more record for `function` (replacing an earlier one in the
  // function map) and builds its body; returns the record.
  SatSymbolTable::Function *buildFunction(IST::ASTFunction *function);

  SatSymbolTable *getTable() const { return table; }
  bool isSsaMode() const { return ssaMode; }

  // The formula of an expression in the table's factory (current mode).
  Formula_nodet *translate(const IST::ExprPtr &expr);

  // Rebuilds `formula`: a variable node whose index is in `indexMap` becomes
  // a variable node of the mapped index, any other variable node the
  // substitution of values[index]; fresh variables become new ones.
  Formula_nodet *substitute(Formula_nodet *formula, const std::map<int32_t, int32_t> &indexMap,
                            const std::vector<Formula_nodet *> &values, FormulaMap &memo);
  // Enters `a` in the table's statementNumbers when it comes before `b` and
  // has bound 0.
  void numberStatements(SatSymbolTable::ASTBase *a, SatSymbolTable::ASTBase *b);

  // Statement visits: each appends at most one SAT-side statement.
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

  // Expression visits: each leaves its formula in `result`.
  void visit(IST::ExprNondet &expr) override;
  void visit(IST::ExprConstTrue &expr) override;
  void visit(IST::ExprConstFalse &expr) override;
  void visit(IST::ExprAnd &expr) override;
  void visit(IST::ExprOr &expr) override;
  void visit(IST::ExprNot &expr) override;
  void visit(IST::ExprEq &expr) override;
  void visit(IST::ExprNeq &expr) override;
  void visit(IST::ExprVar &expr) override;
  void visit(IST::ExprSchoose &expr) override;
  void visit(IST::ExprImplies &expr) override;

private:
  SatSymbolTable::Function *declareFunction(IST::ASTFunction *function);
  void buildFunctionBody(SatSymbolTable::Function *record);
  void initFunctionSets(SatSymbolTable::Function *record) const;
  void prepareStatement(SatSymbolTable::ASTBase *statement) const;
  void setStatementSets(SatSymbolTable::ASTBase *statement) const;
  // Takes the statement over once its fields are translated (a failing
  // translation leaves nothing behind).
  void appendStatement(std::unique_ptr<SatSymbolTable::ASTBase> statement);
  void buildPhis(SatSymbolTable::ASTBase *statement);
  void placeEntryFirst(SatSymbolTable::Function *record) const;
  void linkStatements(SatSymbolTable::Function *record);
  // The SAT-side statement that stands for `stmt` when control reaches it:
  // its own, or for a dropped assertion that of the first built statement
  // after it; null past the end of the function.
  SatSymbolTable::ASTBase *resolveTarget(IST::ASTBase *stmt) const;
  // The SAT-side statements a control-flow predecessor block stands for
  // (through dropped assertions to their own predecessors).
  void collectPredecessors(Internal::Block *block, SatSymbolTable::StatementSet &into,
                           std::set<const Internal::Block *> &seen);
  int32_t variableIndex(IST::Symbol *symbol, bool ssa) const;
  uint32_t ssaIndex(IST::Symbol *symbol) const;
  std::vector<Formula_nodet *> translateList(const IST::ExprList &expressions);

  IST *program;          // not owned
  SatSymbolTable *table; // owned
  bool ssaMode;
  SatSymbolTable::Function *current = nullptr;
  Formula_nodet *result = nullptr;
  // The bottom-up walk over one expression; a shared operand is translated
  // once per expression.
  Internal::ExprResultWalk<Formula_nodet *> walk;
  // Assertions of TRUE of the function being built, which got no statement.
  std::set<const IST::ASTBase *> droppedAssertions;
};

} // namespace Sat

#endif
