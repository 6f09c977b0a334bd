#ifndef VORN_SAT_CONCURRENT_TRACEFORMATTERBEBOP_H
#define VORN_SAT_CONCURRENT_TRACEFORMATTERBEBOP_H

#include "sat/concurrent/TraceFormatter.h"

#include <iosfwd>
#include <list>
#include <map>
#include <string>

class NodeStatement;

namespace Sat {

// Collects value blocks for the Bebop tool chain, one per step that
// printStep is asked for, with variable names translated through a name map.
// For the program "x.bp" the map is read from "x.v" at construction and the
// blocks are written, newest first, to "x.p" at destruction.
class TraceFormatterBebop : public TraceFormatter {
public:
  // Throws TraceFormatterException when the program file does not end in
  // ".bp", when "x.p" is the program file itself, or with "failed to open "
  // and the map file's name when the map cannot be read.
  explicit TraceFormatterBebop(const std::string &programFile);
  // Writes the trace file; a file that cannot be opened is reported on
  // standard error, since a destructor cannot throw.
  ~TraceFormatterBebop() override;

  void printStep(int kind) override;

  static bool isErrorLabel(const std::string &label) { return label == "SLIC_ERROR"; }
  // "L" followed by one or more digits and nothing else.
  static bool isStepLabel(const std::string &label);
  static bool isCallName(const std::string &name) { return startsWith(name, "c2bpcall_"); }
  static bool isCallReturnName(const std::string &name) { return startsWith(name, "c2bpcallrtb_"); }
  static bool isReturnStatementName(const std::string &name) { return startsWith(name, "c2bpreturnstmt"); }
  static bool isGeneratedName(const std::string &name) { return startsWith(name, "c2bp"); }
  // The decimal number after the last "_"; 0 when there is none.
  static long numberAfterLastUnderscore(const std::string &text);
  // The decimal number that starts at the label's eighth character; 0 when none.
  static long labelNumber(const std::string &label);

  // Value entries ("name=value ") of every global, or of one function's variables.
  void writeGlobalValues(std::ostream &stream) const;
  void writeFunctionValues(std::ostream &stream, const Internal::InternalSymbolTable::ASTFunction &function) const;
  // One line per map entry: name, " = ", replacement.
  void dumpNames(std::ostream &stream) const;

  const std::map<std::string, std::string> &getNames() const { return names; }
  const std::string &getStem() const { return stem; }

private:
  static bool startsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
  }
  void writeValue(std::ostream &stream, const Internal::InternalSymbolTable::Symbol &symbol) const;

  std::string stem; // the program file without ".bp"
  std::map<std::string, std::string> names;
  std::list<std::string> blocks; // newest first
};

} // namespace Sat

#endif
