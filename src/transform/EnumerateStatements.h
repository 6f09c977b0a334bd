#ifndef VORN_TRANSFORM_ENUMERATESTATEMENTS_H
#define VORN_TRANSFORM_ENUMERATESTATEMENTS_H

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Renumbering by depth: reorders each function's statement list so that the
// numbers grow along every edge except the back edges of a depth-first search
// from the first statement, which stays number 0. Nothing is added, removed
// or rewired.
class EnumerateStatements : public InternalASTVisitor {
public:
  EnumerateStatements();
  ~EnumerateStatements() override;

  void enumerate(InternalSymbolTable &program);
  void enumerateFunction(InternalSymbolTable::ASTFunction &function);

  // Each visit records the successors of the visited statement.
  void visit(InternalSymbolTable::ASTAssert &statement) override;
  void visit(InternalSymbolTable::ASTAssign &statement) override;
  void visit(InternalSymbolTable::ASTAssume &statement) override;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  void visit(InternalSymbolTable::ASTDead &statement) override;
  void visit(InternalSymbolTable::ASTGoto &statement) override;
  void visit(InternalSymbolTable::ASTReturn &statement) override;
  void visit(InternalSymbolTable::ASTSkip &statement) override;
  void visit(InternalSymbolTable::ASTAtomicBegin &statement) override;
  void visit(InternalSymbolTable::ASTAtomicEnd &statement) override;
  void visit(InternalSymbolTable::ASTThreadStart &statement) override;
  void visit(InternalSymbolTable::ASTThreadEnd &statement) override;

  // One statement during renumbering.
  struct OrderStatementNode {
    InternalSymbolTable::ASTBase *stmt = nullptr;
    // The node's successors are successors[firstSucc .. firstSucc + succCount).
    uint32_t firstSucc = 0;
    uint32_t succCount = 0;
    bool visited = false;
    // 1 + the largest depth of the kept successors; 0 while on the search path.
    uint32_t depth = 0;

    // "[OrderStatementNode]", then the statement, its visited flag and depth.
    std::ostream &dump(std::ostream &os) const;
  };

private:
  void addSuccessor(InternalSymbolTable::ASTBase &statement, InternalSymbolTable::ASTBase *successor);
  void addNextSuccessor(InternalSymbolTable::ASTBase &statement);
  void search(uint32_t start);

  // Indexed by the statement's number during one enumerateFunction.
  std::vector<OrderStatementNode> nodes;
  // Successor lists of all nodes, each contiguous (visits run in list order).
  std::vector<uint32_t> successors;
};

} // namespace Internal

#endif
