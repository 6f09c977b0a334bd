#ifndef VORN_FRONTEND_SEMANTICANALYZER_H
#define VORN_FRONTEND_SEMANTICANALYZER_H

#include "frontend/ExpressionVisitor.h"
#include "frontend/StatementVisitor.h"

#include <stdexcept>
#include <string>
#include <vector>

class NodeExpr;
class NodeStatement;
class ParseProgram;

class SemanticAnalyzerException : public std::runtime_error {
public:
  explicit SemanticAnalyzerException(const std::string &message) : std::runtime_error(message) {}
};

// Checks a parsed program and completes its parse tree: resolves goto
// targets and callees and sets every statement's successor, parent and
// top-level number. Stops at the first failure (functions in name order,
// statements in source order) with an exception.
class SemanticAnalyzer : public StatementVisitor {
public:
  explicit SemanticAnalyzer(ParseProgram &program);
  ~SemanticAnalyzer() override;

  // Throws SemanticAnalyzerException or FunctionNotFoundException on a rejected program.
  void analyze();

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

  // Rejects primed variables in the expressions it is shown.
  class ExprVisitor : public ExpressionConstVisitor {
  public:
    ~ExprVisitor() override;
    void visit(const NodeExprAnd &node) override;
    void visit(const NodeExprConst &node) override;
    void visit(const NodeExprChoose &node) override;
    void visit(const NodeExprEq &node) override;
    void visit(const NodeExprImplies &node) override;
    void visit(const NodeExprNe &node) override;
    void visit(const NodeExprNondet &node) override;
    void visit(const NodeExprNot &node) override;
    void visit(const NodeExprOr &node) override;
    void visit(const NodeExprTernary &node) override;
    void visit(const NodeExprVar &node) override;
  };

private:
  // Sets the successor of every open end to the statement and empties the list.
  void closeAt(NodeStatement &statement);
  void open(NodeStatement &statement) { openEnds.push_back(&statement); }
  void check(const NodeExpr &expression);

  ParseProgram &program;
  // Statements whose successor is the next statement visited at the same or
  // an enclosing level.
  std::vector<NodeStatement *> openEnds;
  NodeFunction *currentFunction = nullptr;
};

#endif
