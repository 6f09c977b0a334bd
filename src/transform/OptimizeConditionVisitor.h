#ifndef VORN_TRANSFORM_OPTIMIZECONDITIONVISITOR_H
#define VORN_TRANSFORM_OPTIMIZECONDITIONVISITOR_H

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Condition simplification for the BDD encodings: assumptions lose their
// nondeterministic leaves (replaced by the disjunction over all their
// values), and a top-level `schoose` value of an assignment becomes a free
// value tied down by conjuncts of the assignment's constrain expression.
// Goto guards with a nondeterministic leaf stay as they are: expanding the
// guard of `if (*)` would make one branch unreachable.
class OptimizeConditionVisitor : public InternalASTVisitor {
public:
  explicit OptimizeConditionVisitor(InternalSymbolTable *program);
  ~OptimizeConditionVisitor() override;

  void optimize();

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

private:
  InternalSymbolTable::ExprPtr expand(const InternalSymbolTable::ExprPtr &expression) const;

  InternalSymbolTable *program;
};

} // namespace Internal

#endif
