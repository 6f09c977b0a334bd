#ifndef VORN_TESTS_SUPPORT_SOURCEEXPRESSIONS_H
#define VORN_TESTS_SUPPORT_SOURCEEXPRESSIONS_H

#include "ir/InternalSymbolTable.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class NodeExpr;

namespace TestSupport {

// The expressions of a built program as its source writes them, for the
// reference checkers: a checker that evaluated the built expressions would
// repeat every fault of the builder's folding (a conditional is built as a
// disjunction, for one). Each condition, value, argument, constrain and
// enforce clause of a statement or function that came from the source is
// found by its built root node and evaluated from the parse tree instead,
// conditionals as conditionals. Expressions a pass made afresh have no
// source form and are evaluated as built.
class SourceExpressions {
public:
  // Reads a variable's value: `primed` asks for the value after the step.
  typedef std::function<bool(const Internal::InternalSymbolTable::Symbol *symbol, bool primed)> Read;

  // Takes the source forms of `program` as it stands; they stay valid
  // while the parse program it was built from lives.
  explicit SourceExpressions(const Internal::InternalSymbolTable &program);
  ~SourceExpressions();
  SourceExpressions(const SourceExpressions &) = delete;
  SourceExpressions &operator=(const SourceExpressions &) = delete;

  struct Form;
  // The source form of `expr`, a statement's or function's root expression;
  // null when it has none.
  const Form *find(const Internal::InternalSymbolTable::ExprBase &expr) const;
  // The values a source form can take (bit 0: false, bit 1: true), each "*"
  // chosen on its own, its variables read through `read`.
  static unsigned values(const Form &form, const Read &read);

private:
  const Form *convert(const NodeExpr &expr, const Internal::InternalSymbolTable::ASTFunction &function);
  void add(const Internal::InternalSymbolTable::ExprPtr &root, const NodeExpr *source,
           const Internal::InternalSymbolTable::ASTFunction &function);

  const Internal::InternalSymbolTable &program;
  std::vector<std::unique_ptr<Form>> forms;
  // Built roots to their source forms; the roots are held so that no other
  // node takes their address while the map knows it.
  std::unordered_map<const Internal::InternalSymbolTable::ExprBase *, const Form *> roots;
  std::vector<Internal::InternalSymbolTable::ExprPtr> heldRoots;
};

} // namespace TestSupport

#endif
