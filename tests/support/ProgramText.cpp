/*
 * Runs a program text through the process-wide parser, the semantic analyzer and the internal
 * builder, and returns the built program; the scanner reads an in-memory stream and is detached
 * before a parse failure throws.
 */
#include "support/ProgramText.h"

#include "frontend/ParseProgram.h"
#include "frontend/Parser.tab.h"
#include "frontend/SemanticAnalyzer.h"
#include "ir/InternalASTBuilder.h"

#include <cstdio>
#include <stdexcept>

namespace TestSupport {

std::shared_ptr<Internal::InternalSymbolTable> buildProgram(const std::string &text) {
  ParseProgram &parse = ParseProgram::instance();
  parse.reset();
  // fmemopen takes a writable buffer, hence the copy of the text.
  std::string buffer = text;
  FILE *input = fmemopen(&buffer[0], buffer.size(), "r");
  if (!input)
    throw std::runtime_error("fmemopen failed");
  resetScanner(input);
  const int parsed = bpparse();
  std::fclose(input);
  resetScanner(nullptr);
  if (parsed != 0)
    throw std::runtime_error("parse failed");
  SemanticAnalyzer(parse).analyze();
  Internal::InternalASTBuilder builder(&parse);
  builder.build();
  return builder.getProgram();
}

} // namespace TestSupport
