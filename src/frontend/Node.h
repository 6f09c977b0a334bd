#ifndef VORN_FRONTEND_NODE_H
#define VORN_FRONTEND_NODE_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Common base of every parse-tree node: statements, expressions, functions.
class Node {
public:
  Node() = default;
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;
  virtual ~Node();

  // Indented debug form; this is the text of the symbol table.
  virtual std::ostream &dump(std::ostream &out, const std::string &indent) const = 0;
  // Source-text form.
  virtual std::ostream &print(std::ostream &out) const = 0;

  // Source line of a statement (scanner line when its rule completed); 0 for
  // expressions and functions.
  int32_t line = 0;
};

#endif
