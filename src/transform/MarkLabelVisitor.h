#ifndef VORN_TRANSFORM_MARKLABELVISITOR_H
#define VORN_TRANSFORM_MARKLABELVISITOR_H

#include <string>

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Puts an assertion of FALSE before every statement whose parse statement
// carries the given label, without optimising the program (the `--label`
// option together with `--unoptimize`). Every jump, successor and thread
// start that led to the statement leads to the assertion instead; the
// assertion takes over the parse statement, so traces show the label's line.
// Statement numbers are list positions afterwards; the runner renumbers by
// depth (EnumerateStatements) next.
class MarkLabelVisitor {
public:
  explicit MarkLabelVisitor(InternalSymbolTable &program);
  virtual ~MarkLabelVisitor();

  // An empty label marks nothing.
  void markLabel(const std::string &label);
  void markLabel(InternalSymbolTable::ASTFunction &function, const std::string &label);

private:
  InternalSymbolTable &program;
};

} // namespace Internal

#endif
