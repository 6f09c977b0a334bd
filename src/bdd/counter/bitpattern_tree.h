#ifndef VORN_BDD_COUNTER_BITPATTERN_TREE_H
#define VORN_BDD_COUNTER_BITPATTERN_TREE_H

// A binary trie over fixed-width bit-set keys, each key carrying a value list.
// Besides exact lookup and ascending enumeration it answers the questions of a
// covering check: which stored keys are supersets of a query, which are
// subsets, and which are either, each as a first match and as the next match
// after a given key. Every inner node keeps the OR and the AND of the keys
// below it; all searches prune whole subtrees with these two sets.
//
// All keys of one trie, and every query, have the same bit count (callers'
// duty; not checked). Keys are ordered as binary numbers, highest bit first.

#include "support/StandardOutput.h"

#include <boost/dynamic_bitset.hpp>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bitpattern_tree {

using Key = boost::dynamic_bitset<>;

// Block-wise key relations; a key of bit count 0 is never less than anything.
// Inline: the covering checks ask them for every candidate.
inline bool isSubsetOf(const Key &a, const Key &b) { return a.is_subset_of(b); }
inline bool isLess(const Key &a, const Key &b) { return a.size() != 0 && b.size() != 0 && a < b; }
// One '1' or '0' per bit, from the highest bit down to bit 0.
std::string keyText(const Key &key);

// Not found: both pointers null.
template <class V> struct SearchResult {
  const Key *key = nullptr;
  V *values = nullptr;
};

// relation: 1 the stored key is a subset of the query, 2 a superset, 3 both
// (equal keys); all zero: not found.
template <class V> struct RelationResult {
  const Key *key = nullptr;
  V *values = nullptr;
  int relation = 0;
};

template <class V> class SuperSetSearch {
public:
  virtual ~SuperSetSearch() = default;
  virtual SearchResult<V> firstSuperSet(const Key &query) const = 0;
  virtual SearchResult<V> nextSuperSet(const Key &query, const Key &after) const = 0;
};

template <class V> class SubSetSearch {
public:
  virtual ~SubSetSearch() = default;
  virtual SearchResult<V> firstSubSet(const Key &query) const = 0;
  virtual SearchResult<V> nextSubSet(const Key &query, const Key &after) const = 0;
};

// mode 1: supersets only; 2: subsets only; any other value: both.
template <class V> class SubOrSuperSetSearch {
public:
  virtual RelationResult<V> firstSubOrSuperSet(const Key &query, int mode) const = 0;
  virtual RelationResult<V> nextSubOrSuperSet(const Key &query, const Key &after, int mode) const = 0;

protected:
  ~SubOrSuperSetSearch() = default;
};

template <class V> class SetSearch {
public:
  virtual ~SetSearch() = default;
  virtual SearchResult<V> find(const Key &key) const = 0;
  virtual SearchResult<V> first() const = 0;
  virtual SearchResult<V> next(const Key &after) const = 0;
};

// Called for every stored key related to a query, in ascending key order,
// with the relation as in RelationResult; answering true ends the walk. The
// visitor may change the value lists but not the trie.
template <class V> class RelatedLeafVisitor {
public:
  virtual bool visit(const Key &key, V &values, int relation) = 0;

protected:
  ~RelatedLeafVisitor() = default;
};

namespace tree {

template <class V>
class Node : public SuperSetSearch<V>, public SubSetSearch<V>, public SubOrSuperSetSearch<V>, public SetSearch<V> {
public:
  // Answer of insertValues: the new subtree root (null when the key was
  // already stored) and the list stored under the key.
  using InsertResult = std::pair<Node *, V *>;

