#ifndef VORN_IR_INTERNALEXPRVISITORADAPTER_H
#define VORN_IR_INTERNALEXPRVISITORADAPTER_H

#include "ir/InternalExprVisitor.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace Internal {

// Default visits walk into the operands, depth first, left to right; leaves
// do nothing. The walk from one root keeps its own stack, so deep operator
// chains cannot exhaust the call stack, and reaches an operand node shared by
// several parents once: expressions are graphs (a conditional expression
// repeats its condition), and a walk per occurrence grows exponentially with
// chained conditionals. A later walk from another root starts afresh.
class InternalExprVisitorAdapter : public InternalExprVisitor {
public:
  InternalExprVisitorAdapter() = default;
  ~InternalExprVisitorAdapter() override;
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
  // Queues an operand; operands are queued last first, so the first is
  // visited next.
  void queue(const InternalSymbolTable::ExprPtr &operand) {
    // A node held by one pointer only has no other parent to come from.
    pendingOperands.emplace_back(operand.get(), operand.use_count() > 1);
  }
  // Runs the walk unless an enclosing call already does.
  void descend();

  // Operands still to visit, each with whether another parent may hold it.
  std::vector<std::pair<InternalSymbolTable::ExprBase *, bool>> pendingOperands;
  // Shared operands already visited in the current walk.
  std::unordered_set<const InternalSymbolTable::ExprBase *> visitedShared;
  bool walking = false;
};

} // namespace Internal

#endif
