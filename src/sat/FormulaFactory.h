#ifndef VORN_SAT_FORMULAFACTORY_H
#define VORN_SAT_FORMULAFACTORY_H

#include "sat/Formula.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace Sat {

// Makes and owns formula nodes. Construction folds constants locally and
// otherwise always makes a new node (no hash-consing). Not copyable or
// movable: nodes point at the factory's constants.
class FormulaFactory {
public:
  // Newest-first view of every node the factory made (constants excluded).
  class NodeRange {
  public:
    using iterator = std::deque<Formula_nodet>::reverse_iterator;
    explicit NodeRange(std::deque<Formula_nodet> &store) : store(store) {}
    iterator begin() const { return store.rbegin(); }
    iterator end() const { return store.rend(); }
    size_t size() const { return store.size(); }

  private:
    std::deque<Formula_nodet> &store;
  };

  FormulaFactory();
  FormulaFactory(const FormulaFactory &) = delete;
  FormulaFactory &operator=(const FormulaFactory &) = delete;

  Formula_nodet *getTrue() { return &trueNode; }
  Formula_nodet *getFalse() { return &falseNode; }
  NodeRange nodes() { return NodeRange(store); }
  size_t nodeCount() const { return store.size(); }
  int32_t getFreshCount() const { return freshCount; }

  // A new fresh variable numbered freshCount.
  Formula_nodet *newVariable();
  // A new program-variable leaf: kind VAR or PRIMED_VAR with the given number.
  Formula_nodet *mkVariable(Formula_nodet::Kind_t kind, uint32_t index);
  Formula_nodet *mkNot(Formula_nodet *a);
  Formula_nodet *mkAnd(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkOr(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkAndList(const std::vector<Formula_nodet *> &operands);
  Formula_nodet *mkOrList(const std::vector<Formula_nodet *> &operands);
  Formula_nodet *mkEq(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkNeq(Formula_nodet *a, Formula_nodet *b);
  // True if a, else false if b, else a fresh choice.
  Formula_nodet *mkSchoose(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkIte(Formula_nodet *c, Formula_nodet *t, Formula_nodet *e);
  // mkIte without the shortcut for equal branches.
  Formula_nodet *mkMux(Formula_nodet *c, Formula_nodet *t, Formula_nodet *e);
  Formula_nodet *mkImplies(Formula_nodet *a, Formula_nodet *b);

  // Rebuilds `formula` replacing nodes found in `map` by their images; every
  // rebuilt node is entered into `map` as a memo.
  Formula_nodet *substitute(Formula_nodet *formula, FormulaMap &map);

private:
  Formula_nodet *newNode(int32_t kind);

  std::deque<Formula_nodet> store; // oldest first; addresses are stable
  Formula_nodet falseNode;
  Formula_nodet trueNode;
  int32_t freshCount = 0;
};

} // namespace Sat

#endif