  // The new root of this subtree, or null when the key is already stored. A
  // new leaf takes the key's contents over (the caller's key is left empty)
  // and a copy of the values. `bit` is the highest bit index that may differ.
  virtual Node *insert(Key &key, const V &values, unsigned bit) = 0;
  virtual InsertResult insertValues(Key &key, const V &values, unsigned bit) = 0;
  // The new root of this subtree (the empty node when it became empty), or
  // null when the key is not stored. The removed leaf is deleted.
  virtual Node *remove(const Key &key) = 0;
  virtual const Key *keyUnion() const = 0;
  virtual const Key *keyIntersection() const = 0;
  virtual std::ostream &print(std::ostream &out, const std::string &indent) const = 0;
  // The sub-or-superset enumeration of firstSubOrSuperSet and
  // nextSubOrSuperSet in one pruned walk; true when the visitor ended it.
  virtual bool walkSubOrSuperSets(const Key &query, int mode, RelatedLeafVisitor<V> &visitor) const = 0;
};

// The one empty trie, shared by all tries of one value type; never deleted by a node.
template <class V> class EmptyNode final : public Node<V> {
public:
  static EmptyNode *const instance;

private:
  static EmptyNode storage;

public:
  SearchResult<V> firstSuperSet(const Key &) const override { return {}; }
  SearchResult<V> nextSuperSet(const Key &, const Key &) const override { return {}; }
  SearchResult<V> firstSubSet(const Key &) const override { return {}; }
  SearchResult<V> nextSubSet(const Key &, const Key &) const override { return {}; }
  RelationResult<V> firstSubOrSuperSet(const Key &, int) const override { return {}; }
  RelationResult<V> nextSubOrSuperSet(const Key &, const Key &, int) const override { return {}; }
  SearchResult<V> find(const Key &) const override { return {}; }
  SearchResult<V> first() const override { return {}; }
  SearchResult<V> next(const Key &) const override { return {}; }
  Node<V> *insert(Key &key, const V &values, unsigned bit) override;
  typename Node<V>::InsertResult insertValues(Key &key, const V &values, unsigned bit) override;
  Node<V> *remove(const Key &) override { return nullptr; }
  const Key *keyUnion() const override { return nullptr; }
  const Key *keyIntersection() const override { return nullptr; }
  std::ostream &print(std::ostream &out, const std::string &indent) const override {
    return out << indent << "[EMPTY_NODE@" << static_cast<const void *>(this) << "]";
  }
  bool walkSubOrSuperSets(const Key &, int, RelatedLeafVisitor<V> &) const override { return false; }
};

template <class V> EmptyNode<V> EmptyNode<V>::storage;
template <class V> EmptyNode<V> *const EmptyNode<V>::instance = &EmptyNode<V>::storage;

template <class V> class LeafNode final : public Node<V> {
public:
  LeafNode(Key &&key, const V &values) : key(std::move(key)), values(values) {}

  SearchResult<V> firstSuperSet(const Key &query) const override {
    return isSubsetOf(query, key) ? self() : SearchResult<V>();
  }
  SearchResult<V> nextSuperSet(const Key &query, const Key &after) const override {
    return isSubsetOf(query, key) && isLess(after, key) ? self() : SearchResult<V>();
  }
  SearchResult<V> firstSubSet(const Key &query) const override {
    return isSubsetOf(key, query) ? self() : SearchResult<V>();
  }
  SearchResult<V> nextSubSet(const Key &query, const Key &after) const override {
    return isSubsetOf(key, query) && isLess(after, key) ? self() : SearchResult<V>();
  }
  RelationResult<V> firstSubOrSuperSet(const Key &query, int) const override { return related(query); }
  RelationResult<V> nextSubOrSuperSet(const Key &query, const Key &after, int) const override {
    return isLess(after, key) ? related(query) : RelationResult<V>();
  }
  SearchResult<V> find(const Key &k) const override { return key == k ? self() : SearchResult<V>(); }
  SearchResult<V> first() const override { return self(); }
  SearchResult<V> next(const Key &after) const override { return isLess(after, key) ? self() : SearchResult<V>(); }
  Node<V> *insert(Key &k, const V &v, unsigned bit) override { return insertValues(k, v, bit).first; }
  typename Node<V>::InsertResult insertValues(Key &k, const V &v, unsigned bit) override;
  Node<V> *remove(const Key &k) override {
    if (!(key == k))
      return nullptr;
    delete this;
    return EmptyNode<V>::instance;
  }
  const Key *keyUnion() const override { return &key; }
  const Key *keyIntersection() const override { return &key; }
  std::ostream &print(std::ostream &out, const std::string &indent) const override {
    return out << indent << "[LEAF_NODE@" << static_cast<const void *>(this) << "] (" << keyText(key) << ")";
  }
  bool walkSubOrSuperSets(const Key &query, int, RelatedLeafVisitor<V> &visitor) const override {
    RelationResult<V> found = related(query);
    return found.relation != 0 && visitor.visit(key, *found.values, found.relation);
  }

  Key key;
  V values;

private:
  SearchResult<V> self() const { return {&key, const_cast<V *>(&values)}; }
  RelationResult<V> related(const Key &query) const {
    int relation = (isSubsetOf(key, query) ? 1 : 0) | (isSubsetOf(query, key) ? 2 : 0);
    if (relation == 0)
      return {};
    return {&key, const_cast<V *>(&values), relation};
  }
};

// Keys below agree on every bit above splitBit; left holds the keys with
// splitBit clear, right those with it set, so left-before-right walks meet the
// leaves in ascending key order.
template <class V> class InterNode final : public Node<V> {
public:
  InterNode(unsigned splitBit, Node<V> *left, Node<V> *right, Key keyUnionBits, Key keyIntersectionBits)
      : splitBit(splitBit), left(left), right(right), keyUnionBits(std::move(keyUnionBits)),
        keyIntersectionBits(std::move(keyIntersectionBits)) {}
  ~InterNode() override {
    deleteChild(left);
    deleteChild(right);
  }
  InterNode(const InterNode &) = delete;
  InterNode &operator=(const InterNode &) = delete;

  SearchResult<V> firstSuperSet(const Key &query) const override {
    if (!isSubsetOf(query, keyUnionBits))
      return {};
    return either(left->firstSuperSet(query), [&] { return right->firstSuperSet(query); });
  }
  SearchResult<V> nextSuperSet(const Key &query, const Key &after) const override {
    if (!isSubsetOf(query, keyUnionBits) || !isLess(after, keyUnionBits))
      return {};
    return either(left->nextSuperSet(query, after), [&] { return right->nextSuperSet(query, after); });
  }
  SearchResult<V> firstSubSet(const Key &query) const override {
    if (!isSubsetOf(keyIntersectionBits, query))
      return {};
    return either(left->firstSubSet(query), [&] { return right->firstSubSet(query); });
  }
  SearchResult<V> nextSubSet(const Key &query, const Key &after) const override {
    if (!isSubsetOf(keyIntersectionBits, query) || !isLess(after, keyUnionBits))
      return {};
    return either(left->nextSubSet(query, after), [&] { return right->nextSubSet(query, after); });
  }
  RelationResult<V> firstSubOrSuperSet(const Key &query, int mode) const override {
    int childMode = childModeFor(query, mode);
    if (childMode < 0)
      return {};
    return either(left->firstSubOrSuperSet(query, childMode),
                  [&] { return right->firstSubOrSuperSet(query, childMode); });
  }
  RelationResult<V> nextSubOrSuperSet(const Key &query, const Key &after, int mode) const override {
    if (!isLess(after, keyUnionBits))
      return {};
    int childMode = childModeFor(query, mode);
    if (childMode < 0)
      return {};
    return either(left->nextSubOrSuperSet(query, after, childMode),
                  [&] { return right->nextSubOrSuperSet(query, after, childMode); });
  }
  SearchResult<V> find(const Key &k) const override {
    if (!isSubsetOf(k, keyUnionBits) || !isSubsetOf(keyIntersectionBits, k))
      return {};
    return either(left->find(k), [&] { return right->find(k); });
  }
  SearchResult<V> first() const override { return left->first(); }
  SearchResult<V> next(const Key &after) const override {
    return either(left->next(after), [&] { return right->next(after); });
  }

  Node<V> *insert(Key &k, const V &v, unsigned bit) override { return insertValues(k, v, bit).first; }
  typename Node<V>::InsertResult insertValues(Key &k, const V &v, unsigned bit) override {
    for (unsigned b = bit; b > splitBit; --b) {
      if (k[b] == keyUnionBits[b])
        continue;
      Key unionBits = keyUnionBits | k;
      Key intersectionBits = keyIntersectionBits & k;
      bool leafRight = k[b];
      auto *leaf = new LeafNode<V>(std::move(k), v);
      Node<V> *l = leafRight ? static_cast<Node<V> *>(this) : leaf;
      Node<V> *r = leafRight ? static_cast<Node<V> *>(leaf) : this;
      return {new InterNode(b, l, r, std::move(unionBits), std::move(intersectionBits)), &leaf->values};
    }
    Node<V> *&child = k[splitBit] ? right : left;
    auto below = child->insertValues(k, v, splitBit - 1);
    if (!below.first)
      return {nullptr, below.second};
    child = below.first;
    keyUnionBits |= *child->keyUnion();
    keyIntersectionBits &= *child->keyIntersection();
    return {this, below.second};
  }
  Node<V> *remove(const Key &k) override {
    if (!isSubsetOf(k, keyUnionBits) || !isSubsetOf(keyIntersectionBits, k))
      return nullptr;
    if (Node<V> *result = removeFrom(left, right, k))
      return result;
    return removeFrom(right, left, k);
  }
  const Key *keyUnion() const override { return &keyUnionBits; }
  const Key *keyIntersection() const override { return &keyIntersectionBits; }
  std::ostream &print(std::ostream &out, const std::string &indent) const override {
    std::string sub = indent + " ";
    out << indent << "[INTER_NODE@" << static_cast<const void *>(this) << "]"
        << " (bit=" << splitBit << ")" << endLine;
    out << sub << "union=" << keyText(keyUnionBits) << endLine;
    out << sub << "inter=" << keyText(keyIntersectionBits) << endLine;
    out << sub << "left=\n";
    printChild(out, left, sub + " ");
    out << endLine;
    out << sub << "right=\n";
    return printChild(out, right, sub + " ");
  }
  bool walkSubOrSuperSets(const Key &query, int mode, RelatedLeafVisitor<V> &visitor) const override {
    int childMode = childModeFor(query, mode);
    if (childMode < 0)
      return false;
    return left->walkSubOrSuperSets(query, childMode, visitor) || right->walkSubOrSuperSets(query, childMode, visitor);
  }

  unsigned splitBit;
  Node<V> *left;
  Node<V> *right;
  Key keyUnionBits;
  Key keyIntersectionBits;

private:
  static void deleteChild(Node<V> *child) {
    if (child != EmptyNode<V>::instance)
      delete child;
  }
  static std::ostream &printChild(std::ostream &out, const Node<V> *child, const std::string &indent) {
    if (!child)
      return out << indent << "<NULL>";
    return child->print(out, indent);
  }
  template <class R, class F> static R either(R found, F other) {
    if (found.key)
      return found;
    return other();
  }
  // The mode to search both children with, or -1 to prune.
  int childModeFor(const Key &query, int mode) const {
    if (mode == 1)
      return isSubsetOf(query, keyUnionBits) ? 1 : -1;
    if (isSubsetOf(keyIntersectionBits, query))
      return mode;
    if (mode == 2)
      return -1;
    return isSubsetOf(query, keyUnionBits) ? 1 : -1;
  }
  // Removes k below `child`; when `child` empties, this node gives way to `sibling`.
  Node<V> *removeFrom(Node<V> *&child, Node<V> *&sibling, const Key &k) {
    Node<V> *result = child->remove(k);
    if (!result)
      return nullptr;
    if (result == EmptyNode<V>::instance) {
      Node<V> *survivor = sibling;
      left = right = EmptyNode<V>::instance;
      delete this;
      return survivor;
    }
    child = result;
    keyUnionBits = *left->keyUnion() | *right->keyUnion();
    keyIntersectionBits = *left->keyIntersection() & *right->keyIntersection();
    return this;
  }
};

template <class V> Node<V> *EmptyNode<V>::insert(Key &key, const V &values, unsigned bit) {
  return insertValues(key, values, bit).first;
}

template <class V> typename Node<V>::InsertResult EmptyNode<V>::insertValues(Key &key, const V &values, unsigned) {
  auto *leaf = new LeafNode<V>(std::move(key), values);
  return {leaf, &leaf->values};
}

template <class V> typename Node<V>::InsertResult LeafNode<V>::insertValues(Key &k, const V &v, unsigned bit) {
  if (key == k)
    return {nullptr, &values};
  unsigned b = bit < key.size() ? bit : static_cast<unsigned>(key.size() - 1);
  while (b > 0 && k[b] == key[b])
    --b;
  bool newRight = k[b];
  Key unionBits = key | k;
  Key intersectionBits = key & k;
  auto *leaf = new LeafNode<V>(std::move(k), v);
  Node<V> *l = newRight ? static_cast<Node<V> *>(this) : leaf;
  Node<V> *r = newRight ? static_cast<Node<V> *>(leaf) : this;
  return {new InterNode<V>(b, l, r, std::move(unionBits), std::move(intersectionBits)), &leaf->values};
}

} // namespace tree

