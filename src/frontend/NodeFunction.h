#ifndef VORN_FRONTEND_NODEFUNCTION_H
#define VORN_FRONTEND_NODEFUNCTION_H

#include "frontend/Node.h"
#include "frontend/NodeExpr.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ParseProgram;
class StatementVisitor;

// A function definition, or the pseudo-function "globals" holding the global
// variables. Owns its statements, variables, enforce and abortif expressions.
class NodeFunction : public Node {
public:
  NodeFunction(ParseProgram *program, std::string name, int32_t returnCount);
  ~NodeFunction() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor);

  // Registers a variable in this scope and gives it the next index; throws
  // VariableAlreadyExistsException (registering nothing) on a name clash.
  void addVariable(std::unique_ptr<ParseVariable> variable);
  // addVariable, then appends to the parameter list.
  void addParameter(std::unique_ptr<ParseVariable> variable);
  // This scope only (never the globals); null when absent.
  ParseVariable *lookupVariable(const std::string &name) const;

  // Moves all statements of the list to the end of the body; the list is left empty.
  void addStatements(StatementList &list);
  // Registers the statement's labels in order; throws LabelAlreadyExistsException
  // on the first clash (earlier labels stay registered).
  void addLabels(NodeStatement *statement);
  // The statement carrying the label; throws NodeNotFoundException when none.
  NodeStatement *lookupLabel(const std::string &label) const;
  // The statement carrying the label, or null.
  NodeStatement *findLabel(const std::string &label) const;
  // Numbers the top-level statements 0, 1, 2, ... in list order.
  void numberStatements();
  // "decl a, b;\n" over all variables in name order; nothing when there are none.
  std::ostream &printDeclarations(std::ostream &out) const;

  // Drops every statement, variable and label, for a fresh parse in the same process.
  void reset();

  // Editing the body. Every statement put in gets this function as parent.
  void addStatement(std::unique_ptr<NodeStatement> statement);
  // addStatement, then addLabels.
  void addStatementWithLabels(std::unique_ptr<NodeStatement> statement);
  // Before `before` among the top-level statements (at the end when it is not
  // one of them), then addLabels.
  void insertStatementBefore(std::unique_ptr<NodeStatement> statement, const NodeStatement *before);
  // addLabels for every statement of the list.
  void addLabels(const StatementList &list);
  // The new statement takes the old one's place and its labels; the old one
  // (with what it nests) is destroyed. False, changing nothing, when the old
  // statement is not a top-level statement.
  bool replaceStatement(const NodeStatement *old, std::unique_ptr<NodeStatement> replacement);
  // The list takes the place of the statement at `position`; its labels are
  // mapped to its statements, overwriting earlier entries. False, changing
  // nothing, when there is no statement at `position`.
  bool replaceStatement(std::size_t position, StatementList replacement);

  ParseProgram *program; // not owned
  std::string name;
  int32_t returnCount;
  StatementList statements;
  std::vector<ParseVariable *> parameters; // source order; owned through variableMap
  std::map<std::string, std::unique_ptr<ParseVariable>> variableMap;
  std::vector<ParseVariable *> variables; // registration order
  int32_t number = 0;
  std::unique_ptr<NodeExpr> enforce;               // constant true without an enforce clause
  std::unique_ptr<NodeExpr> abortif;               // null without an abortif clause
  std::map<std::string, NodeStatement *> labelMap; // labels at any depth; not owned
};

#endif
