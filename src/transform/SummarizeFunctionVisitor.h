#ifndef VORN_TRANSFORM_SUMMARIZEFUNCTIONVISITOR_H
#define VORN_TRANSFORM_SUMMARIZEFUNCTIONVISITOR_H

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "ir/ExprRebuildVisitor.h"
#include "ir/InternalASTVisitor.h"

namespace Internal {

// Computes the effect of a simple function: a map from each assigned variable
// to an expression over the values the variables had on entry. The function
// must be void, without formals, locals or enforce clause, and its one path
// may hold only plain assignments, skips, dead statements and single-target
// gotos; anything else gives up.
class SummarizeFunctionVisitor : public InternalASTVisitor, public ExprRebuildVisitor {
public:
  using ExprRebuildVisitor::visit;
  using InternalASTVisitor::visit;
  class GiveUpException : public std::runtime_error {
  public:
    explicit GiveUpException(const std::string &message) : std::runtime_error(message) {}
    ~GiveUpException() override;
  };

  typedef std::map<InternalSymbolTable::Symbol *, InternalSymbolTable::ExprPtr> ValueMap;

  SummarizeFunctionVisitor() = default;
  ~SummarizeFunctionVisitor() override;

  // Runs the symbolic execution; the effect is left in getValues(). Always
  // returns an empty pointer; throws GiveUpException with the reason.
  InternalSymbolTable::ExprPtr summarize(InternalSymbolTable::ASTFunction &function);
  // False without a word when the enforce clause is not the constant true;
  // false with "could not summarize <name> reason" on standard output when
  // summarising gives up.
  bool trySummarize(InternalSymbolTable::ASTFunction &function);

  const ValueMap &getValues() const { return values; }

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
  void visit(InternalSymbolTable::ExprVar &expr) override;

private:
  InternalSymbolTable::ExprPtr evaluate(const InternalSymbolTable::ExprPtr &expression);

  InternalSymbolTable::ASTBase *current = nullptr; // next to execute; null when the walk has ended
  std::set<InternalSymbolTable::ASTBase *> executed;
  ValueMap values; // current value of each assigned variable
};

} // namespace Internal

#endif