// The container: forwards every search to its root and owns it. Callers of
// the changing operations replace `root` by any non-null answer (see
// replaceRoot).
template <class V>
class TreeSearch : public SuperSetSearch<V>,
                   public SubSetSearch<V>,
                   public SubOrSuperSetSearch<V>,
                   public SetSearch<V> {
public:
  explicit TreeSearch(tree::Node<V> *root = tree::EmptyNode<V>::instance) : root(root) {
    forEachLeaf([this](const Key &, V &) { ++leafCount; });
  }
  ~TreeSearch() override { release(); }
  TreeSearch(const TreeSearch &) = delete;
  TreeSearch &operator=(const TreeSearch &) = delete;

  SearchResult<V> firstSuperSet(const Key &q) const override { return root->firstSuperSet(q); }
  SearchResult<V> nextSuperSet(const Key &q, const Key &a) const override { return root->nextSuperSet(q, a); }
  SearchResult<V> firstSubSet(const Key &q) const override { return root->firstSubSet(q); }
  SearchResult<V> nextSubSet(const Key &q, const Key &a) const override { return root->nextSubSet(q, a); }
  RelationResult<V> firstSubOrSuperSet(const Key &q, int mode) const override {
    return root->firstSubOrSuperSet(q, mode);
  }
  RelationResult<V> nextSubOrSuperSet(const Key &q, const Key &a, int mode) const override {
    return root->nextSubOrSuperSet(q, a, mode);
  }
  SearchResult<V> find(const Key &k) const override { return root->find(k); }
  SearchResult<V> first() const override { return root->first(); }
  SearchResult<V> next(const Key &a) const override { return root->next(a); }
  // Every stored key that is a subset or superset of the query (mode as in
  // firstSubOrSuperSet), in ascending order, until the visitor answers true;
  // restarting a search from the root for each match would walk the upper
  // trie again and again. True when the visitor ended the walk.
  bool walkSubOrSuperSets(const Key &q, int mode, RelatedLeafVisitor<V> &visitor) const {
    return root->walkSubOrSuperSets(q, mode, visitor);
  }

  // The list stored under `key`, created (with a copy of `values`) when the key
  // is new; a new key's contents are taken over.
  V *insertValues(Key &key, const V &values) {
    unsigned bit = key.size() ? static_cast<unsigned>(key.size() - 1) : 0;
    auto result = root->insertValues(key, values, bit);
    if (result.first)
      ++leafCount;
    replaceRoot(result.first);
    return result.second;
  }
  // True when the key was stored.
  bool remove(const Key &key) {
    tree::Node<V> *result = root->remove(key);
    if (result)
      --leafCount;
    replaceRoot(result);
    return result != nullptr;
  }
  // Number of distinct keys, kept as a count: the engine asks every step.
  unsigned size() const { return leafCount; }
  bool empty() const { return root == tree::EmptyNode<V>::instance; }
  // Exchanges the contents of two tries in constant time.
  void swap(TreeSearch &other) {
    std::swap(root, other.root);
    std::swap(leafCount, other.leafCount);
  }
  std::ostream &printNodes(std::ostream &out) const { return root->print(out, ""); }
  // Calls visit(key, values) for every leaf in ascending key order, in one
  // walk (enumerating through `next` is quadratic in the number of keys).
  template <class F> void forEachLeaf(F visit) const;

  tree::Node<V> *root;

private:
  unsigned leafCount = 0;

  void replaceRoot(tree::Node<V> *result) {
    if (result)
      root = result;
  }
  void release() {
    if (root && root != tree::EmptyNode<V>::instance)
      delete root;
    root = tree::EmptyNode<V>::instance;
  }
};

template <class V> template <class F> void TreeSearch<V>::forEachLeaf(F visit) const {
  std::vector<const tree::Node<V> *> stack{root};
  while (!stack.empty()) {
    const tree::Node<V> *node = stack.back();
    stack.pop_back();
    if (auto *inner = dynamic_cast<const tree::InterNode<V> *>(node)) {
      stack.push_back(inner->right);
      stack.push_back(inner->left);
    } else if (auto *leaf = dynamic_cast<const tree::LeafNode<V> *>(node)) {
      visit(leaf->key, const_cast<V &>(leaf->values));
    }
  }
}

} // namespace bitpattern_tree

#endif
