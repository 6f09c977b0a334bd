#ifndef VORN_BDD_BDD_H
#define VORN_BDD_BDD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace Bdd {

class Permutation;

// Handle of one BDD of the process-wide BDD kernel. Copies share the node
// (reference counted). A default-constructed handle is unset: it holds no
// function at all (not FALSE); test it with isNull before use. Handles that
// outlive their manager become inert and must not be used any more.
class BDD {
public:
  BDD() = default;
  BDD(const BDD &other);
  BDD(BDD &&other) noexcept;
  BDD &operator=(const BDD &other);
  BDD &operator=(BDD &&other) noexcept;
  ~BDD();

  bool isNull() const { return root < 0; }
  bool isOne() const { return root == 1; }
  bool isZero() const { return root == 0; }
  bool isConstant() const { return root == 0 || root == 1; }
  // Identity of the root node: two handles of one manager have equal ids
  // exactly when they denote the same function. -1 for an unset handle.
  int id() const { return root; }
  // The kernel generation that made the node: ids of different generations
  // name different functions.
  std::uint32_t generation() const { return kernel; }
  bool operator==(const BDD &other) const { return root == other.root; }
  bool operator!=(const BDD &other) const { return root != other.root; }

  BDD operator!() const;
  BDD operator~() const { return !*this; }
  BDD operator&(const BDD &other) const;
  BDD operator|(const BDD &other) const;
  BDD operator^(const BDD &other) const;
  BDD &operator&=(const BDD &other);
  BDD &operator|=(const BDD &other);
  BDD &operator^=(const BDD &other);
  BDD xnor(const BDD &other) const;
  // This AND NOT other, in one pass and without building the negation.
  BDD without(const BDD &other) const;
  BDD ite(const BDD &thenPart, const BDD &elsePart) const;

  // Existential and universal abstraction over the variables of a cube.
  BDD exist(const BDD &cube) const;
  BDD forall(const BDD &cube) const;
  // Relational product: exists cube . (this AND other), in one pass.
  BDD andExist(const BDD &other, const BDD &cube) const;
  // Simultaneous renaming: variable i becomes variable permutation[i].
  BDD permute(const Permutation &permutation) const;
  // Inclusion: this implies other.
  bool leq(const BDD &other) const;
  // Nodes of the graph, counting one terminal (the constant TRUE counts 1).
  int nodeCount() const;
  // The cube of the variables the function depends on.
  BDD support() const;

  // Decomposition of a non-constant BDD: top variable index, its else
  // (variable false) and then (variable true) cofactors.
  unsigned topVar() const;
  BDD low() const;
  BDD high() const;

private:
  friend class Manager;
  BDD(int root, std::uint32_t kernel);
  static BDD wrap(int root);

  int root = -1;
  std::uint32_t kernel = 0; // generation of the kernel that made the node
};

// Order and hash by root identity, for containers keyed by BDD (the key
// handle keeps its node, so the identity stays valid while it is stored).
struct IdLess {
  bool operator()(const BDD &a, const BDD &b) const { return a.id() < b.id(); }
};
struct IdHash {
  std::size_t operator()(const BDD &f) const { return static_cast<std::size_t>(f.id()); }
};

// A renaming array: entry i is the index that variable i becomes. Indices
// beyond the array stay unchanged. The kernel's own pair for the array is
// made on first use and kept, so a reused permutation costs nothing extra.
class Permutation {
public:
  Permutation() = default;
  explicit Permutation(std::vector<unsigned> entries);
  // The identity over variables 0 .. size-1.
  static Permutation identity(unsigned size);
  Permutation(const Permutation &other);
  Permutation(Permutation &&other) noexcept;
  Permutation &operator=(const Permutation &other);
  Permutation &operator=(Permutation &&other) noexcept;
  ~Permutation();

  unsigned size() const { return static_cast<unsigned>(map.size()); }
  unsigned operator[](unsigned index) const { return map[index]; }
  void set(unsigned index, unsigned target);
  const std::vector<unsigned> &entries() const { return map; }

private:
  friend class BDD;
  void *kernelPair() const;
  void releasePair();

  std::vector<unsigned> map;
  mutable void *pair = nullptr;
  mutable std::uint32_t kernel = 0;
};

// One cube of a BDD: per manager variable 0 (false on the path), 1 (true) or
// 2 (not tested on the path).
typedef std::vector<std::uint8_t> Cube;

// One inner node of a BDD as Manager::nodes lists it: its variable index and
// its two children, each the position of an earlier entry of the list or
// one of the two constants below.
struct NodeEntry {
  static const int FALSE_CHILD = -1;
  static const int TRUE_CHILD = -2;
  unsigned variable;
  int low;
  int high;
};

// The BDD kernel of the process. At most one manager exists at a time
// (constructing a second one throws); every handle it made should be gone
// before it is destroyed. Kernel failures raise std::runtime_error with the
// kernel's message. The kernel never writes to standard output.
class Manager {
public:
  // Starts the kernel with `initialVariables` variables (indices 0 ..).
  explicit Manager(unsigned initialVariables = 0);
  Manager(const Manager &) = delete;
  Manager &operator=(const Manager &) = delete;
  ~Manager();

  BDD one() const;
  BDD zero() const;
  // The BDD of variable `index` (must exist).
  BDD var(unsigned index) const;
  // Appends a variable at the bottom of the order and answers its BDD;
  // its index is the previous variable count.
  BDD newVar();
  unsigned variableCount() const { return variables; }
  // Conjunction of the given variables' positive literals.
  BDD cube(const std::vector<unsigned> &indices) const;

  // Visits the paths to TRUE, else branch first; the cube has one entry per
  // manager variable. The visitor answers false to stop the enumeration.
  void forEachCube(const BDD &f, const std::function<bool(const Cube &)> &visitor) const;
  // Every inner node of f once, children before parents (the root last;
  // empty for a constant). Walks the graph, not the paths.
  std::vector<NodeEntry> nodes(const BDD &f) const;
  // One line per cube: a character 0, 1 or - per manager variable.
  void printMinterm(std::ostream &os, const BDD &f) const;

  // Nodes in use now, and the most ever in use during this manager's life.
  long liveNodeCount() const;
  long peakNodeCount() const;
  // Garbage collections the kernel has run so far.
  long collectionCount() const;

  // The live manager, or null.
  static Manager *current();

private:
  unsigned variables = 0; // visible to the encoding
  unsigned allocated = 0; // created in the kernel (grown in chunks)
};

} // namespace Bdd

#endif
