/*
 * Builds the internal program from source text with TestSupport::buildProgram. The destructor
 * drops the fixture's reference to that program before it resets the process-wide ParseProgram.
 * function() throws a runtime_error naming a missing function instead of returning null.
 */
#include "SourceFixture.h"

#include <stdexcept>

#include "frontend/ParseProgram.h"
#include "support/ProgramText.h"

namespace TransformTest {

SourceFixture::SourceFixture(const std::string &text) : program(TestSupport::buildProgram(text)) {}

SourceFixture::~SourceFixture() {
  program.reset();
  // Clears the shared parse program so the next fixture parses from a clean state.
  ParseProgram::instance().reset();
}

Internal::InternalSymbolTable::ASTFunction &SourceFixture::function(const std::string &name) const {
  Internal::InternalSymbolTable::ASTFunction *found = program->findFunction(name);
  if (found == nullptr)
    throw std::runtime_error("no function " + name);
  return *found;
}

} // namespace TransformTest
