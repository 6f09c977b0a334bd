// Operations on formula graphs: equality, printing, size and depth measures,
// the Tseitin encoding and the clearing of its cached literals. Formulas can
// be deep (long chains of if-then-else) and heavily shared, so every walk uses
// an explicit stack and the graph walks visit each shared node once.
#include "sat/Formula.h"

#include "support/Messenger.h"
#include "sat/Cnf.h"
#include "sat/SatSolver.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("Formula_nodet");

namespace {

// Number of the current clearVisited walk; a node stamped with it is done.
uint64_t clearEpoch = 0;

// Operand i in declaration order (EQ and NEQ: left, then right).
const Formula_nodet *operandInOrder(const Formula_nodet *node, size_t i) {
  // Unlike operand(), which yields right before left for EQ and NEQ, this keeps source order; a
  // null past the last operand ends the callers' loops, and leaves have no operands.
  switch (node->kind) {
  case Formula_nodet::AND:
  case Formula_nodet::OR:
    return i < node->children.size() ? node->children[i] : nullptr;
  case Formula_nodet::NOT:
    return i == 0 ? node->left : nullptr;
  case Formula_nodet::EQ:
  case Formula_nodet::NEQ:
    return i == 0 ? node->left : i == 1 ? node->right : nullptr;
  default:
    return nullptr;
  }
}

} // namespace

Formula_nodet::Operands::Operands(Operands &&other) noexcept
    : items(other.items), count(other.count), capacity(other.capacity) {
  // The source is left empty with no array, so the array has a single owner.
  other.items = nullptr;
  other.count = other.capacity = 0;
}

Formula_nodet::Operands &Formula_nodet::Operands::operator=(const Operands &other) {
  // Self-assignment is skipped; assign reuses the current array when it is large enough.
  if (this != &other)
    assign(other.begin(), other.end());
  return *this;
}

Formula_nodet::Operands &Formula_nodet::Operands::operator=(Operands &&other) noexcept {
  if (this != &other) {
    // Drops its own array before taking over the other's; the other is left empty.
    delete[] items;
    items = other.items;
    count = other.count;
    capacity = other.capacity;
    other.items = nullptr;
    other.count = other.capacity = 0;
  }
  return *this;
}

Formula_nodet::Operands &Formula_nodet::Operands::operator=(const std::vector<Formula_nodet *> &operands) {
  assign(operands.data(), operands.data() + operands.size());
  return *this;
}

Formula_nodet::Operands &Formula_nodet::Operands::operator=(std::initializer_list<Formula_nodet *> operands) {
  assign(operands.begin(), operands.end());
  return *this;
}

void Formula_nodet::Operands::reserve(size_t wanted) {
  // Never shrinks; counts and capacity are 32-bit, so larger requests are rejected by the assert.
  if (wanted <= capacity)
    return;
  assert(wanted <= UINT32_MAX && "an operand list past 32-bit counts");
  Formula_nodet **grown = new Formula_nodet *[wanted];
  std::copy(items, items + count, grown);
  delete[] items;
  items = grown;
  capacity = static_cast<uint32_t>(wanted);
}

void Formula_nodet::Operands::push_back(Formula_nodet *operand) {
  // Capacity grows 0, 2, 4, 8, ... by doubling.
  if (count == capacity)
    reserve(capacity == 0 ? 2 : 2 * static_cast<size_t>(capacity));
  items[count++] = operand;
}

void Formula_nodet::Operands::insert(const_iterator position, const_iterator first, const_iterator last) {
  // Only appending is supported. Growth takes the larger of the exact need and double the
  // capacity: with count 3 and capacity 4, adding 6 needs 9 against 8, so 9.
  assert(position == end() && "operands are only appended");
  (void)position;
  const size_t added = static_cast<size_t>(last - first);
  if (count + added > capacity)
    reserve(std::max(count + added, 2 * static_cast<size_t>(capacity)));
  std::copy(first, last, items + count);
  count += static_cast<uint32_t>(added);
}

void Formula_nodet::Operands::assign(const_iterator first, const_iterator last) {
  const size_t wanted = static_cast<size_t>(last - first);
  // When the current array is large enough it is reused and its capacity kept, so a later shorter
  // assign does not reallocate.
  if (wanted > capacity) {
    // A fresh array of exactly the size asked for, as std::vector's assign
    // into an empty vector gives.
    delete[] items;
    items = nullptr;
    count = capacity = 0;
    reserve(wanted);
  }
  std::copy(first, last, items);
  count = static_cast<uint32_t>(wanted);
}

bool Formula_nodet::Operands::operator==(const Operands &other) const {
  // Operands compare by pointer, not by structure.
  return count == other.count && std::equal(begin(), end(), other.begin());
}

