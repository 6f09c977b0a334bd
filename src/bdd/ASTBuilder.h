#ifndef VORN_BDD_ASTBUILDER_H
#define VORN_BDD_ASTBUILDER_H

#include <map>
#include <memory>

#include "bdd/BddSymbolTable.h"
#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Bdd {

// Builds the BDD-side program of a sequential program with calls: one thread
// copy, per function the cubes of its variables and its enforce clause, per
// statement the pieces of its transfer function. Successors are not linked.
// Also the base of the hybrid builders, which replace build and every visit.
class ASTBuilder : public Internal::InternalASTVisitor {
public:
  typedef Internal::InternalSymbolTable IST;

  explicit ASTBuilder(IST *program);
  ASTBuilder(const ASTBuilder &) = delete;
  ASTBuilder &operator=(const ASTBuilder &) = delete;
  ~ASTBuilder() override;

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
  // Replaces any table built before (the old one is released first).
  virtual void build();

  // The built table, owned by the builder; null before build.
  BddSymbolTable *getTable() const { return table.get(); }

  IST *program;
  std::unique_ptr<BddSymbolTable> table;
  IST::ASTFunction *currentInternal = nullptr;
  BddSymbolTable::ASTFunction *currentFunction = nullptr;
  std::map<IST::ASTFunction *, BddSymbolTable::ASTFunction *> functionMap;

protected:
  HybridVariableManager &manager() const { return *table->variableManager; }
  // Numbers the node, appends it to the current function and registers it.
  void appendNode(BddSymbolTable::ASTBase *node);
};

} // namespace Bdd

#endif
