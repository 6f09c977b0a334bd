#ifndef VORN_FRONTEND_FRONTENDEXCEPTIONS_H
#define VORN_FRONTEND_FRONTENDEXCEPTIONS_H

#include <stdexcept>
#include <string>

// Registration and lookup failures of the parse tree and the parse program.
// Each carries only its message.

class VariableAlreadyExistsException : public std::runtime_error {
public:
  explicit VariableAlreadyExistsException(const std::string &name)
      : std::runtime_error("variable <" + name + "> already defined!") {}
};

class LabelAlreadyExistsException : public std::runtime_error {
public:
  explicit LabelAlreadyExistsException(const std::string &label)
      : std::runtime_error("label <" + label + "> already defined!") {}
};

class SymbolNotFoundException : public std::runtime_error {
public:
  explicit SymbolNotFoundException(const std::string &name)
      : std::runtime_error("couldn't find symbol <" + name + ">") {}
};

// The message is the bare function name (or "main").
class FunctionNotFoundException : public std::runtime_error {
public:
  explicit FunctionNotFoundException(const std::string &name) : std::runtime_error(name) {}
};

class NodeNotFoundException : public std::runtime_error {
public:
  explicit NodeNotFoundException(const std::string &label)
      : std::runtime_error("could not find label <" + label + ">!") {}
};

#endif