bool Formula_nodet::Operands::operator==(const std::vector<Formula_nodet *> &other) const {
  return count == other.size() && std::equal(begin(), end(), other.begin());
}

Formula_nodet *Formula_nodet::operand(size_t i) const {
  switch (kind) {
  case AND:
  case OR:
    return i < children.size() ? children[i] : nullptr;
  case NOT:
    return i == 0 ? left : nullptr;
  case EQ:
  case NEQ:
    // EQ and NEQ yield right first, then left; toCnf and clearVisited walk operands through this,
    // so the right side of an equivalence is encoded before the left.
    return i == 0 ? right : i == 1 ? left : nullptr;
  default:
    return nullptr;
  }
}

bool Formula_nodet::equals(const Formula_nodet *other) const {
  // Structural equality over an explicit stack of node pairs; identical pointers match at once, so
  // a FRESH node equals only itself.
  std::vector<std::pair<const Formula_nodet *, const Formula_nodet *>> pending{{this, other}};
  while (!pending.empty()) {
    const Formula_nodet *a = pending.back().first;
    const Formula_nodet *b = pending.back().second;
    pending.pop_back();
    if (a == b)
      continue;
    if (!a || !b || a->kind != b->kind)
      return false;
    switch (a->kind) {
    case VAR:
    case PRIMED_VAR:
      if (a->index != b->index)
        return false;
      break;
    case CONST_TRUE:
    case CONST_FALSE:
      break;
    case FRESH:
      return false;
    case NOT:
      pending.emplace_back(a->left, b->left);
      break;
    case EQ:
    case NEQ:
      // Right is pushed first so that the left pair is compared first.
      pending.emplace_back(a->right, b->right);
      pending.emplace_back(a->left, b->left);
      break;
    case AND:
    case OR:
      // AND and OR children are compared by pointer only: two operands that are structurally equal
      // but distinct nodes make the nodes differ.
      if (a->children != b->children)
        return false;
      break;
    default:
      return false;
    }
  }
  return true;
}

std::ostream &Formula_nodet::print(std::ostream &os) const {
  // Work items: a node to print, or a fixed text to write.
  struct Item {
    const Formula_nodet *node;
    const char *text;
  };
  // Items with a null node are text; pushing in reverse makes them pop in reading order, so
  // AND(v1, NOT v2) prints (v1 & !v2).
  std::vector<Item> pending{{this, nullptr}};
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    if (!item.node) {
      os << item.text;
      continue;
    }
    const Formula_nodet *node = item.node;
    switch (node->kind) {
    case VAR:
      os << 'v' << node->index;
      break;
    case PRIMED_VAR:
      os << "'v" << node->index;
      break;
    case FRESH:
      os << '*' << node->index;
      break;
    case CONST_TRUE:
      os << 'T';
      break;
    case CONST_FALSE:
      os << 'F';
      break;
    case NOT:
      os << '!';
      pending.push_back({node->left, nullptr});
      break;
    case AND:
    case OR: {
      const char *separator = node->kind == AND ? " & " : " | ";
      os << '(';
      pending.push_back({nullptr, ")"});
      // Children go on last to first with a separator after each but child 0, so they pop as
      // child0, separator, child1, ..., then the closing parenthesis.
      for (size_t i = node->children.size(); i-- > 0;) {
        pending.push_back({node->children[i], nullptr});
        if (i > 0)
          pending.push_back({nullptr, separator});
      }
      break;
    }
    case EQ:
    case NEQ:
      os << '(';
      pending.push_back({nullptr, ")"});
      pending.push_back({node->right, nullptr});
      pending.push_back({nullptr, node->kind == EQ ? " == " : " != "});
      pending.push_back({node->left, nullptr});
      break;
    default:
      break;
    }
  }
  return os;
}

std::ostream &operator<<(std::ostream &os, const Formula_nodet &node) { return node.print(os); }

