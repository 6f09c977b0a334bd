#ifndef VORN_IR_EXPANDNONDETVISITOR_H
#define VORN_IR_EXPANDNONDETVISITOR_H

#include <map>
#include <utility>
#include <vector>

#include "ir/ExprRebuildVisitor.h"

namespace Internal {

// Removes nondeterministic choice from an expression: the disjunction of
// the expression over every value of its nondeterministic leaves. One
// visitor serves one expansion.
class ExpandNondetVisitor : public ExprRebuildVisitor {
public:
  using ExprRebuildVisitor::visit;
  explicit ExpandNondetVisitor(InternalSymbolTable *owner);
  ~ExpandNondetVisitor() override;

  InternalSymbolTable::ExprPtr expand(const InternalSymbolTable::ExprPtr &expr);

  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

private:
  // Value of each leaf in the current pass, in the order the leaves were
  // first met (the first is the lowest binary digit).
  std::vector<std::pair<InternalSymbolTable::ExprNondet *, bool>> choices;
  // Lookup only, never iterated.
  std::map<InternalSymbolTable::ExprNondet *, size_t> choiceIndex;
};

} // namespace Internal

#endif
