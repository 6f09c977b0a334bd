// The one place that talks to the BDD kernel (BuDDy). BuDDy keeps a single
// kernel per process and reports failures through hooks: its default error
// hook ends the process and its default garbage-collection hook prints to
// standard output. Both are replaced here: errors are recorded by the hook and
// turned into std::runtime_error after the call returns (never thrown through
// the kernel's C frames), and collections only update the peak node count.
// Handles remember the kernel generation that made them, so a handle that
// outlives its manager never touches a later kernel.

#include "bdd/Bdd.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <bdd.h>

// The kernel header maps these names onto its own C++ wrapper; this layer
// uses the plain C interface.
#undef bdd_init
#undef bdd_ithvar

namespace Bdd {

namespace {

std::uint32_t liveKernel = 0; // generation of the running kernel, 0 when none
std::uint32_t lastKernel = 0;
Manager *liveManager = nullptr;
int pendingError = 0;
long peakNodes = 0;

void recordError(int code) {
  if (pendingError == 0)
    pendingError = code;
}

// Answers of implication tests by node pair, in a direct-mapped table (a
// colliding pair replaces the older one). A node keeps its function until a
// garbage collection frees it, so the answers are dropped at every
// collection and with the kernel.
struct Implication {
  std::uint64_t pair;
  bool answer;
};
const std::uint64_t NO_PAIR = ~std::uint64_t(0);
const std::size_t IMPLICATION_SLOTS = std::size_t(1) << 16;
std::vector<Implication> implications;
std::uint32_t implicationsKernel = 0;

void forgetImplications() { implications.assign(IMPLICATION_SLOTS, Implication{NO_PAIR, false}); }

void recordCollection(int pre, bddGbcStat *stat) {
  if (!implications.empty())
    forgetImplications();
  if (pre && stat)
    peakNodes = std::max<long>(peakNodes, static_cast<long>(stat->nodes) - stat->freenodes);
}

void silentResize(int, int) {}

void checkError() {
  if (pendingError != 0) {
    int code = pendingError;
    pendingError = 0;
    bdd_clear_error();
    throw std::runtime_error(std::string("BDD kernel: ") + bdd_errstring(code));
  }
}

int checked(int root) {
  checkError();
  return root;
}

} // namespace

// ---------------------------------------------------------------------------
// BDD

BDD::BDD(int root, std::uint32_t kernel) : root(root), kernel(kernel) {
  if (root >= 2)
    bdd_addref(root);
}

BDD BDD::wrap(int root) { return BDD(checked(root), liveKernel); }

BDD::BDD(const BDD &other) : root(other.root), kernel(other.kernel) {
  if (root >= 2 && kernel == liveKernel)
    bdd_addref(root);
}

BDD::BDD(BDD &&other) noexcept : root(other.root), kernel(other.kernel) { other.root = -1; }

BDD &BDD::operator=(const BDD &other) {
  if (this != &other) {
    BDD copy(other);
    *this = std::move(copy);
  }
  return *this;
}

BDD &BDD::operator=(BDD &&other) noexcept {
  if (this != &other) {
    if (root >= 2 && kernel == liveKernel)
      bdd_delref(root);
    root = other.root;
    kernel = other.kernel;
    other.root = -1;
  }
  return *this;
}

BDD::~BDD() {
  if (root >= 2 && kernel == liveKernel)
    bdd_delref(root);
}

BDD BDD::operator!() const {
  assert(!isNull() && "operation on an unset BDD");
  return wrap(bdd_not(root));
}

BDD BDD::operator&(const BDD &other) const {
  assert(!isNull() && !other.isNull() && "operation on an unset BDD");
  return wrap(bdd_apply(root, other.root, bddop_and));
}

BDD BDD::operator|(const BDD &other) const {
  assert(!isNull() && !other.isNull() && "operation on an unset BDD");
  return wrap(bdd_apply(root, other.root, bddop_or));
}

BDD BDD::operator^(const BDD &other) const {
  assert(!isNull() && !other.isNull() && "operation on an unset BDD");
  return wrap(bdd_apply(root, other.root, bddop_xor));
}

BDD &BDD::operator&=(const BDD &other) { return *this = *this & other; }
BDD &BDD::operator|=(const BDD &other) { return *this = *this | other; }
BDD &BDD::operator^=(const BDD &other) { return *this = *this ^ other; }

BDD BDD::xnor(const BDD &other) const {
  assert(!isNull() && !other.isNull() && "operation on an unset BDD");
  return wrap(bdd_apply(root, other.root, bddop_biimp));
}

BDD BDD::without(const BDD &other) const {
  assert(!isNull() && !other.isNull() && "operation on an unset BDD");
  return wrap(bdd_apply(root, other.root, bddop_diff));
}

BDD BDD::ite(const BDD &thenPart, const BDD &elsePart) const {
  assert(!isNull() && !thenPart.isNull() && !elsePart.isNull() && "operation on an unset BDD");
  return wrap(bdd_ite(root, thenPart.root, elsePart.root));
}

BDD BDD::exist(const BDD &cube) const {
  assert(!isNull() && !cube.isNull() && "operation on an unset BDD");
  if (cube.isOne())
    return *this;
  return wrap(bdd_exist(root, cube.root));
}

BDD BDD::forall(const BDD &cube) const {
  assert(!isNull() && !cube.isNull() && "operation on an unset BDD");
  if (cube.isOne())
    return *this;
  return wrap(bdd_forall(root, cube.root));
}

BDD BDD::andExist(const BDD &other, const BDD &cube) const {
  assert(!isNull() && !other.isNull() && !cube.isNull() && "operation on an unset BDD");
  if (cube.isOne())
    return *this & other;
  return wrap(bdd_appex(root, other.root, bddop_and, cube.root));
}

BDD BDD::permute(const Permutation &permutation) const {
  assert(!isNull() && "operation on an unset BDD");
  if (isConstant())
    return *this;
  void *pair = permutation.kernelPair();
  if (!pair)
    return *this;
  return wrap(bdd_replace(root, static_cast<bddPair *>(pair)));
}

namespace {

// Whether f implies g: a walk over both graphs that stops at the first
// assignment where f holds and g does not, and creates no node (the
// counter engines ask this for many state pairs, most of them answered
// false near the root). Pairs proven once are remembered, so the walk
// visits each pair of nodes at most once.
bool implies(int f, int g, std::unordered_set<std::uint64_t> &proven) {
  if (f == g || f == 0 || g == 1)
    return true;
  if (f == 1 || g == 0)
    return false;
  const std::uint64_t pair =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(f)) << 32 | static_cast<std::uint32_t>(g);
  if (proven.count(pair))
    return true;
  const int levelF = bdd_var2level(bdd_var(f)), levelG = bdd_var2level(bdd_var(g));
  const int level = std::min(levelF, levelG);
  const int f0 = levelF == level ? bdd_low(f) : f, f1 = levelF == level ? bdd_high(f) : f;
  const int g0 = levelG == level ? bdd_low(g) : g, g1 = levelG == level ? bdd_high(g) : g;
  if (!implies(f0, g0, proven) || !implies(f1, g1, proven))
    return false;
  proven.insert(pair);
  return true;
}

} // namespace