void Formula_nodet::countOperators(uint64_t &counter) const {
  // The tree count of a shared subformula is computed once: walking the tree
  // itself is exponential in the sharing depth. Counts saturate.
  auto add = [](uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
  // Counts operator (non-leaf) nodes of the formula read as a tree, each shared node counted at
  // every occurrence: with x = NOT(v), AND(x, x) gives 1 + 1 + 1 = 3. The total is added to
  // `counter`, not stored in it.
  std::unordered_map<const Formula_nodet *, uint64_t> treeCount;
  std::vector<std::pair<const Formula_nodet *, bool>> pending{{this, false}};
  while (!pending.empty()) {
    const Formula_nodet *node = pending.back().first;
    const bool expanded = pending.back().second;
    pending.pop_back();
    if (node->isLeaf() || (!expanded && treeCount.count(node)))
      continue;
    // The first pass pushes the node again as expanded, then its uncounted operands, so all of
    // them are counted before its own sum is formed.
    if (!expanded) {
      pending.emplace_back(node, true);
      for (size_t i = 0; const Formula_nodet *operand = operandInOrder(node, i); ++i)
        if (!operand->isLeaf() && !treeCount.count(operand))
          pending.emplace_back(operand, false);
      continue;
    }
    uint64_t count = 1;
    for (size_t i = 0; const Formula_nodet *operand = operandInOrder(node, i); ++i)
      if (!operand->isLeaf())
        count = add(count, treeCount[operand]);
    treeCount[node] = count;
  }
  // A leaf root adds nothing.
  counter = add(counter, isLeaf() ? 0 : treeCount[this]);
}

bool Formula_nodet::exceedsDepth(int32_t budget) const {
  // A node reached with budget r exceeds iff r < its height; a node already
  // explored with a budget no larger than r cannot exceed with r.
  std::unordered_map<const Formula_nodet *, int32_t> explored;
  // Each edge costs one from the budget, and any node reached with a negative budget, leaves
  // included, means too deep: NOT(NOT(v)) with budget 1 reaches v with -1, so true, while budget 2
  // gives false. A negative starting budget is true at once.
  std::vector<std::pair<const Formula_nodet *, int32_t>> pending{{this, budget}};
  while (!pending.empty()) {
    const Formula_nodet *node = pending.back().first;
    const int32_t remaining = pending.back().second;
    pending.pop_back();
    if (remaining < 0)
      return true;
    if (node->isLeaf())
      continue;
    auto found = explored.find(node);
    if (found != explored.end() && found->second <= remaining)
      continue;
    explored[node] = remaining;
    for (size_t i = 0; const Formula_nodet *operand = operandInOrder(node, i); ++i)
      pending.emplace_back(operand, remaining - 1);
  }
  return false;
}

uint32_t Formula_nodet::toCnf(Cnf &cnf) {
  // Visited nodes keep the literal of an earlier encoding until clearVisited; only unvisited nodes
  // get new clauses, and a shared node is encoded once.
  if (visited)
    return literal;
  struct Frame {
    Formula_nodet *node;
    size_t next;
  };
  // Static buffers shared by every call; the stack is cleared at the start of each call.
  static std::vector<Frame> stack;
  static std::vector<uint32_t> operandLiterals;
  stack.clear();
  stack.push_back({this, 0});
  while (!stack.empty()) {
    Frame &frame = stack.back();
    Formula_nodet *node = frame.node;
    // frame.next steps through the operands via operand(), so children finish before their parent;
    // a null operand means all are done.
    if (Formula_nodet *operand = node->operand(frame.next)) {
      ++frame.next;
      if (!operand->visited)
        stack.push_back({operand, 0});
      continue;
    }
    stack.pop_back();
    uint32_t result = 0;
    switch (node->kind) {
    case FRESH:
      // Each FRESH node gets its own new CNF variable.
      result = cnf.newVar();
      break;
    case CONST_TRUE:
      result = cnf.getTrueLiteral();
      break;
    case CONST_FALSE:
      result = cnf.getFalseLiteral();
      break;
    case AND:
    case OR:
      operandLiterals.clear();
      for (const Formula_nodet *child : node->children)
        operandLiterals.push_back(child->literal);
      result = node->kind == AND ? cnf.andGateList(operandLiterals) : cnf.orGateList(operandLiterals);
      break;
    case NOT:
      // Flipping the lowest bit gives the negated literal; no clause is added.
      result = node->left->literal ^ 1u;
      break;
    case EQ:
      result = cnf.equivGate(node->left->literal, node->right->literal);
      break;
    case NEQ:
      result = cnf.xorGate(node->left->literal, node->right->literal);
      break;
    default:
      // Program-variable leaves carry the literal their builder gave them.
      result = node->literal;
      break;
    }
    // Caching the literal and marking the node lets later frames and later calls skip it.
    node->literal = result;
    node->visited = true;
  }
  return literal;
}

uint32_t Formula_nodet::addToCnf(Cnf &cnf) {
  const uint32_t result = toCnf(cnf);
  // The root literal becomes a unit clause, so the formula is asserted true.
  cnf.addUnit(result, /*polarity=*/true);
  return result;
}

void Formula_nodet::clearVisited() {
  // Each call gets a new epoch, so stamps from earlier walks count as unseen without being reset,
  // and a shared node is pushed once per walk. Clears visited on every node below, so a following
  // toCnf encodes every operator and FRESH node again.
  const uint64_t epoch = ++clearEpoch;
  std::vector<Formula_nodet *> pending{this};
  clearStamp = epoch;
  while (!pending.empty()) {
    Formula_nodet *node = pending.back();
    pending.pop_back();
    node->visited = false;
    for (size_t i = 0; Formula_nodet *operand = node->operand(i); ++i) {
      if (operand->clearStamp != epoch) {
        operand->clearStamp = epoch;
        pending.push_back(operand);
      }
    }
  }
}

namespace {

// Three-valued evaluation shared by evaluate and evaluateWithValues; `values`
// is null for evaluate. Post-order with an explicit stack; `memo` holds every
// finished node.
int evaluateNode(const Formula_nodet *root, const SatSolver &solver, const std::vector<Formula_nodet *> *values,
                 Formula_nodet::ValueMemo &memo) {
  // The operand list of a node for evaluation: kind-1 leaves resolved through
  // `values` have the bound formula as their single operand.
  auto operandAt = [values](const Formula_nodet *node, size_t i) -> const Formula_nodet * {
    // With bindings, variable i has values[i] as its only operand, so the bound formula is
    // evaluated first; an index past the end or a null entry leaves it without operands.
    if (node->kind == Formula_nodet::VAR) {
      if (values && i == 0 && node->index < values->size())
        return (*values)[node->index];
      return nullptr;
    }
    return node->operand(i);
  };
  auto valueOf = [&memo](const Formula_nodet *node) {
    // Values are 0 false, 1 unknown, 2 true; a node not in memo counts as unknown.
    auto found = memo.find(node);
    return found == memo.end() ? 1 : found->second;
  };
  struct Frame {
    const Formula_nodet *node;
    size_t next;
  };
  // A root finished by an earlier call with the same memo answers at once; memo entries persist
  // between calls.
  if (memo.count(root))
    return memo[root];
  std::vector<Frame> stack{{root, 0}};
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const Formula_nodet *node = frame.node;
    if (const Formula_nodet *operand = operandAt(node, frame.next)) {
      ++frame.next;
      if (!memo.count(operand))
        stack.push_back({operand, 0});
      continue;
    }
    stack.pop_back();
    int value = 1;
    switch (node->kind) {
    case Formula_nodet::VAR:
      // An unbound variable stays unknown.
      if (values && node->index < values->size() && (*values)[node->index])
        value = valueOf((*values)[node->index]);
      break;
    case Formula_nodet::PRIMED_VAR:
      // Primed variables are always unknown.
      break;
    case Formula_nodet::FRESH:
      // Only a FRESH node that toCnf has encoded has a literal to ask the solver about; otherwise
      // it is unknown.
      value = node->visited ? solver.value(node->literal) : 1;
      break;
    case Formula_nodet::CONST_TRUE:
      value = 2;
      break;
    case Formula_nodet::CONST_FALSE:
      value = 0;
      break;
    case Formula_nodet::NOT:
      value = 2 - valueOf(node->left);
      break;
    case Formula_nodet::AND:
      value = 2;
      for (const Formula_nodet *child : node->children) {
        const int operand = valueOf(child);
        // False dominates, then unknown: T & unknown is 1 and unknown & F is 0; an empty AND is
        // true.
        value = (value == 0 || operand == 0) ? 0 : (value == 2 && operand == 2) ? 2 : 1;
      }
      break;
    case Formula_nodet::OR:
      value = 0;
      for (const Formula_nodet *child : node->children) {
        const int operand = valueOf(child);
        // True dominates, then unknown; an empty OR is false.
        value = (value == 2 || operand == 2) ? 2 : (value == 1 || operand == 1) ? 1 : 0;
      }
      break;
    case Formula_nodet::EQ:
      // Compares the three-valued results directly: two unknown sides give true, and unknown
      // against true gives false.
      value = valueOf(node->left) == valueOf(node->right) ? 2 : 0;
      break;
    case Formula_nodet::NEQ:
      value = valueOf(node->left) == valueOf(node->right) ? 0 : 2;
      break;
    default:
      break;
    }
    memo[node] = value;
  }
  return memo[root];
}

} // namespace

int Formula_nodet::evaluate(const SatSolver &solver, ValueMemo &memo) const {
  // No bindings, so every VAR is unknown.
  return evaluateNode(this, solver, nullptr, memo);
}

int Formula_nodet::evaluateWithValues(const SatSolver &solver, const std::vector<Formula_nodet *> &values,
                                      ValueMemo &memo) const {
  // A VAR with index i takes the value of the formula values[i].
  return evaluateNode(this, solver, &values, memo);
}

} // namespace Sat
