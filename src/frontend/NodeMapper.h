#ifndef VORN_FRONTEND_NODEMAPPER_H
#define VORN_FRONTEND_NODEMAPPER_H

#include <cstdint>
#include <map>
#include <vector>

class Node;

// Collects, per parse-tree node, a list of untyped pointers. The two numbers
// given at construction are kept as they are.
class NodeMapper {
public:
  NodeMapper(uint32_t first, uint32_t second) : first(first), second(second) {}
  NodeMapper(const NodeMapper &) = delete;
  NodeMapper &operator=(const NodeMapper &) = delete;
  virtual ~NodeMapper();

  // Appends to the node's list, creating an empty one first when absent.
  void add(const Node *node, void *pointer);
  // The node's list; empty when the node has none.
  const std::vector<void *> &get(const Node *node) const;

  uint32_t getFirst() const { return first; }
  uint32_t getSecond() const { return second; }

private:
  const uint32_t first;
  const uint32_t second;
  // Looked up only, never walked for output.
  std::map<const Node *, std::vector<void *>> mapping;
};

#endif
