#ifndef VORN_IR_INTERNALASTBUILDER_H
#define VORN_IR_INTERNALASTBUILDER_H

#include <cstddef>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/ExpressionVisitor.h"
#include "frontend/StatementVisitor.h"
#include "ir/InternalSymbolTable.h"

class NodeExpr;
class NodeStatement;
class ParseProgram;

namespace Internal {

class InternalASTBuilderException : public std::runtime_error {
public:
  explicit InternalASTBuilderException(const std::string &message) : std::runtime_error(message) {}
};

// Builds the internal program from a parse program that passed the
// semantic check: "main" and every function reachable from it through calls
// and thread starts, structured control flow lowered to guarded gotos.
// Failures are exceptions; the partly built program dies with the builder.
class InternalASTBuilder : public StatementVisitor, public ExpressionVisitor {
public:
  explicit InternalASTBuilder(ParseProgram *parseProgram);
  InternalASTBuilder(const InternalASTBuilder &) = delete;
  InternalASTBuilder &operator=(const InternalASTBuilder &) = delete;
  ~InternalASTBuilder() override;

  void build();
  std::shared_ptr<InternalSymbolTable> getProgram() const { return program; }
  // The function of a parse function, created (and queued) on first use.
  InternalSymbolTable::ASTFunction *getFunction(NodeFunction *parseFunction);
  // Drops every operand that the SAT check finds equivalent to an earlier one.
  void removeEquivalentOperands(InternalSymbolTable::ExprList &operands);

  void visit(NodeAbort &node) override;
  void visit(NodeAssert &node) override;
  void visit(NodeAssign &node) override;
  void visit(NodeAssume &node) override;
  void visit(NodeCall &node) override;
  void visit(NodeDead &node) override;
  void visit(NodeFunction &node) override;
  void visit(NodeGoto &node) override;
  void visit(NodeIf &node) override;
  void visit(NodePrint &node) override;
  void visit(NodeReturn &node) override;
  void visit(NodeSkip &node) override;
  void visit(NodeWhile &node) override;
  void visit(NodeStartThread &node) override;
  void visit(NodeEndThread &node) override;
  void visit(NodeAtomicBegin &node) override;
  void visit(NodeAtomicEnd &node) override;

  void visit(NodeExprAnd &node) override;
  void visit(NodeExprConst &node) override;
  void visit(NodeExprChoose &node) override;
  void visit(NodeExprEq &node) override;
  void visit(NodeExprImplies &node) override;
  void visit(NodeExprNe &node) override;
  void visit(NodeExprNondet &node) override;
  void visit(NodeExprNot &node) override;
  void visit(NodeExprOr &node) override;
  void visit(NodeExprTernary &node) override;
  void visit(NodeExprVar &node) override;

private:
  InternalSymbolTable::ExprPtr translate(NodeExpr &expr);
  // During an expression visit: the values of the node's `count` operands,
  // taken off `operandValues`.
  InternalSymbolTable::ExprList takeOperands(size_t count);
  InternalSymbolTable::Symbol *lookup(ParseVariable *variable) const;
  // Appends to the current function (numbered, linked, origin mapped);
  // parse statements waiting for a statement (labelled prints) map to it.
  template <class Statement> Statement *append(Statement *statement);
  void resolveTargets();

  ParseProgram *parseProgram;
  std::shared_ptr<InternalSymbolTable> program;
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  std::deque<InternalSymbolTable::ASTFunction *> worklist;
  // Values of translated operands whose node is still to be visited.
  InternalSymbolTable::ExprList operandValues;
  // Print statements of the current function that have no statement yet.
  std::vector<NodeStatement *> waitingStatements;
};

} // namespace Internal

#endif
