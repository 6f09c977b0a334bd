#ifndef VORN_TRANSFORM_UNCONSTRAINTVISITOR_H
#define VORN_TRANSFORM_UNCONSTRAINTVISITOR_H

#include "ir/InternalASTVisitorAdapter.h"

namespace Internal {

// Walks the statements of a program or of one function and changes nothing:
// every visit is the adapter's empty one.
class UnconstraintVisitor : public InternalASTVisitorAdapter {
public:
  explicit UnconstraintVisitor(InternalSymbolTable *table);
  ~UnconstraintVisitor() override;

  void apply();
  void apply(InternalSymbolTable::ASTFunction &function);

private:
  InternalSymbolTable *table;
};

} // namespace Internal

#endif
