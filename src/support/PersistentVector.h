#ifndef VORN_SUPPORT_PERSISTENTVECTOR_H
#define VORN_SUPPORT_PERSISTENTVECTOR_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

// A vector of small trivially copyable values (pointers) whose copies share
// their contents: a copy costs one reference, and a write copies only the
// nodes on its path that another copy still holds. The elements sit in a tree
// of 32-wide nodes, so a read or a write touches log32(size) nodes; a vector
// of fewer than 32 elements is one leaf of about its own size. Symbolic
// states that differ from their predecessor in one variable thus cost a few
// hundred bytes instead of one word per program variable.
//
// Not thread-safe: the reference counts are plain integers, and copies that
// share nodes must stay on one thread.
template <class T> class PersistentVector {
public:
  typedef T value_type;
  typedef size_t size_type;

  class const_iterator {
  public:
    typedef std::random_access_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const T *pointer;
    typedef T reference;

    const_iterator() = default;
    const_iterator(const PersistentVector *owner, size_t index) : owner(owner), index(index) {}
    T operator*() const { return (*owner)[index]; }
    T operator[](difference_type offset) const { return (*owner)[index + offset]; }
    const_iterator &operator++() {
      ++index;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++index;
      return old;
    }
    const_iterator &operator--() {
      --index;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --index;
      return old;
    }
    const_iterator &operator+=(difference_type offset) {
      index += offset;
      return *this;
    }
    const_iterator &operator-=(difference_type offset) {
      index -= offset;
      return *this;
    }
    const_iterator operator+(difference_type offset) const { return const_iterator(owner, index + offset); }
    const_iterator operator-(difference_type offset) const { return const_iterator(owner, index - offset); }
    difference_type operator-(const const_iterator &other) const {
      return static_cast<difference_type>(index) - static_cast<difference_type>(other.index);
    }
    bool operator==(const const_iterator &other) const { return index == other.index; }
    bool operator!=(const const_iterator &other) const { return index != other.index; }
    bool operator<(const const_iterator &other) const { return index < other.index; }
    bool operator>(const const_iterator &other) const { return index > other.index; }
    bool operator<=(const const_iterator &other) const { return index <= other.index; }
    bool operator>=(const const_iterator &other) const { return index >= other.index; }

  private:
    const PersistentVector *owner = nullptr;
    size_t index = 0;
  };
  typedef const_iterator iterator;

  PersistentVector() = default;
  PersistentVector(size_t count, T value) {
    for (size_t i = 0; i < count; ++i)
      push_back(value);
  }
  template <class Iterator, class = typename std::iterator_traits<Iterator>::iterator_category>
  PersistentVector(Iterator first, Iterator last) {
    for (; first != last; ++first)
      push_back(*first);
  }
  explicit PersistentVector(const std::vector<T> &values) : PersistentVector(values.begin(), values.end()) {}
  PersistentVector(const PersistentVector &other) : root(other.root), shift(other.shift), count(other.count) {
    if (root)
      ++root->references;
  }
  PersistentVector(PersistentVector &&other) noexcept : root(other.root), shift(other.shift), count(other.count) {
    other.root = nullptr;
    other.shift = 0;
    other.count = 0;
  }
  PersistentVector &operator=(const PersistentVector &other) {
    if (this == &other)
      return *this;
    if (other.root)
      ++other.root->references;
    release(root, shift);
    root = other.root;
    shift = other.shift;
    count = other.count;
    return *this;
  }
  PersistentVector &operator=(PersistentVector &&other) noexcept {
    if (this != &other) {
      release(root, shift);
      root = other.root;
      shift = other.shift;
      count = other.count;
      other.root = nullptr;
      other.shift = 0;
      other.count = 0;
    }
    return *this;
  }
  ~PersistentVector() { release(root, shift); }

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void reserve(size_t) {}

  T operator[](size_t index) const {
    assert(index < count && "index past the end of a persistent vector");
    const Node *node = root;
    for (unsigned level = shift; level > 0; level -= bits)
      node = static_cast<const Branch *>(node)->children[(index >> level) & mask];
    return static_cast<const Leaf *>(node)->values()[index & mask];
  }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[count - 1]; }

  // Writes one element, copying the shared nodes on its path.
  void set(size_t index, T value) {
    assert(index < count && "index past the end of a persistent vector");
    *writableSlot(index) = value;
  }

  void push_back(T value) {
    if (!root) {
      root = newLeaf(4);
    } else if (shift == 0 && count == leaf(root)->capacity && count < width) {
      Leaf *grown = newLeaf(static_cast<uint32_t>(count * 2 < width ? count * 2 : width));
      std::copy(leaf(root)->values(), leaf(root)->values() + count, grown->values());
      release(root, 0);
      root = grown;
    } else if (count == (size_t(width) << shift)) {
      Branch *grown = new Branch();
      grown->children[0] = root;
      root = grown;
      shift += bits;
    }
    ++count;
    *writableSlot(count - 1) = value;
  }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, count); }

  std::vector<T> toVector() const {
    std::vector<T> values;
    values.reserve(count);
    forEach([&values](T value) { values.push_back(value); });
    return values;
  }

  // Calls `visit` on every element in order, a leaf at a time.
  template <class Visit> void forEach(Visit &&visit) const {
    if (root)
      forEachIn(root, shift, count, visit);
  }

  // Whether both vectors hold the same nodes (then their elements are equal).
  bool sharesWith(const PersistentVector &other) const { return root == other.root && count == other.count; }