bool BDD::leq(const BDD &other) const {
  assert(!isNull() && !other.isNull() && "operation on an unset BDD");
  if (root == other.root || root == 0 || other.root == 1)
    return true;
  if (implicationsKernel != liveKernel || implications.empty()) {
    forgetImplications();
    implicationsKernel = liveKernel;
  }
  const std::uint64_t pair =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(root)) << 32 | static_cast<std::uint32_t>(other.root);
  Implication &known = implications[(pair * 0x9E3779B97F4A7C15ull) >> 48];
  if (known.pair == pair)
    return known.answer;
  static std::unordered_set<std::uint64_t> proven;
  if (proven.bucket_count() > 4096)
    proven = std::unordered_set<std::uint64_t>();
  else
    proven.clear();
  const bool answer = implies(root, other.root, proven);
  known = Implication{pair, answer};
  return answer;
}

// One walk with a bitmap over the kernel's node table: the kernel's own
// count walks the graph twice (marking, then unmarking), and engines print
// the count of their whole reached set at every step.
int BDD::nodeCount() const {
  assert(!isNull() && "operation on an unset BDD");
  if (root < 2)
    return 1;
  std::vector<std::uint64_t> visited((static_cast<std::size_t>(bdd_getallocnum()) + 63) / 64, 0);
  std::vector<int> pending;
  pending.reserve(256);
  auto visit = [&visited, &pending](int node) {
    if (node < 2)
      return;
    std::uint64_t &word = visited[static_cast<std::size_t>(node) >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (node & 63);
    if (word & bit)
      return;
    word |= bit;
    pending.push_back(node);
  };
  int count = 1;
  visit(root);
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    ++count;
    visit(bdd_low(node));
    visit(bdd_high(node));
  }
  return count;
}

