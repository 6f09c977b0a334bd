// Formula construction with local constant folding only: no hash-consing, so
// every construction that does not fold makes a new node. Callers rely on the
// exact folding rules (for instance a comparison that folds to a constant is
// answered without a solver).
#include "sat/FormulaFactory.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace Sat {

namespace {
// One counter for every factory in the process, so serials grow in creation order across factories
// and no made node keeps the default serial 0.
uint64_t nextSerial = 1;

// The largest chunks fill a huge page of 2 MB: a factory that grows to
// millions of nodes then takes one page fault per 32768 nodes of 64 bytes
// where the kernel grants huge pages on request, not one per 64 nodes.
constexpr size_t hugePageBytes = size_t(2) << 20;
// 2 MB / 64 = 32768 nodes: chunk capacities stop growing here, and only chunks of exactly this
// capacity come from aligned_alloc.
constexpr size_t largestChunk = hugePageBytes / 64;

// The capacity test here and the one in ChunkRelease must agree, since a chunk from new[] must go
// back through delete[] and an aligned block through destroy_n and free.
Formula_nodet *allocateChunk(size_t capacity) {
  if (capacity < largestChunk)
    return new Formula_nodet[capacity];
  // aligned_alloc wants a size that is a multiple of the alignment, so bytes is rounded up to
  // whole huge pages: with 80-byte nodes, 32768 nodes take 2.5 MB and the block is 4 MB.
  const size_t bytes = (capacity * sizeof(Formula_nodet) + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
  void *block = std::aligned_alloc(hugePageBytes, bytes);
  if (!block)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Advice only: without huge pages the chunk is an ordinary block.
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  Formula_nodet *nodes = static_cast<Formula_nodet *>(block);
  // The raw block holds no objects yet; every slot is default-constructed here, as new[] does on
  // the other path, so newNode can hand out a slot by setting only kind and serial.
  std::uninitialized_default_construct_n(nodes, capacity);
  return nodes;
}
} // namespace

void FormulaFactory::ChunkRelease::operator()(Formula_nodet *nodes) const {
  if (capacity < largestChunk) {
    delete[] nodes;
    return;
  }
  std::destroy_n(nodes, capacity);
  std::free(nodes);
}

// The constants are members, not chunk nodes, so count and nodes() leave them out.
FormulaFactory::FormulaFactory() {
  falseNode.kind = Formula_nodet::CONST_FALSE;
  falseNode.serial = nextSerial++;
  trueNode.kind = Formula_nodet::CONST_TRUE;
  trueNode.serial = nextSerial++;
}

Formula_nodet *FormulaFactory::newNode(int32_t kind) {
  // A chunk is added only when the last one is full; moving a Chunk moves only its pointer, so
  // node addresses stay valid for the factory's life.
  if (chunks.empty() || chunks.back().used == chunks.back().capacity) {
    // Capacities run 8, 16, 32 and so on, doubling until the thirteenth chunk reaches 32768 (8 *
    // 2^12), and stay there.
    const size_t capacity = chunks.empty() ? 8 : std::min<size_t>(2 * chunks.back().capacity, largestChunk);
    chunks.push_back(
        {std::unique_ptr<Formula_nodet[], ChunkRelease>(allocateChunk(capacity), ChunkRelease{capacity}), capacity, 0});
  }
  // Slots are never reused, so the node still holds its default fields; the callers fill in index,
  // operands or children.
  Formula_nodet *node = &chunks.back().nodes[chunks.back().used++];
  ++count;
  node->kind = kind;
  node->serial = nextSerial++;
  return node;
}

Formula_nodet *FormulaFactory::newVariable() {
  Formula_nodet *node = newNode(Formula_nodet::FRESH);
  node->index = static_cast<uint32_t>(freshCount);
  ++freshCount;
  return node;
}

// No folding or sharing: two calls with one number make two leaves, though two VAR leaves with one
// number are one FormulaMap key.
Formula_nodet *FormulaFactory::mkVariable(Formula_nodet::Kind_t kind, uint32_t index) {
  assert((kind == Formula_nodet::VAR || kind == Formula_nodet::PRIMED_VAR) &&
         "mkVariable makes program-variable leaves only");
  Formula_nodet *node = newNode(kind);
  node->index = index;
  return node;
}

Formula_nodet *FormulaFactory::mkNot(Formula_nodet *a) {
  if (a->isTrue())
    return &falseNode;
  if (a->isFalse())
    return &trueNode;
  // Double negation cancels with no new node: mkNot(NOT x) returns x itself.
  if (a->kind == Formula_nodet::NOT)
    return a->left;
  Formula_nodet *node = newNode(Formula_nodet::NOT);
  node->left = a;
  return node;
}

Formula_nodet *FormulaFactory::mkAnd(Formula_nodet *a, Formula_nodet *b) {
  // The true checks come first, so mkAnd(true, false) returns b, the false node. AND operands are
  // never flattened, and repeated or complementary operands stay.
  if (a->isTrue())
    return b;
  if (b->isTrue())
    return a;
  if (a->isFalse())
    return a;
  if (b->isFalse())
    return b;
  Formula_nodet *node = newNode(Formula_nodet::AND);
  node->children = {a, b};
  return node;
}

Formula_nodet *FormulaFactory::mkOr(Formula_nodet *a, Formula_nodet *b) {
  if (a->isTrue())
    return a;
  if (b->isTrue())
    return b;
  if (a->isFalse())
    return b;
  if (b->isFalse())
    return a;
  Formula_nodet *node = newNode(Formula_nodet::OR);
  // Only one level is flattened: mkOr(OR(x, y), z) gives OR(x, y, z), and the reserve is the exact
  // final size, here 2 + 1.
  const bool flattenA = a->kind == Formula_nodet::OR;
  const bool flattenB = b->kind == Formula_nodet::OR;
  node->children.reserve((flattenA ? a->children.size() : 1) + (flattenB ? b->children.size() : 1));
  if (flattenA)
    node->children.insert(node->children.end(), a->children.begin(), a->children.end());
  else
    node->children.push_back(a);
  if (flattenB)
    node->children.insert(node->children.end(), b->children.begin(), b->children.end());
  else
    node->children.push_back(b);
  return node;
}

Formula_nodet *FormulaFactory::mkAndList(const std::vector<Formula_nodet *> &operands) {
  // Counted first: most lists fold to one operand or a constant and need no
  // list of their own.
  Formula_nodet *only = nullptr;
  size_t kept = 0;
  for (Formula_nodet *operand : operands) {
    if (operand->isFalse())
      return operand;
    // The postfix test records the first operand that is not true: for {T, x, T} kept ends at 1
    // and x is returned with no new node.
    if (!operand->isTrue() && kept++ == 0)
      only = operand;
  }
  if (kept == 0)
    return &trueNode;
  if (kept == 1)
    return only;
  Formula_nodet *node = newNode(Formula_nodet::AND);
  node->children.reserve(kept);
  for (Formula_nodet *operand : operands)
    if (!operand->isTrue())
      node->children.push_back(operand);
  return node;
}

Formula_nodet *FormulaFactory::mkOrList(const std::vector<Formula_nodet *> &operands) {
  std::vector<Formula_nodet *> remaining;
  remaining.reserve(operands.size());
  for (Formula_nodet *operand : operands) {
    if (operand->isTrue())
      return operand;
    if (!operand->isFalse())
      remaining.push_back(operand);
  }
  if (remaining.empty())
    return &falseNode;
  if (remaining.size() == 1)
    return remaining[0];
  // Only this pattern, in this order, folds: {x, NOT x} gives true, while {NOT x, x} or a longer
  // list still makes an OR node.
  if (remaining.size() == 2 && remaining[1]->kind == Formula_nodet::NOT && remaining[1]->left == remaining[0])
    return &trueNode;
  Formula_nodet *node = newNode(Formula_nodet::OR);
  node->children = std::move(remaining);
  return node;
}

Formula_nodet *FormulaFactory::mkEq(Formula_nodet *a, Formula_nodet *b) {
  if (a->isTrue())
    return b;
  if (b->isTrue())
    return a;
  if (a->isFalse())
    return mkNot(b);
  if (b->isFalse())
    return mkNot(a);
  // Identity is by address, so two separate nodes for one formula still make an EQ node; mkNeq
  // folds the same case to false.
  if (a == b)
    return &trueNode;
  Formula_nodet *node = newNode(Formula_nodet::EQ);
  node->left = a;
  node->right = b;
  return node;
}

Formula_nodet *FormulaFactory::mkNeq(Formula_nodet *a, Formula_nodet *b) {
  if (a->isTrue())
    return mkNot(b);
  if (b->isTrue())
    return mkNot(a);
  if (a->isFalse())
    return b;
  if (b->isFalse())
    return a;
  if (a == b)
    return &falseNode;
  Formula_nodet *node = newNode(Formula_nodet::NEQ);
  node->left = a;
  node->right = b;
  return node;
}

// Every call that does not fold spends one fresh variable c; the general result is a | (c & !b).
Formula_nodet *FormulaFactory::mkSchoose(Formula_nodet *a, Formula_nodet *b) {
  if (a->isTrue())
    return &trueNode;
  if (b->isTrue())
    return a;
  if (a->isFalse() && b->isFalse())
    return newVariable();
  if (a->isFalse()) {
    Formula_nodet *notB = mkNot(b);
    Formula_nodet *choice = newVariable();
    return mkAnd(choice, notB);
  }
  if (b->isFalse()) {
    Formula_nodet *choice = newVariable();
    return mkOr(choice, a);
  }
  // When b is NOT a, a | (c & a) equals a, so no fresh variable is spent.
  if (b->kind == Formula_nodet::NOT && b->left == a)
    return a;
  Formula_nodet *notB = mkNot(b);
  Formula_nodet *choice = newVariable();
  return mkOr(mkAnd(choice, notB), a);
}

Formula_nodet *FormulaFactory::mkIte(Formula_nodet *c, Formula_nodet *t, Formula_nodet *e) {
  if (c->isTrue())
    return t;
  if (c->isFalse())
    return e;
  if (t == e)
    return e;
  return mkMux(c, t, e);
}

Formula_nodet *FormulaFactory::mkMux(Formula_nodet *c, Formula_nodet *t, Formula_nodet *e) {
  if (c->isTrue())
    return t;
  if (c->isFalse())
    return e;
  Formula_nodet *thenPart = mkAnd(c, t);
  Formula_nodet *notC = mkNot(c);
  Formula_nodet *elsePart = mkAnd(notC, e);
  return mkOr(thenPart, elsePart);
}

Formula_nodet *FormulaFactory::mkImplies(Formula_nodet *a, Formula_nodet *b) { return mkOr(mkNot(a), b); }

Formula_nodet *FormulaFactory::substitute(Formula_nodet *formula, FormulaMap &map) {
  // Post-order walk with an explicit stack; `map` doubles as the memo.
  struct Frame {
    Formula_nodet *node;
    size_t next;
  };
  // A node absent from the map stands for itself. Through FormulaOrder, a VAR node finds the entry
  // of any VAR node with its number.
  auto image = [&map](Formula_nodet *node) -> Formula_nodet * {
    if (node->isConstant())
      return node;
    auto found = map.find(node);
    return found == map.end() ? node : found->second;
  };
  if (formula->isConstant() || formula->isLeaf() || map.count(formula))
    return image(formula);
  std::vector<Frame> stack{{formula, 0}};
  std::vector<Formula_nodet *> operands;
  while (!stack.empty()) {
    Frame &frame = stack.back();
    Formula_nodet *operand = frame.node->operand(frame.next);
    if (operand) {
      ++frame.next;
      // Leaves and mapped nodes are read through image when their parent is rebuilt; the memo also
      // makes a shared node be rebuilt only once.
      if (!operand->isLeaf() && !map.count(operand))
        stack.push_back({operand, 0});
      continue;
    }
    Formula_nodet *node = frame.node;
    stack.pop_back();
    Formula_nodet *rebuilt = nullptr;
    switch (node->kind) {
    case Formula_nodet::AND:
    case Formula_nodet::OR:
      operands.clear();
      for (Formula_nodet *child : node->children)
        operands.push_back(image(child));
      // Rebuilding goes through the folding constructors, so AND(x, y) with x mapped to false
      // becomes false; when no operand changes, a new node is still usually made.
      rebuilt = node->kind == Formula_nodet::AND ? mkAndList(operands) : mkOrList(operands);
      break;
    case Formula_nodet::NOT:
      rebuilt = mkNot(image(node->left));
      break;
    case Formula_nodet::EQ:
      rebuilt = mkEq(image(node->left), image(node->right));
      break;
    case Formula_nodet::NEQ:
      rebuilt = mkNeq(image(node->left), image(node->right));
      break;
    default:
      rebuilt = node;
      break;
    }
    map[node] = rebuilt;
  }
  return image(formula);
}

} // namespace Sat
