#ifndef VORN_ANALYSIS_RECURSIVEFUNCTIONSVISITOR_H
#define VORN_ANALYSIS_RECURSIVEFUNCTIONSVISITOR_H

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "ir/InternalSymbolTable.h"
#include "ir/InternalASTVisitorAdapter.h"

namespace Internal {

// Builds the call graph and derives from it: `inRecursion` of the functions
// in recursive components (counted in "Recursive functions"), `assertionUse`
// of the functions from which calls lead to an assertion, the
// calledFunctions/callingFunctions sets, and the function order: the entry
// function `main` first, then every other function before the ones it calls
// (larger call trees first, ties in previous order).
class RecursiveFunctionsVisitor : public InternalASTVisitorAdapter {
public:
  struct Node {
    InternalSymbolTable::ASTFunction *function = nullptr;
    int index = 0;
    bool recursion = false;
    std::uint32_t count = 0; // call-tree size, saturating; 0 until finished
    bool visited = false;
    std::vector<Node *> calls;
    std::vector<Node *> callers;
  };

  explicit RecursiveFunctionsVisitor(InternalSymbolTable &program);
  ~RecursiveFunctionsVisitor() override;

  void run();
  using InternalASTVisitorAdapter::visit;
  void visit(InternalSymbolTable::ASTCall &statement) override;

  static std::ostream &dump(std::ostream &os, const Node &node);

private:
  void markRecursion();
  void orderFunctions();
  void markAssertionUse();
  void clearVisited();

  InternalSymbolTable &program;
  std::vector<std::unique_ptr<Node>> nodes;
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  std::map<const InternalSymbolTable::ASTFunction *, Node *> nodeOf; // lookup only
};

} // namespace Internal

#endif
