#ifndef VORN_TRANSFORM_FORMALREPLACEVISITOR_H
#define VORN_TRANSFORM_FORMALREPLACEVISITOR_H

#include <map>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

// Replaces, in place, every occurrence of a mapped variable by the variable it
// is mapped to: in conditions, assigned values and targets, constrain clauses,
// call arguments and returned values. Gotos, dead statements and call return
// targets are left alone. Expression nodes are shared between statements, so
// a rewritten node changes in every statement that holds it.
class FormalReplaceVisitor : public InternalASTVisitor {
public:
  typedef std::map<InternalSymbolTable::Symbol *, InternalSymbolTable::Symbol *> ReplacementMap;

  explicit FormalReplaceVisitor(InternalSymbolTable *program);
  ~FormalReplaceVisitor() override;

  // Both start by emptying the map, so on their own they change nothing;
  // a caller fills the map and lets statements accept the visitor.
  void applyToFunction(InternalSymbolTable::ASTFunction &function);
  void applyToProgram();

  void addReplacement(InternalSymbolTable::Symbol *from, InternalSymbolTable::Symbol *to) { replacements[from] = to; }
  const ReplacementMap &getReplacements() const { return replacements; }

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

  // Overwrites the symbol of every variable node whose symbol is mapped.
  class FormalInExprReplaceVisitor : public InternalExprVisitorAdapter {
  public:
    explicit FormalInExprReplaceVisitor(const ReplacementMap *replacements) : replacements(replacements) {}
    ~FormalInExprReplaceVisitor() override;
    void visit(InternalSymbolTable::ExprVar &expr) override;
    using InternalExprVisitorAdapter::visit;

  private:
    const ReplacementMap *replacements;
  };

private:
  void rewrite(const InternalSymbolTable::ExprPtr &expression);

  InternalSymbolTable *program;
  ReplacementMap replacements;
};

} // namespace Internal

#endif
