#ifndef VORN_FRONTEND_PARSEVARIABLE_H
#define VORN_FRONTEND_PARSEVARIABLE_H

#include "frontend/Node.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

class NodeFunction;

// A declared variable: global, local or formal parameter. Owned by the
// function whose scope registers it; parse-tree nodes only point to it.
struct ParseVariable {
  enum Kind_t : int32_t { LOCAL = 0, GLOBAL = 1, FORMAL = 2 };

  ParseVariable(std::string name, int32_t kind) : name(std::move(name)), kind(kind), serial(nextNodeSerial()) {}

  // Writes "<name>, type=local|global|formal" without a line end.
  std::ostream &print(std::ostream &out) const;

  std::string name;
  int32_t kind;
  NodeFunction *function = nullptr;
  // Number of variables the function had registered before this one.
  int32_t index = 0;
  // Creation number, shown by the dumps in place of an address.
  uint32_t serial;
};

#endif