private:
  static constexpr unsigned bits = 5;
  static constexpr unsigned width = 1u << bits;
  static constexpr size_t mask = width - 1;

  struct Node {
    uint32_t references = 1;
  };
  // A leaf's values follow it in one block; only a lone root leaf holds
  // fewer than `width`.
  struct Leaf : Node {
    uint32_t capacity = width;
    T *values() { return reinterpret_cast<T *>(this + 1); }
    const T *values() const { return reinterpret_cast<const T *>(this + 1); }
  };
  static_assert(sizeof(Leaf) % alignof(T) == 0, "leaf values follow the header");

  static Leaf *leaf(Node *node) { return static_cast<Leaf *>(node); }
  static Leaf *newLeaf(uint32_t capacity) {
    Leaf *made = new (::operator new(sizeof(Leaf) + capacity * sizeof(T))) Leaf();
    made->capacity = capacity;
    std::fill(made->values(), made->values() + capacity, T());
    return made;
  }
  static void deleteLeaf(Leaf *node) {
    node->~Leaf();
    ::operator delete(node);
  }
  struct Branch : Node {
    Node *children[width] = {};
  };

  // Kept out of line: inlined into a caller that holds two vectors, it lets
  // the compiler's use-after-free check see a release of shared nodes as
  // their deletion.
  __attribute__((noinline)) static void release(Node *node, unsigned level) {
    if (!node)
      return;
    if (node->references > 1) {
      --node->references;
      return;
    }
    if (level == 0) {
      deleteLeaf(leaf(node));
      return;
    }
    // Children first, then the branch: a child is released once per branch
    // that holds it.
    Branch *branch = static_cast<Branch *>(node);
    Node *children[width];
    std::copy(branch->children, branch->children + width, children);
    delete branch;
    for (Node *child : children)
      release(child, level - bits);
  }

  // `node` itself when no other vector holds it, else a copy that takes over
  // this vector's reference.
  static Node *unshared(Node *node, unsigned level) {
    if (node->references == 1)
      return node;
    --node->references;
    if (level == 0) {
      Leaf *copy = newLeaf(leaf(node)->capacity);
      std::copy(leaf(node)->values(), leaf(node)->values() + copy->capacity, copy->values());
      return copy;
    }
    Branch *copy = new Branch(*static_cast<Branch *>(node));
    copy->references = 1;
    for (Node *child : copy->children)
      if (child)
        ++child->references;
    return copy;
  }

  T *writableSlot(size_t index) {
    Node **slot = &root;
    for (unsigned level = shift;; level -= bits) {
      if (!*slot)
        *slot = level == 0 ? static_cast<Node *>(newLeaf(width)) : static_cast<Node *>(new Branch());
      else
        *slot = unshared(*slot, level);
      if (level == 0)
        break;
      slot = &static_cast<Branch *>(*slot)->children[(index >> level) & mask];
    }
    return &leaf(*slot)->values()[index & mask];
  }

  template <class Visit> static void forEachIn(const Node *node, unsigned level, size_t left, Visit &visit) {
    if (level == 0) {
      const T *values = static_cast<const Leaf *>(node)->values();
      for (size_t i = 0; i < left && i < width; ++i)
        visit(values[i]);
      return;
    }
    const Branch *branch = static_cast<const Branch *>(node);
    const size_t span = size_t(1) << level;
    for (size_t i = 0; i < width && left > 0; ++i) {
      const size_t here = left < span ? left : span;
      forEachIn(branch->children[i], level - bits, here, visit);
      left -= here;
    }
  }

  Node *root = nullptr;
  // Bits of the index consumed above the leaves: 0 for a single leaf.
  unsigned shift = 0;
  size_t count = 0;
};

#endif