BDD BDD::support() const {
  assert(!isNull() && "operation on an unset BDD");
  return wrap(bdd_support(root));
}

unsigned BDD::topVar() const {
  assert(!isConstant() && !isNull() && "top variable of a constant");
  return static_cast<unsigned>(checked(bdd_var(root)));
}

BDD BDD::low() const {
  assert(!isConstant() && !isNull() && "cofactor of a constant");
  return wrap(bdd_low(root));
}

BDD BDD::high() const {
  assert(!isConstant() && !isNull() && "cofactor of a constant");
  return wrap(bdd_high(root));
}

// ---------------------------------------------------------------------------
// Permutation

Permutation::Permutation(std::vector<unsigned> entries) : map(std::move(entries)) {}

Permutation Permutation::identity(unsigned size) {
  std::vector<unsigned> entries(size);
  for (unsigned i = 0; i < size; ++i)
    entries[i] = i;
  return Permutation(std::move(entries));
}

Permutation::Permutation(const Permutation &other) : map(other.map) {}

Permutation::Permutation(Permutation &&other) noexcept
    : map(std::move(other.map)), pair(other.pair), kernel(other.kernel) {
  other.pair = nullptr;
}

Permutation &Permutation::operator=(const Permutation &other) {
  if (this != &other) {
    releasePair();
    map = other.map;
  }
  return *this;
}

Permutation &Permutation::operator=(Permutation &&other) noexcept {
  if (this != &other) {
    releasePair();
    map = std::move(other.map);
    pair = other.pair;
    kernel = other.kernel;
    other.pair = nullptr;
  }
  return *this;
}

Permutation::~Permutation() { releasePair(); }

void Permutation::set(unsigned index, unsigned target) {
  if (map[index] != target) {
    releasePair();
    map[index] = target;
  }
}

void Permutation::releasePair() {
  if (pair && kernel == liveKernel)
    bdd_freepair(static_cast<bddPair *>(pair));
  pair = nullptr;
}

// Null for an identity (nothing to rename).
void *Permutation::kernelPair() const {
  if (pair && kernel == liveKernel)
    return pair;
  pair = nullptr;
  bool identity = true;
  for (unsigned i = 0; i < map.size() && identity; ++i)
    identity = map[i] == i;
  if (identity)
    return nullptr;
  bddPair *made = bdd_newpair();
  checkError();
  for (unsigned i = 0; i < map.size(); ++i) {
    if (map[i] != i && bdd_setpair(made, static_cast<int>(i), static_cast<int>(map[i])) != 0) {
      bdd_freepair(made);
      pendingError = 0;
      bdd_clear_error();
      throw std::runtime_error("BDD kernel: renaming to an unknown variable");
    }
  }
  pair = made;
  kernel = liveKernel;
  return pair;
}

// ---------------------------------------------------------------------------
// Manager

// Node table and cache sized for mid-sized programs; the table grows by
// large steps so that big relations do not pay for many small resizes.
static const int initialNodes = 1 << 19;
static const int initialCache = 1 << 16;
static const unsigned variableChunk = 64;

Manager::Manager(unsigned initialVariables) {
  if (liveManager || bdd_isrunning())
    throw std::runtime_error("BDD kernel: a BDD manager already exists");
  bdd_error_hook(recordError);
  pendingError = 0;
  if (bdd_init(initialNodes, initialCache) != 0) {
    pendingError = 0;
    throw std::runtime_error("BDD kernel: cannot start");
  }
  bdd_error_hook(recordError);
  bdd_gbc_hook(recordCollection);
  bdd_resize_hook(silentResize);
  bdd_setmaxincrease(1 << 22);
  bdd_setcacheratio(8);
  liveKernel = ++lastKernel;
  liveManager = this;
  peakNodes = 0;
  // The kernel always gets variables, even for a program without any: a
  // kernel shut down without them frees stale tables.
  allocated = std::max(variableChunk, initialVariables);
  bdd_setvarnum(static_cast<int>(allocated));
  checkError();
  variables = initialVariables;
}

Manager::~Manager() {
  bdd_done();
  pendingError = 0;
  liveKernel = 0;
  liveManager = nullptr;
}

Manager *Manager::current() { return liveManager; }

