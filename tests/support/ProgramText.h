#ifndef VORN_TESTS_SUPPORT_PROGRAMTEXT_H
#define VORN_TESTS_SUPPORT_PROGRAMTEXT_H

#include "ir/InternalSymbolTable.h"

#include <memory>
#include <string>

namespace TestSupport {

// Parses and checks a program text into the process-wide parse program
// (reset first) and builds its internal program. Throws std::runtime_error
// on a syntax error, and passes on the front end's and builder's own errors.
// The caller frees the internal program before resetting the parse program.
std::shared_ptr<Internal::InternalSymbolTable> buildProgram(const std::string &text);

} // namespace TestSupport

#endif
