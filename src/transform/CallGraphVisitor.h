#ifndef VORN_TRANSFORM_CALLGRAPHVISITOR_H
#define VORN_TRANSFORM_CALLGRAPHVISITOR_H

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "ir/InternalSymbolTable.h"
#include "ir/InternalASTVisitorAdapter.h"

namespace Internal {

// The call graph of the program (one node per function, one edge per caller
// and callee), its recursive components reported on standard output, and its
// Graphviz text with the recursive functions and their calls in orange-red.
class CallGraphVisitor : public InternalASTVisitorAdapter {
public:
  struct FunctionNode;
  // Orders nodes by their position in the function list.
  struct NodeIndexLess {
    bool operator()(const FunctionNode *a, const FunctionNode *b) const;
  };
  struct FunctionNode {
    InternalSymbolTable::ASTFunction *function = nullptr;
    int index = 0; // position in the program's function list
    std::set<FunctionNode *, NodeIndexLess> callees;
    bool recursive = false;
  };

  explicit CallGraphVisitor(InternalSymbolTable &program);
  CallGraphVisitor(const CallGraphVisitor &) = delete;
  CallGraphVisitor &operator=(const CallGraphVisitor &) = delete;
  ~CallGraphVisitor() override;

  // Writes the graph to the file (an unwritable file is reported on
  // standard error) and the recursion report to standard output; answers
  // whether some function takes part in recursion. Called once.
  bool writeDotty(const std::string &fileName);

  using InternalASTVisitorAdapter::visit;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  // Visits the statements of one function as the current function.
  void visitFunction(InternalSymbolTable::ASTFunction &function);

  // Debug text of one node.
  static std::ostream &printNode(std::ostream &os, const FunctionNode &node);

private:
  InternalSymbolTable &program;
  std::ofstream stream;
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  // Lookups only; the nodes live in writeDotty's node list.
  std::map<const InternalSymbolTable::ASTFunction *, FunctionNode *> nodes;
};

} // namespace Internal

#endif
