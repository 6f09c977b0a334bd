#ifndef VORN_TESTS_TRANSFORM_SOURCEFIXTURE_H
#define VORN_TESTS_TRANSFORM_SOURCEFIXTURE_H

#include <memory>
#include <string>

#include "ir/InternalSymbolTable.h"

namespace TransformTest {

// Parses, checks and builds a program text with the front end and the
// builder of the internal program. One program at a time: the parse program
// is the process-wide one.
class SourceFixture {
public:
  explicit SourceFixture(const std::string &text);
  ~SourceFixture();

  Internal::InternalSymbolTable::ASTFunction &function(const std::string &name) const;

  std::shared_ptr<Internal::InternalSymbolTable> program;
};

} // namespace TransformTest

#endif
