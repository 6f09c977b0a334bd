#ifndef VORN_FRONTEND_NODE_H
#define VORN_FRONTEND_NODE_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Creation numbers of parse-tree nodes and declared variables: 1, 2, ... in
// creation order, restarting at 1 after resetNodeSerials (a fresh parse).
uint32_t nextNodeSerial();
void resetNodeSerials();

// Common base of every parse-tree node: statements, expressions, functions.
class Node {
public:
  Node() : serial(nextNodeSerial()) {}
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
  // Creation number, shown by the dumps in place of an address so that their
  // text does not depend on where the node was allocated.
  const uint32_t serial;
};

#endif
