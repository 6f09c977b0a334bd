// The parse program: the one process-wide home of the parsed input, with the
// name lookups of the parser and of the later passes.
#include "frontend/ParseProgram.h"

#include "frontend/FrontendExceptions.h"

#include <ostream>
#include <stdexcept>

// The current function starts as the globals, so symbols and labels met before the first function
// definition go to the global scope.
ParseProgram::ParseProgram() : globals(this, "globals", 0), current(&globals) {}

ParseProgram::~ParseProgram() {
  // Functions go first: their statements point into the globals' variables.
  functions.clear();
}

// The function-local static is built on the first call and destroyed at program exit, and copying
// is deleted, so every caller shares this one program.
ParseProgram &ParseProgram::instance() {
  static ParseProgram program;
  return program;
}

// The number is taken from the map size before the clash check. With "a" and "b" stored, the next
// function gets 2, even if its name clashes and it is dropped. A null placeholder is inserted
// first, so on a clash the argument is still owned by the parameter and is destroyed when the
// throw leaves this call.
NodeFunction *ParseProgram::addFunction(std::unique_ptr<NodeFunction> function) {
  function->number = static_cast<int32_t>(functions.size());
  auto inserted = functions.emplace(function->name, nullptr);
  if (!inserted.second)
    throw std::runtime_error("function <" + function->name + "> already exists!");
  inserted.first->second = std::move(function);
  // Until endFunction, lookupSymbol and addLabels work on this function.
  current = inserted.first->second.get();
  return current;
}

void ParseProgram::addLabels(NodeStatement *statement) { current->addLabels(statement); }

// A local shadows a global of the same name. While no function is open, current is the globals, so
// both lookups search the same scope.
ParseVariable *ParseProgram::lookupSymbol(const std::string &name) const {
  if (ParseVariable *variable = current->lookupVariable(name))
    return variable;
  if (ParseVariable *variable = globals.lookupVariable(name))
    return variable;
  throw SymbolNotFoundException(name);
}

NodeFunction *ParseProgram::lookupFunction(const std::string &name) const {
  NodeFunction *function = findFunction(name);
  if (!function)
    throw FunctionNotFoundException(name);
  return function;
}

NodeFunction *ParseProgram::findFunction(const std::string &name) const {
  auto found = functions.find(name);
  return found == functions.end() ? nullptr : found->second.get();
}

std::ostream &ParseProgram::print(std::ostream &out) const {
  out << "symbol table:\n";
  for (const auto &entry : functions)
    entry.second->dump(out, "") << "\n";
  return globals.dump(out, "") << "\n";
}

std::ostream &ParseProgram::printSource(std::ostream &out) const {
  globals.print(out);
  for (const auto &entry : functions)
    entry.second->print(out);
  return out;
}

// Functions are tried in byte-wise name order, so a label that several functions carry resolves to
// the function whose name sorts first.
NodeFunction *ParseProgram::lookupLabelFunction(const std::string &label) const {
  for (const auto &entry : functions)
    if (entry.second->findLabel(label))
      return entry.second.get();
  throw NodeNotFoundException(label);
}

NodeStatement *ParseProgram::lookupLabel(const std::string &label) const {
  // The search runs twice: once to pick the function, then again inside it for the statement.
  return lookupLabelFunction(label)->findLabel(label);
}

NodeStatement *ParseProgram::findLabel(const std::string &label) const {
  for (const auto &entry : functions)
    if (NodeStatement *statement = entry.second->findLabel(label))
      return statement;
  return nullptr;
}

// The functions are cleared before the globals, for the reason the destructor gives. Then current
// returns to the globals and the node serials restart, so a second parse in one process is
// numbered like the first.
void ParseProgram::reset() {
  functions.clear();
  globals.reset();
  current = &globals;
  resetNodeSerials();
}
