/*
 * Parses program text through the global parser. parseText empties the shared ParseProgram, feeds
 * the text to the scanner through an in-memory FILE and captures standard error. checkText adds
 * the semantic check and returns what the driver would report.
 */
#include "ParseHelper.h"

#include "frontend/Parser.tab.h"
#include "frontend/ParseProgram.h"
#include "frontend/SemanticAnalyzer.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

ParseOutcome parseText(const std::string &text) {
  ParseProgram::instance().reset();
  // A writable copy, because fmemopen takes a non-const buffer.
  std::string buffer = text;
  FILE *input = fmemopen(buffer.empty() ? nullptr : &buffer[0], buffer.size(), "r");
  resetScanner(input);
  std::ostringstream errors;
  std::streambuf *previous = std::cerr.rdbuf(errors.rdbuf());
  ParseOutcome outcome;
  try {
    outcome.result = bpparse();
  } catch (const std::runtime_error &failure) {
    // -1 marks the exception path, so checkText can tell it apart from the parser's own nonzero
    // result.
    outcome.result = -1;
    outcome.exception = failure.what();
  }
  std::cerr.rdbuf(previous);
  fclose(input);
  resetScanner(nullptr);
  outcome.errors = errors.str();
  return outcome;
}

std::string checkText(const std::string &text) {
  ParseOutcome outcome = parseText(text);
  if (outcome.result == -1)
    return "runtime_error: " + outcome.exception + "\n";
  // Any other nonzero result is a syntax error: the captured messages plus the driver's closing
  // line.
  if (outcome.result != 0)
    return outcome.errors + "error during parse!\n";
  try {
    SemanticAnalyzer analyzer(ParseProgram::instance());
    analyzer.analyze();
  } catch (const std::runtime_error &failure) {
    return std::string("runtime_error: ") + failure.what() + "\n";
  }
  return "";
}
