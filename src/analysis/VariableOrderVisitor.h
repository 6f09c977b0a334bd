#ifndef VORN_ANALYSIS_VARIABLEORDERVISITOR_H
#define VORN_ANALYSIS_VARIABLEORDERVISITOR_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "ir/InternalExprVisitorAdapter.h"
#include "ir/InternalSymbolTable.h"
#include "ir/InternalASTVisitorAdapter.h"

namespace Internal {

// The order of the program's variables for the BDD layout: a variable
// depends on the variables its values flow from (assignments, arguments to
// formals, returned values to call targets); each gets a depth (the number of
// dependency paths below it, saturating), and every variable is listed after
// the variables it depends on, heavier dependency trees first.
class VariableOrderVisitor : public InternalASTVisitorAdapter, public InternalExprVisitorAdapter {
public:
  struct Node {
    InternalSymbolTable::Symbol *symbol = nullptr;
    bool visited = false;
    std::uint64_t depth = 0;
    std::vector<Node *> dependencies; // discovery order, no repeats, never the node itself
  };

  explicit VariableOrderVisitor(InternalSymbolTable &program);
  ~VariableOrderVisitor() override;

  void computeOrder();
  std::ostream &print(std::ostream &os) const;
  void addFunctionNodes(InternalSymbolTable::ASTFunction &function);

  using InternalASTVisitorAdapter::visit;
  using InternalExprVisitorAdapter::visit;
  void visit(InternalSymbolTable::ASTAssign &statement) override;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  void visit(InternalSymbolTable::ASTReturn &statement) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

  // Every global and every formal and local of every function, once.
  std::vector<InternalSymbolTable::Symbol *> order;

protected:
  virtual void orderComputed();

private:
  Node *nodeOf(const InternalSymbolTable::Symbol *symbol) const;
  void computeDepth(Node *root);
  void appendWithDependencies(Node *root);

  InternalSymbolTable &program;
  std::vector<Node *> nodes; // owned; by unique number
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  InternalSymbolTable::Symbol *currentTarget = nullptr;
};

} // namespace Internal

#endif
