#ifndef VORN_FRONTEND_PARSEPROGRAM_H
#define VORN_FRONTEND_PARSEPROGRAM_H

#include "frontend/NodeFunction.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

class NodeStatement;
struct ParseVariable;

// The parsed input: global variables (in the function "globals"), every
// function by name, and the function the parser is reading.
class ParseProgram {
public:
  ParseProgram();
  ParseProgram(const ParseProgram &) = delete;
  ParseProgram &operator=(const ParseProgram &) = delete;
  ~ParseProgram();

  // The process-wide program that the parser fills.
  static ParseProgram &instance();

  // Parser side.
  // Numbers the function by the map size, then throws std::runtime_error
  // "function <name> already exists!" on a clash (the function is dropped);
  // otherwise stores it and makes it current.
  NodeFunction *addFunction(std::unique_ptr<NodeFunction> function);
  void endFunction() { current = &globals; }
  int32_t currentReturnCount() const { return current->returnCount; }
  void addLabels(NodeStatement *statement);
  // Current function's scope first, then the globals; throws SymbolNotFoundException.
  ParseVariable *lookupSymbol(const std::string &name) const;

  // Later passes.
  // Throws FunctionNotFoundException with the bare name.
  NodeFunction *lookupFunction(const std::string &name) const;
  NodeFunction *findFunction(const std::string &name) const;
  // The symbol table: "symbol table:\n", every function's dump in name order,
  // then the globals' dump.
  std::ostream &print(std::ostream &out) const;
  // The whole program as source text.
  std::ostream &printSource(std::ostream &out) const;
  // The function with that label (name order); throws NodeNotFoundException.
  NodeFunction *lookupLabelFunction(const std::string &label) const;
  // The statement with that label in any function; throws NodeNotFoundException.
  NodeStatement *lookupLabel(const std::string &label) const;
  // As lookupLabel, but null when no function has it.
  NodeStatement *findLabel(const std::string &label) const;

  // Empties the program for a fresh parse in the same process.
  void reset();

  NodeFunction globals;
  std::map<std::string, std::unique_ptr<NodeFunction>> functions; // byte-wise name order
  NodeFunction *current;                                          // globals outside a function definition; not owned
};

#endif
