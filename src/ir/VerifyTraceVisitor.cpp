// Reading of "TRACE t=" text back onto the program: each line is split into
// name=value pairs, and names resolve to global variables or, written as
// function::name, to a function's variables. The replay of the statements
// that would check the values against the program is not part of it.
#include "ir/VerifyTraceVisitor.h"

#include <istream>

namespace Internal {

VerifyTraceException::VerifyTraceException(int32_t line, const std::string &message)
    : std::runtime_error("Line " + std::to_string(line) + ": " + message), line(line) {}

VerifyTraceException::~VerifyTraceException() = default;

VerifyTraceVisitor::VerifyTraceVisitor(InternalSymbolTable &program) : program(program), line(0) {}

VerifyTraceVisitor::~VerifyTraceVisitor() = default;

// The counter is reset, then one line is read per iteration until end of file or failure. Input
// that ends with a newline gets one more empty read that still counts, so "a\nb\n" leaves the
// counter at 3. Both buffers are cleared before each line, so parseLine always starts empty.
int VerifyTraceVisitor::readTrace(std::istream &in) {
  line = 0;
  std::string programCounter;
  ValuePairs pairs;
  while (!in.eof() && !in.fail()) {
    programCounter.clear();
    pairs.clear();
    parseLine(in, programCounter, pairs);
    ++line;
  }
  return 1;
}

// Scans left to right: skip spaces, take up to the next '=' as the name and up to the next space
// as the value, and stop once no '=' is left. A leading word is folded into the first name: "TRACE
// t=0 PC=L1 x=1" gives the pair ("TRACE t","0"), the counter "L1" and the pair ("x","1").
void VerifyTraceVisitor::parseLine(std::istream &in, std::string &programCounter, ValuePairs &pairs) {
  std::string text;
  std::getline(in, text);
  size_t position = 0;
  while (true) {
    while (position < text.size() && text[position] == ' ')
      ++position;
    size_t equals = text.find('=', position);
    if (equals == std::string::npos)
      return;
    std::string name = text.substr(position, equals - position);
    // The value runs to the next space or the end of the line, so "x= y=1" gives x an empty value.
    size_t end = text.find(' ', equals + 1);
    if (end == std::string::npos)
      end = text.size();
    std::string value = text.substr(equals + 1, end - equals - 1);
    if (name == "PC")
      programCounter = value;
    else
      pairs.emplace_back(std::move(name), std::move(value));
    position = end;
  }
}

const bool *VerifyTraceVisitor::valueOf(const std::string &text) const {
  if (text == "0")
    return &falseValue;
  if (text == "1")
    return &trueValue;
  throw VerifyTraceException(line, "variable value <" + text + "> must be 0 or 1!");
}

// values grows to one slot per symbol, so a unique number indexes it directly. Slots not named on
// this line keep what they had, and a later pair for the same variable overwrites an earlier one.
void VerifyTraceVisitor::setValues(const ValuePairs &pairs) {
  values.resize(program.symbols.size(), nullptr);
  for (const auto &pair : pairs) {
    InternalSymbolTable::ASTFunction *scope = &program.globals;
    std::string name = pair.first;
    size_t separator = name.find("::");
    // Only the first "::" splits, so "f::x" is looked up as x in f's scope, while a name without
    // it is looked up in the global scope.
    if (separator != std::string::npos) {
      std::string functionName = name.substr(0, separator);
      name = name.substr(separator + 2);
      scope = program.findFunction(functionName);
      if (!scope)
        throw VerifyTraceException(line, "could not find function: <" + functionName + ">!");
    }
    InternalSymbolTable::Symbol *symbol = scope->findSymbol(name);
    if (!symbol)
      throw VerifyTraceException(line, "could not find symbol: <" + name + ">!");
    // The slot points at the visitor's own trueValue or falseValue member, so it stays valid for
    // as long as the visitor does.
    values[static_cast<size_t>(symbol->getUniqueNumber())] = valueOf(pair.second);
  }
}

} // namespace Internal
