#ifndef VORN_IR_VERIFYTRACEVISITOR_H
#define VORN_IR_VERIFYTRACEVISITOR_H

#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Internal {

// A trace line that cannot be mapped onto the program; what() is
// "Line <line>: <message>".
class VerifyTraceException : public std::runtime_error {
public:
  VerifyTraceException(int32_t line, const std::string &message);
  ~VerifyTraceException() override;

  int32_t line;
};

// Reads a trace in "TRACE t=" text form back and maps its values onto the
// program's variables. The replay over the statements is not written: every
// visit is left to a subclass.
class VerifyTraceVisitor : public InternalASTVisitor {
public:
  using ValuePairs = std::vector<std::pair<std::string, std::string>>; // (name, value text) in line order

  explicit VerifyTraceVisitor(InternalSymbolTable &program);
  ~VerifyTraceVisitor() override;

  // Parses every line of the stream, counting lines; keeps nothing. Returns 1.
  int readTrace(std::istream &in);
  // Reads one line: "PC=..." sets programCounter, every other name=value
  // adds a pair.
  void parseLine(std::istream &in, std::string &programCounter, ValuePairs &pairs);
  // "0" and "1" only; otherwise throws VerifyTraceException.
  const bool *valueOf(const std::string &text) const;
  // Sets the value of every named variable: "function::name" for a local or
  // formal, "name" for a global. Throws VerifyTraceException for an unknown
  // function or symbol or a bad value.
  void setValues(const ValuePairs &pairs);

  // The value last set for the variable with that unique number; null when none.
  const bool *value(size_t uniqueNumber) const { return uniqueNumber < values.size() ? values[uniqueNumber] : nullptr; }
  int32_t lineNumber() const { return line; }

private:
  InternalSymbolTable &program;
  std::vector<const bool *> values; // by unique number; points at trueValue or falseValue
  int32_t line;                     // lines read so far by readTrace
  const bool trueValue = true;
  const bool falseValue = false;
};

} // namespace Internal

#endif
