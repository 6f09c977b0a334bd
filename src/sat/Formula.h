#ifndef VORN_SAT_FORMULA_H
#define VORN_SAT_FORMULA_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <unordered_map>
#include <vector>

namespace Sat {

class Cnf;
class SatSolver;

// One node of a Boolean formula graph. Nodes are made and owned by a
// FormulaFactory; operands point into the same factory. A node's identity is
// its address; `serial` gives it a stable number for ordered containers.
struct Formula_nodet {
  // The operand list of an AND or OR node: a vector of node pointers in two
  // words less than std::vector, as a factory holds millions of nodes.
  class Operands {
  public:
    typedef Formula_nodet *value_type;
    typedef Formula_nodet **iterator;
    typedef Formula_nodet *const *const_iterator;

    Operands() = default;
    Operands(const Operands &other) { assign(other.begin(), other.end()); }
    Operands(Operands &&other) noexcept;
    Operands &operator=(const Operands &other);
    Operands &operator=(Operands &&other) noexcept;
    Operands &operator=(const std::vector<Formula_nodet *> &operands);
    Operands &operator=(std::initializer_list<Formula_nodet *> operands);
    ~Operands() { delete[] items; }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    iterator begin() { return items; }
    iterator end() { return items + count; }
    const_iterator begin() const { return items; }
    const_iterator end() const { return items + count; }
    Formula_nodet *&operator[](size_t i) { return items[i]; }
    Formula_nodet *operator[](size_t i) const { return items[i]; }
    Formula_nodet *back() const { return items[count - 1]; }

    void reserve(size_t wanted);
    void push_back(Formula_nodet *operand);
    void insert(const_iterator position, const_iterator first, const_iterator last);
    void assign(const_iterator first, const_iterator last);
    void clear() { count = 0; }

    bool operator==(const Operands &other) const;
    bool operator!=(const Operands &other) const { return !(*this == other); }
    bool operator==(const std::vector<Formula_nodet *> &other) const;

  private:
    Formula_nodet **items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
  };

  enum Kind_t : int32_t {
    VAR = 1,        // current-state program variable `index`
    PRIMED_VAR = 2, // next-state program variable `index`
    FRESH = 3,      // free variable number `index`
    CONST_TRUE = 4,
    CONST_FALSE = 5,
    AND = 6, // children
    NOT = 7, // left
    OR = 8,  // children
    EQ = 9,  // left, right
    NEQ = 10 // left, right
  };

  int32_t kind = CONST_TRUE;
  // Set once the node is encoded into a CNF; `literal` is then valid there.
  bool visited = false;
  uint32_t literal = 0;
  uint32_t index = 0;
  Formula_nodet *left = nullptr;
  Formula_nodet *right = nullptr;
  Operands children;
  // Creation number, unique in the process: the tie-break of FormulaMap.
  uint64_t serial = 0;
  // Last clearVisited walk that reached this node; lets a walk over a shared
  // graph visit each node once.
  uint64_t clearStamp = 0;

  bool isTrue() const { return kind == CONST_TRUE; }
  bool isFalse() const { return kind == CONST_FALSE; }
  bool isConstant() const { return kind == CONST_TRUE || kind == CONST_FALSE; }
  bool isLeaf() const { return kind <= CONST_FALSE; }
  // Operand i in encoding order (EQ and NEQ: right, then left), or null past
  // the last one; walks with explicit stacks step through a node with it.
  Formula_nodet *operand(size_t i) const;

  // Structural equality: AND and OR compare their operands by address, NOT,
  // EQ and NEQ recursively; fresh variables are equal only to themselves.
  bool equals(const Formula_nodet *other) const;
  std::ostream &print(std::ostream &os) const;
  // Adds the number of operator nodes of the formula written out as a tree.
  void countOperators(uint64_t &counter) const;
  // True iff budget < height of the formula.
  bool exceedsDepth(int32_t budget) const;

  // Tseitin encoding into `cnf`; returns the formula's literal. Nodes whose
  // `visited` flag is set keep their cached literal, whatever CNF it was for.
  uint32_t toCnf(Cnf &cnf);
  // toCnf, then asserts the literal.
  uint32_t addToCnf(Cnf &cnf);
  // Clears `visited` on this node and every node below it.
  void clearVisited();

  // Three-valued value (0 false, 1 undetermined, 2 true) under the last model
  // of `solver`; `memo` belongs to the caller, one map per model. Kind-1 and
  // kind-2 leaves evaluate to 1.
  using ValueMemo = std::unordered_map<const Formula_nodet *, int>;
  int evaluate(const SatSolver &solver, ValueMemo &memo) const;
  // As evaluate, but a kind-1 leaf takes the value of values[index].
  int evaluateWithValues(const SatSolver &solver, const std::vector<Formula_nodet *> &values, ValueMemo &memo) const;
};

std::ostream &operator<<(std::ostream &os, const Formula_nodet &node);

// Order of FormulaMap keys: kind-1 nodes first, ordered by variable number (two
// kind-1 nodes with one number are one key); every other node by its serial.
struct FormulaOrder {
  bool operator()(const Formula_nodet *a, const Formula_nodet *b) const {
    const bool aVar = a->kind == Formula_nodet::VAR;
    const bool bVar = b->kind == Formula_nodet::VAR;
    if (aVar != bVar)
      return aVar;
    if (aVar)
      return a->index < b->index;
    return a->serial < b->serial;
  }
};

using FormulaMap = std::map<Formula_nodet *, Formula_nodet *, FormulaOrder>;

} // namespace Sat

#endif