BDD Manager::one() const { return BDD(1, liveKernel); }

BDD Manager::zero() const { return BDD(0, liveKernel); }

BDD Manager::var(unsigned index) const {
  assert(index < variables && "variable index out of range");
  return BDD::wrap(bdd_ithvar(static_cast<int>(index)));
}

// The kernel's variable table is grown by doubling, never one by one: each
// growth rebuilds the kernel's per-variable tables.
BDD Manager::newVar() {
  if (variables == allocated) {
    unsigned grow = std::max(variableChunk, allocated);
    bdd_extvarnum(static_cast<int>(grow));
    checkError();
    allocated += grow;
  }
  unsigned index = variables++;
  return var(index);
}

BDD Manager::cube(const std::vector<unsigned> &indices) const {
  BDD result = one();
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    result &= var(*it);
  return result;
}

namespace {

struct CubeWalk {
  const std::function<bool(const Cube &)> &visitor;
  Cube cube;
  bool stopped = false;

  void walk(int node) {
    if (stopped || node == 0)
      return;
    if (node == 1) {
      stopped = !visitor(cube);
      return;
    }
    int index = bdd_var(node);
    cube[index] = 0;
    walk(bdd_low(node));
    cube[index] = 1;
    walk(bdd_high(node));
    cube[index] = 2;
  }
};

} // namespace

void Manager::forEachCube(const BDD &f, const std::function<bool(const Cube &)> &visitor) const {
  assert(!f.isNull() && "cubes of an unset BDD");
  CubeWalk walk{visitor, Cube(variables, 2)};
  walk.walk(f.root);
}

namespace {

// Kernel node -> position in a node list, open addressing sized from the
// node count (the walk runs once per count of a large BDD).
class NodePositions {
public:
  explicit NodePositions(int nodes) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(nodes))
      size *= 2;
    slots.assign(size, Slot{-1, 0});
  }
  // The position of node, or -1.
  int find(int node) const { return slots[slotOf(node)].position; }
  void insert(int node, int position) { slots[slotOf(node)] = Slot{position, node}; }

private:
  struct Slot {
    int position;
    int node;
  };
  std::size_t slotOf(int node) const {
    std::size_t mask = slots.size() - 1;
    std::size_t at = (static_cast<std::size_t>(node) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (slots[at].position >= 0 && slots[at].node != node)
      at = (at + 1) & mask;
    return at;
  }
  std::vector<Slot> slots;
};

} // namespace

std::vector<NodeEntry> Manager::nodes(const BDD &f) const {
  assert(!f.isNull() && "nodes of an unset BDD");
  std::vector<NodeEntry> entries;
  if (f.root < 2)
    return entries;
  const int count = bdd_nodecount(f.root);
  entries.reserve(static_cast<std::size_t>(count));
  NodePositions position(count);
  auto done = [&position](int node) { return node < 2 || position.find(node) >= 0; };
  auto child = [&position](int node) {
    return node == 0 ? NodeEntry::FALSE_CHILD : node == 1 ? NodeEntry::TRUE_CHILD : position.find(node);
  };
  std::vector<int> pending{f.root};
  while (!pending.empty()) {
    const int node = pending.back();
    if (position.find(node) >= 0) {
      pending.pop_back();
      continue;
    }
    const int low = bdd_low(node), high = bdd_high(node);
    const bool lowDone = done(low), highDone = done(high);
    if (lowDone && highDone) {
      pending.pop_back();
      position.insert(node, static_cast<int>(entries.size()));
      entries.push_back(NodeEntry{static_cast<unsigned>(bdd_var(node)), child(low), child(high)});
      continue;
    }
    if (!lowDone)
      pending.push_back(low);
    if (!highDone)
      pending.push_back(high);
  }
  return entries;
}

void Manager::printMinterm(std::ostream &os, const BDD &f) const {
  forEachCube(f, [&os](const Cube &cube) {
    for (std::uint8_t entry : cube)
      os << (entry == 0 ? '0' : entry == 1 ? '1' : '-');
    os << '\n';
    return true;
  });
  os.flush();
}

long Manager::liveNodeCount() const { return bdd_getnodenum(); }

long Manager::peakNodeCount() const {
  peakNodes = std::max<long>(peakNodes, bdd_getnodenum());
  return peakNodes;
}

long Manager::collectionCount() const {
  bddStat stat;
  bdd_stats(&stat);
  return stat.gbcnum;
}

} // namespace Bdd
