// Node mapper: a list of pointers per parse-tree node.
#include "frontend/NodeMapper.h"

NodeMapper::~NodeMapper() = default;

void NodeMapper::add(const Node *node, void *pointer) { mapping[node].push_back(pointer); }

const std::vector<void *> &NodeMapper::get(const Node *node) const {
  static const std::vector<void *> none;
  auto found = mapping.find(node);
  return found == mapping.end() ? none : found->second;
}
