// Bebop trace blocks. File names are derived from the program file's path
// (never through a shell): the map beside it with ".v", the trace with ".p".
// The program file itself is never written.
#include "sat/concurrent/TraceFormatterBebop.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"
#include "sat/concurrent/TraceGeneratorBase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace Sat {

namespace fs = std::filesystem;
typedef Internal::InternalSymbolTable IST;

// Stripping '\r' makes a map file with CRLF line ends give the same names and replacements as one
// with LF.
static std::string withoutCarriageReturns(std::string line) {
  line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  return line;
}

// A program file "dir/prog.bp" gives the stem "dir/prog", the map "dir/prog.v" and the trace
// "dir/prog.p". The error_code overloads turn filesystem failures into false instead of throwing.
// An existing trace path that resolves to the program file itself is refused.
TraceFormatterBebop::TraceFormatterBebop(const std::string &programFile) {
  const fs::path program(programFile);
  if (program.extension() != ".bp" || program.stem().empty())
    throw TraceFormatterException("the Bebop trace needs a program file whose name ends in \".bp\": " + programFile);
  fs::path base = program;
  base.replace_extension();
  stem = base.string();
  fs::path traceFile = base;
  traceFile += ".p";
  std::error_code error;
  if (fs::exists(traceFile, error) && fs::equivalent(traceFile, program, error))
    throw TraceFormatterException("the Bebop trace file " + traceFile.string() + " is the program file");
  fs::path mapFile = base;
  mapFile += ".v";
  std::ifstream in(mapFile);
  if (!in)
    throw TraceFormatterException("failed to open " + mapFile.string());
  std::string name, replacement, ignored;
  // The map file is read as three-line records: a name, its replacement, then one skipped line.
  // Empty names are dropped, a later duplicate overwrites an earlier one, and an incomplete last
  // record is ignored.
  while (std::getline(in, name) && std::getline(in, replacement)) {
    name = withoutCarriageReturns(name);
    if (!name.empty())
      names[name] = withoutCarriageReturns(replacement);
    if (!std::getline(in, ignored))
      break;
  }
}

// The trace is written only when the formatter is destroyed, and any old file is truncated. A
// failure to open it is only reported on stderr, so the destructor never throws.
TraceFormatterBebop::~TraceFormatterBebop() {
  const std::string traceFile = stem + ".p";
  std::ofstream file(fs::path(traceFile), std::ios::out | std::ios::trunc);
  if (!file) {
    std::cerr << "failed to open " << traceFile << "\n";
    return;
  }
  for (const std::string &block : blocks)
    file << block;
}

// The label must be "L" followed by at least one digit: "L12" passes, while "L" and "L1a" do not.
bool TraceFormatterBebop::isStepLabel(const std::string &label) {
  return label.size() > 1 && label[0] == 'L' &&
         std::all_of(label.begin() + 1, label.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Digits are read from `from` up to the first non-digit; a start past the end gives 0. The loop
// stops once the number exceeds 100000000, which keeps number*10+9 within a long.
static long leadingNumber(const std::string &text, size_t from) {
  long number = 0;
  for (size_t i = from; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (number > 100000000L)
      break; // labels carry small numbers; stop before overflow
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

// With no underscore the answer is 0. For example, "a_b_17x" gives 17.
long TraceFormatterBebop::numberAfterLastUnderscore(const std::string &text) {
  const size_t underscore = text.rfind('_');
  return underscore == std::string::npos ? 0 : leadingNumber(text, underscore + 1);
}

// Digits are read from offset 7. For example, "c2bp_i_42" gives 42, and a label with no digit
// there gives 0.
long TraceFormatterBebop::labelNumber(const std::string &label) { return leadingNumber(label, 7); }

// Only symbols with a parse variable whose name maps to a non-empty replacement are written. A
// generator value of 2 prints 1, and any other value prints 0.
void TraceFormatterBebop::writeValue(std::ostream &stream, const IST::Symbol &symbol) const {
  const ParseVariable *variable = symbol.getParseSymbol();
  if (!variable || !generator)
    return;
  auto found = names.find(variable->name);
  if (found == names.end() || found->second.empty())
    return;
  stream << found->second << "=" << (generator->value(symbol.getVariableIndex(), 0) == 2 ? "1" : "0") << " ";
}

void TraceFormatterBebop::writeGlobalValues(std::ostream &stream) const {
  if (!generator || !generator->getProgram().program)
    return;
  for (const IST::Symbol *symbol : generator->getProgram().program->globals.symbols)
    writeValue(stream, *symbol);
}

void TraceFormatterBebop::writeFunctionValues(std::ostream &stream, const IST::ASTFunction &function) const {
  for (const IST::Symbol *symbol : function.symbols)
    writeValue(stream, *symbol);
}

void TraceFormatterBebop::dumpNames(std::ostream &stream) const {
  for (const auto &entry : names)
    stream << entry.first << " = " << entry.second << "\n";
}

// A c2bp label of the given kind: longer than six characters, "c2bp" and the
// kind letter as sixth character.
static bool isC2bpLabel(const std::string &label, char kind) {
  return label.size() > 6 && label.compare(0, 4, "c2bp") == 0 && label[5] == kind;
}

// Unlabelled statements and statements in functions whose name starts with "malloc_" add no block.
// Each 'i' label writes the global and local values and sets id. Each 'b' label writes the last id
// set (0 if none) and the function name.
void TraceFormatterBebop::printStep(int) {
  if (!generator)
    return;
  const NodeStatement *statement = generator->nextStatement();
  if (!statement || statement->labels.empty() || !statement->function ||
      statement->function->name.compare(0, 7, "malloc_") == 0)
    return;
  const IST *program = generator->getProgram().program;
  const IST::ASTFunction *function = nullptr;
  if (program) {
    auto found = program->functionMap.find(statement->function);
    if (found != program->functionMap.end())
      function = found->second;
  }
  std::ostringstream block;
  long id = 0;
  for (const std::string &label : statement->labels)
    if (isC2bpLabel(label, 'i')) {
      writeGlobalValues(block);
      if (function)
        writeFunctionValues(block, *function);
      block << ";\n";
      id = labelNumber(label);
    }
  for (const std::string &label : statement->labels)
    if (isC2bpLabel(label, 'b'))
      block << id << "\n// " << statement->function->name << "\n";
  // Each block is pushed to the front, so the destructor writes the latest step first.
  blocks.push_front(block.str());
}

} // namespace Sat
