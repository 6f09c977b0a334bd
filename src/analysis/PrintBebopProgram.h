#ifndef VORN_ANALYSIS_PRINTBEBOPPROGRAM_H
#define VORN_ANALYSIS_PRINTBEBOPPROGRAM_H

#include <map>
#include <ostream>
#include <set>
#include <string>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// Writes the internal program back in the input language: declarations, then
// every function with one line "l<number>:" per statement and explicit gotos
// wherever control does not fall to the next line. Variables are written by
// their base names, so a program in SSA form prints as its source variables;
// a variable that a pass added under a name already in scope is renamed.
class PrintBebopProgram : public InternalASTVisitor, public InternalExprVisitor {
public:
  PrintBebopProgram();
  ~PrintBebopProgram() override;

  void print(InternalSymbolTable &program, std::ostream &stream);

  void printDeclarations(const InternalSymbolTable::ASTFunction &scope);
  void printFunction(InternalSymbolTable::ASTFunction &function);
  void printLabel(const InternalSymbolTable::ASTBase &statement);
  void printFallThrough(const InternalSymbolTable::ASTBase &statement);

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

  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprConstTrue &expr) override;
  void visit(InternalSymbolTable::ExprConstFalse &expr) override;
  void visit(InternalSymbolTable::ExprAnd &expr) override;
  void visit(InternalSymbolTable::ExprOr &expr) override;
  void visit(InternalSymbolTable::ExprNot &expr) override;
  void visit(InternalSymbolTable::ExprEq &expr) override;
  void visit(InternalSymbolTable::ExprNeq &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;
  void visit(InternalSymbolTable::ExprSchoose &expr) override;
  void visit(InternalSymbolTable::ExprImplies &expr) override;

private:
  void printExpression(const InternalSymbolTable::ExprPtr &expression);
  // Writes the whole expression. An equality that is the operand of '!',
  // '=' or '!=' is parenthesised, so the text reads back as the same
  // expression ("!(a = b)", not "!a = b").
  void writeText(const InternalSymbolTable::ExprBase &expression);
  void printExpressions(const InternalSymbolTable::ExprList &expressions, const char *separator);

  // Chooses the printed names of a function's variables.
  void nameScope(const InternalSymbolTable::ASTFunction &function);
  std::string nameOf(InternalSymbolTable::Symbol *symbol) const;

  std::ostream *out = nullptr; // the stream of the running print, else null
  // Printed name of every variable in scope (lookups only).
  std::map<const InternalSymbolTable::Symbol *, std::string> names;
  std::set<std::string> globalNames;
};

} // namespace Internal

#endif
