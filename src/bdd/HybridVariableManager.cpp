// Variable layout of the BDD encoding and the operations derived from it.
// Concatenated layout: per thread atomic flags, then the PC bits interleaved
// across threads bit by bit, then the program variables in the order of the
// variable-order analysis (the copies of one local for all threads adjacent),
// then counter bits interleaved like the PC bits. Every next copy sits
// directly below its current copy. Nothing here checks its arguments: thread
// numbers must be below the thread count and symbols must be program variables.

#include "bdd/HybridVariableManager.h"

#include <cassert>
#include <cstdint>
#include <iostream>

#include "analysis/VariableOrderVisitor.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

namespace Bdd {

typedef Internal::InternalSymbolTable IST;

// Every map here is keyed by this base symbol, so symbols with the same base share one pair.
static const IST::Symbol *baseOf(const IST::Symbol *symbol) { return const_cast<IST::Symbol *>(symbol)->getSymbol(); }

// Compares by unique number, so the result never depends on addresses.
bool HybridVariableManager::SymbolLess::operator()(const Symbol *a, const Symbol *b) const {
  return a->getUniqueNumber() < b->getUniqueNumber();
}

// Returns the bits needed to write value, and at least one. For example, 0 and 1 give 1, 5 gives 3
// and 8 gives 4.
static unsigned bitLength(unsigned long value) {
  unsigned bits = 0;
  while (value) {
    ++bits;
    value >>= 1;
  }
  return bits == 0 ? 1 : bits;
}

// The bit index is taken modulo 32. For value 5, bits 0 and 2 test true.
static bool bitSet(unsigned long value, unsigned bit) { return (value & (1ul << (bit % 32))) != 0; }

// The size hint counts two copies of every global and every first-function local, once per thread.
// So 3 globals, 2 locals and 2 threads give 20. PC bits, atomic flags and counter bits are not
// counted.
unsigned HybridVariableManager::initialVariableCount(const IST &symbolTable, unsigned threads) {
  std::size_t symbols = symbolTable.globals.symbols.size();
  if (!symbolTable.functions.empty())
    symbols += symbolTable.functions.front()->symbols.size();
  return static_cast<unsigned>(2 * threads * symbols);
}

HybridVariableManager::HybridVariableManager(IST &symbolTable, unsigned threads, bool symbolicPc, bool withCounters)
    : symbolTable(symbolTable), symbolicPc(symbolicPc), withCounters(withCounters),
      bddManager(std::make_unique<Manager>(initialVariableCount(symbolTable, threads))) {}

HybridVariableManager::~HybridVariableManager() {
  // Everything holding nodes goes before the manager itself.
  functionFrameCache.clear();
  compactionCache.clear();
  lastThreadCache.clear();
  compactionPermutationCache.clear();
  counterSumCache.clear();
  counterEqualsCache.clear();
  pairCubeCache.clear();
  renameCache.clear();
  localsSwapCache.clear();
  swapCache.clear();
  renamePermutationCache.clear();
  localsSwapPermutationCache.clear();
  swapPermutationCache.clear();
  otherThreadsCubeCache.clear();
  currentCube = globalsCube = globalsCurrentCube = localsCube = allThreadsCube = BDD();
  lastThreadPermutations.clear();
  nextToCurrent = currentToNext = Permutation();
  localCopies.clear();
  threadVariables.clear();
  globalVariables.clear();
  bddManager.reset();
}

// maxVariableIndex tracks the largest index handed out. Every permutation is sized
// maxVariableIndex + 1, so it covers each variable made here.
BDD HybridVariableManager::newVariable() {
  BDD variable = bddManager->newVar();
  maxVariableIndex = std::max(maxVariableIndex, variable.topVar());
  return variable;
}

HybridVariableManager::VariablePair HybridVariableManager::newPair() {
  BDD current = newVariable();
  BDD next = newVariable();
  return VariablePair(current, next);
}

// Drops every thread's earlier pairs, cubes and relations; the new entries are
// default-constructed.
void HybridVariableManager::resizeThreads(unsigned n) {
  threadVariables.clear();
  threadVariables.resize(n);
}

void HybridVariableManager::orderConcatenated(unsigned threads) {
  std::cout << "Ordering BDD variables for concatenated layout...\n" << flushForTerminal;
  std::vector<IST::Symbol *> order;
  {
    Internal::VariableOrderVisitor orderVisitor(symbolTable);
    orderVisitor.computeOrder();
    order = orderVisitor.order;
  }
  resizeThreads(threads);
  globalVariables.clear();
  localCopies.clear();
  if (symbolicPc) {
    for (unsigned t = 0; t < threads; ++t)
      threadVariables[t].atomicFlag = newPair();
    std::size_t statements = symbolTable.functions.empty() ? 0 : symbolTable.functions.front()->statements.size();
    // A terminated thread needs one value past the last statement. Six statements give
    // bitLength(7) = 3 bits, which covers PC values 0 to 6. Eight statements give bitLength(9) = 4
    // bits.
    unsigned pcWidth = bitLength(statements + 1);
    for (unsigned bit = 0; bit < pcWidth; ++bit)
      for (unsigned t = 0; t < threads; ++t)
        threadVariables[t].pcBits.push_back(newPair());
  }
  for (IST::Symbol *symbol : order) {
    const Symbol *base = baseOf(symbol);
    if (base->getKind() == IST::GLOBAL) {
      globalVariables[base] = newPair();
    } else {
      // copies[t] and threadVariables[t].localVariables[base] hold the same pair.
      std::vector<VariablePair> &copies = localCopies[base];
      copies.assign(threads, VariablePair());
      for (unsigned t = 0; t < threads; ++t) {
        VariablePair pair = newPair();
        threadVariables[t].localVariables[base] = pair;
        copies[t] = pair;
      }
    }
  }
  if (withCounters) {
    // The width must hold the thread count itself. Four threads give bitLength(4) = 3 bits.
    unsigned counterWidth = bitLength(threads);
    for (unsigned bit = 0; bit < counterWidth; ++bit)
      for (unsigned t = 0; t < threads; ++t)
        threadVariables[t].counterBits.push_back(newPair());
  }
  // Permutations, cubes and index lists are all built from the pairs just made, so derive must
  // follow every layout.
  derive();
}

// Globals come first. Then, for each thread, a block holds its locals followed by its atomic flag
// and PC bits.
void HybridVariableManager::orderBlocks(unsigned threads) {
  std::cout << "Ordering BDD variables for block layout...\n" << flushForTerminal;
  std::vector<IST::Symbol *> order;
  {
    Internal::VariableOrderVisitor orderVisitor(symbolTable);
    orderVisitor.computeOrder();
    order = orderVisitor.order;
  }
  globalVariables.clear();
  localCopies.clear();
  for (IST::Symbol *symbol : order)
    if (baseOf(symbol)->getKind() == IST::GLOBAL)
      globalVariables[baseOf(symbol)] = newPair();
  resizeThreads(threads);
  std::size_t statements = symbolTable.functions.empty() ? 0 : symbolTable.functions.front()->statements.size();
  unsigned pcWidth = bitLength(statements + 1);
  for (unsigned t = 0; t < threads; ++t) {
    for (IST::Symbol *symbol : order) {
      const Symbol *base = baseOf(symbol);
      if (base->getKind() == IST::GLOBAL)
        continue;
      VariablePair pair = newPair();
      threadVariables[t].localVariables[base] = pair;
      // Threads form the outer loop, so localCopies[base] gains one pair per thread in thread
      // order.
      localCopies[base].push_back(pair);
    }
    if (symbolicPc) {
      threadVariables[t].atomicFlag = newPair();
      for (unsigned bit = 0; bit < pcWidth; ++bit)
        threadVariables[t].pcBits.push_back(newPair());
    }
  }
  derive();
}

// mapThread pairs two threads' lists by position, so both lists must name the same kinds in the
// same order. Locals come first in map order, then the atomic flag and PC bits, then the counter
// bits.
std::vector<const HybridVariableManager::VariablePair *> HybridVariableManager::threadPairs(unsigned thread,
                                                                                            bool localsOnly) const {
  const ThreadVariables &variables = threadVariables[thread];
  std::vector<const VariablePair *> pairs;
  for (const auto &entry : variables.localVariables)
    pairs.push_back(&entry.second);
  if (localsOnly)
    return pairs;
  if (symbolicPc) {
    pairs.push_back(&variables.atomicFlag);
    for (const VariablePair &bit : variables.pcBits)
      pairs.push_back(&bit);
  }
  if (withCounters)
    for (const VariablePair &bit : variables.counterBits)
      pairs.push_back(&bit);
  return pairs;
}

// Maps from's current and next indices onto to's, position by position. Only the from-to-to
// direction is set, so a swap needs a second call the other way.
void HybridVariableManager::mapThread(Permutation &array, unsigned from, unsigned to, bool localsOnly) const {
  std::vector<const VariablePair *> source = threadPairs(from, localsOnly);
  std::vector<const VariablePair *> target = threadPairs(to, localsOnly);
  for (std::size_t i = 0; i < source.size(); ++i) {
    array.set(source[i]->first.topVar(), target[i]->first.topVar());
    array.set(source[i]->second.topVar(), target[i]->second.topVar());
  }
}

static void renamePair(Permutation &nextToCurrent, Permutation &currentToNext,
                       const HybridVariableManager::VariablePair &pair) {
  unsigned current = pair.first.topVar(), next = pair.second.topVar();
  nextToCurrent.set(next, current);
  currentToNext.set(current, next);
}

// Each permutation starts as the identity of length maxVariableIndex + 1 and links every pair's
// current and next index. Variables that belong to no pair map to themselves.
void HybridVariableManager::derive() {
  unsigned length = maxVariableIndex + 1;
  unsigned threads = threadCount();
  nextToCurrent = Permutation::identity(length);
  currentToNext = Permutation::identity(length);
  for (const auto &entry : globalVariables)
    renamePair(nextToCurrent, currentToNext, entry.second);
  for (unsigned t = 0; t < threads; ++t) {
    ThreadVariables &variables = threadVariables[t];
    for (const auto &entry : variables.localVariables)
      renamePair(nextToCurrent, currentToNext, entry.second);
    if (symbolicPc) {
      renamePair(nextToCurrent, currentToNext, variables.atomicFlag);
      for (const VariablePair &bit : variables.pcBits)
        renamePair(nextToCurrent, currentToNext, bit);
    }
    // This per-thread renaming touches only the thread's counter bits, from next to current. The
    // counter images need it, and without counters it stays the identity.
    variables.counterNextToCurrent = Permutation::identity(length);
    if (withCounters)
      for (const VariablePair &bit : variables.counterBits)
        variables.counterNextToCurrent.set(bit.second.topVar(), bit.first.topVar());
  }

  BDD one = bddManager->one();
  // currentCube gathers the current copies of the globals and of every pair in threadPairs. Each
  // threadCube holds both copies of its thread's pairs, and allThreadsCube is the conjunction of
  // all of them.
  currentCube = allThreadsCube = globalsCube = globalsCurrentCube = localsCube = one;
  for (const auto &entry : globalVariables) {
    currentCube &= entry.second.first;
    globalsCurrentCube &= entry.second.first;
    globalsCube &= entry.second.first & entry.second.second;
  }
  for (unsigned t = 0; t < threads; ++t) {
    ThreadVariables &variables = threadVariables[t];
    variables.threadCube = variables.localsCurrentCube = variables.counterCurrentCube = one;
    for (const auto &entry : variables.localVariables) {
      BDD both = entry.second.first & entry.second.second;
      variables.localsCurrentCube &= entry.second.first;
      localsCube &= both;
    }
    for (const VariablePair *pair : threadPairs(t)) {
      currentCube &= pair->first;
      variables.threadCube &= pair->first & pair->second;
    }
    for (const VariablePair &bit : variables.counterBits)
      variables.counterCurrentCube &= bit.first;
    allThreadsCube &= variables.threadCube;
  }

  if (withCounters) {
    for (unsigned t = 0; t < threads; ++t) {
      // Decrement relates counter value k to k-1 for k from 2 up to the thread count, and
      // increment relates k to k+1 below it. With 3 threads, decrement holds (2,1) and (3,2), and
      // increment holds (1,2) and (2,3). Value 0 has neither, and 1 cannot be decremented.
      BDD decrement = bddManager->zero(), increment = bddManager->zero();
      for (unsigned k = 2; k <= threads; ++k)
        decrement |= counterEqualsUncached(t, k, false) & counterEqualsUncached(t, k - 1, true);
      for (unsigned k = 1; k + 1 <= threads; ++k)
        increment |= counterEqualsUncached(t, k, false) & counterEqualsUncached(t, k + 1, true);
      threadVariables[t].decrementRelation = decrement;
      threadVariables[t].incrementRelation = increment;
    }
  }

  lastThreadPermutations.clear();
  // Entry t maps the last thread onto slot t and shifts slots t to threads-2 up by one. With 4
  // threads and t = 1 this gives 3 to 1, 1 to 2 and 2 to 3. The last thread gets no entry.
  for (unsigned t = 0; t + 1 < threads; ++t) {
    Permutation array = Permutation::identity(length);
    mapThread(array, threads - 1, t);
    for (unsigned j = t + 1; j < threads; ++j)
      mapThread(array, j - 1, j);
    lastThreadPermutations.push_back(std::move(array));
  }

  // List 0 stays empty. Each global's current index goes into lists 1 to 5, except list 2, which
  // gets current + 1, its next copy directly below. Every thread's locals go into lists 1 and 3 as
  // current copies and list 2 as next copies, while lists 4 and 5 take only thread 0's. PC bits go
  // into lists 1 and 2, and into 4 for thread 0. Atomic flags and counter bits go into no list.
  for (std::vector<unsigned> &list : indexLists)
    list.clear();
  for (const auto &entry : globalVariables) {
    unsigned current = entry.second.first.topVar();
    for (unsigned kind = 1; kind <= 5; ++kind)
      indexLists[kind].push_back(kind == 2 ? current + 1 : current);
  }
  for (unsigned t = 0; t < threads; ++t) {
    const ThreadVariables &variables = threadVariables[t];
    for (const auto &entry : variables.localVariables) {
      unsigned current = entry.second.first.topVar();
      indexLists[1].push_back(current);
      indexLists[2].push_back(entry.second.second.topVar());
      indexLists[3].push_back(current);
      if (t == 0) {
        indexLists[4].push_back(current);
        indexLists[5].push_back(current);
      }
    }
    if (symbolicPc) {
      for (const VariablePair &bit : variables.pcBits) {
        indexLists[1].push_back(bit.first.topVar());
        indexLists[2].push_back(bit.second.topVar());
        if (t == 0)
          indexLists[4].push_back(bit.first.topVar());
      }
    }
  }
}

// Any kind outside 1 to 5 gets the empty list 0. countStates and printCubes read an empty list as
// every variable.
const std::vector<unsigned> &HybridVariableManager::variables(unsigned kind) const {
  return kind >= 1 && kind <= 5 ? indexLists[kind] : indexLists[0];
}

// Without initZero every state is initial. With it, every current global and every thread's
// current locals are false. PC bits, atomic flags and counters stay free.
BDD HybridVariableManager::initialState() {
  BDD state = bddManager->one();
  if (!ModelCheckingOptions::instance().initZero)
    return state;
  for (const auto &entry : globalVariables)
    state &= !entry.second.first;
  for (const ThreadVariables &variables : threadVariables)
    for (const auto &entry : variables.localVariables)
      state &= !entry.second.first;
  return state;
}

// Globals ignore thread. at() throws std::out_of_range for a symbol that has no pair.
const HybridVariableManager::VariablePair &HybridVariableManager::pairOf(const Symbol *symbol, unsigned thread) const {
  const Symbol *base = baseOf(symbol);
  if (base->getKind() == IST::GLOBAL)
    return globalVariables.at(base);
  return threadVariables[thread].localVariables.at(base);
}

// Locals use thread 0's copies, and an empty set gives true.
BDD HybridVariableManager::unchangedRelation(const std::set<Symbol *> &symbols) {
  BDD relation = bddManager->one();
  for (const Symbol *symbol : symbols) {
    const VariablePair &pair = pairOf(symbol, 0);
    relation &= pair.second.xnor(pair.first);
  }
  return relation;
}

// The frame is cached per owning function, so all statements of one function share one BDD over
// the symbols of the owner's variable set.
BDD HybridVariableManager::unchangedRelationOf(const IST::ASTBase &statement) {
  auto found = functionFrameCache.find(statement.owner);
  if (found != functionFrameCache.end())
    return found->second;
  BDD relation = unchangedRelation(statement.owner->getVariableSet());
  functionFrameCache.emplace(statement.owner, relation);
  return relation;
}

// Only the globals are constrained; locals, PC bits and counters stay free.
BDD HybridVariableManager::globalsUnchangedRelation() {
  BDD relation = bddManager->one();
  for (const auto &entry : globalVariables)
    relation &= entry.second.second.xnor(entry.second.first);
  return relation;
}

// ---------------------------------------------------------------------------
// Thread permutations

Permutation HybridVariableManager::permutation(unsigned from, unsigned to, bool swap) const {
  Permutation array = Permutation::identity(maxVariableIndex + 1);
  mapThread(array, from, to);
  if (swap)
    mapThread(array, to, from);
  return array;
}

// A miss returns a null BDD, which callers test with isNull. The key BDD is stored next to the
// result under the node's id.
BDD HybridVariableManager::lookup(ResultMap &cache, const BDD &key) {
  auto found = cache.find(key.id());
  return found == cache.end() ? BDD() : found->second.second;
}

void HybridVariableManager::store(ResultMap &cache, const BDD &key, const BDD &value) {
  cache.emplace(key.id(), std::make_pair(key, value));
}

BDD HybridVariableManager::swapThreads(unsigned a, unsigned b, const BDD &f) {
  return swapPair(a, b, f, /*localsOnly=*/false);
}

BDD HybridVariableManager::swapThreadLocals(unsigned a, unsigned b, const BDD &f) {
  return swapPair(a, b, f, /*localsOnly=*/true);
}

// Swapping is symmetric, so the key is ordered as (min, max), and swapping 3 and 1 shares the
// cache with swapping 1 and 3. Full and locals-only swaps keep separate result and permutation
// caches.
BDD HybridVariableManager::swapPair(unsigned a, unsigned b, const BDD &f, bool localsOnly) {
  if (a == b)
    return f;
  ThreadPair key(std::min(a, b), std::max(a, b));
  ResultMap &results = (localsOnly ? localsSwapCache : swapCache)[key];
  BDD cached = lookup(results, f);
  if (!cached.isNull())
    return cached;
  std::map<ThreadPair, Permutation> &arrays = localsOnly ? localsSwapPermutationCache : swapPermutationCache;
  auto array = arrays.find(key);
  if (array == arrays.end()) {
    Permutation swap = Permutation::identity(maxVariableIndex + 1);
    mapThread(swap, key.first, key.second, localsOnly);
    mapThread(swap, key.second, key.first, localsOnly);
    array = arrays.emplace(key, std::move(swap)).first;
  }
  BDD result = f.permute(array->second);
  store(results, f, result);
  return result;
}

// Renaming has a direction, so the key (from, to) is used as given.
BDD HybridVariableManager::renameThread(unsigned from, unsigned to, const BDD &f) {
  if (from == to)
    return f;
  ThreadPair key(from, to);
  ResultMap &results = renameCache[key];
  BDD cached = lookup(results, f);
  if (!cached.isNull())
    return cached;
  auto array = renamePermutationCache.find(key);
  if (array == renamePermutationCache.end())
    array = renamePermutationCache.emplace(key, permutation(from, to, /*swap=*/false)).first;
  BDD result = f.permute(array->second);
  store(results, f, result);
  return result;
}

// Surviving threads move, in order, into slots 0, 1 and onward. With 4 threads and {1} removed,
// this gives 0 to 0, 2 to 1 and 3 to 2. Removing nothing, or only the last thread, moves no slot,
// so f comes back as is.
BDD HybridVariableManager::permuteThreads(const std::set<unsigned> &removed, const BDD &f) {
  unsigned threads = threadCount();
  if (removed.empty() || (removed.size() == 1 && *removed.begin() + 1 == threads))
    return f;
  std::vector<unsigned> key(removed.begin(), removed.end());
  ResultMap &results = compactionCache[key];
  BDD cached = lookup(results, f);
  if (!cached.isNull()) {
    ++ProblemStatistics::instance->freeSlotCacheHits;
    return cached;
  }
  auto array = compactionPermutationCache.find(key);
  if (array == compactionPermutationCache.end()) {
    Permutation compaction = Permutation::identity(maxVariableIndex + 1);
    unsigned position = 0;
    for (unsigned t = 0; t < threads; ++t)
      if (!removed.count(t))
        mapThread(compaction, t, position++);
    array = compactionPermutationCache.emplace(key, std::move(compaction)).first;
  }
  BDD result = f.permute(array->second);
  store(results, f, result);
  // With a single removed thread, the reverse entry from result back to f goes into
  // lastThreadCache. permuteToLastThread does the same in compactionCache, so each operation can
  // answer the other from cache. An existing entry is never overwritten.
  if (removed.size() == 1) {
    ResultMap &inverse = lastThreadCache[*removed.begin()];
    if (lookup(inverse, result).isNull())
      store(inverse, result, f);
  }
  return result;
}

// The last thread is already in place.
BDD HybridVariableManager::permuteToLastThread(unsigned thread, const BDD &f) {
  if (thread + 1 == threadCount())
    return f;
  ResultMap &results = lastThreadCache[thread];
  BDD cached = lookup(results, f);
  if (!cached.isNull()) {
    ++ProblemStatistics::instance->freeSlotCacheHits;
    return cached;
  }
  BDD result = f.permute(lastThreadPermutations[thread]);
  store(results, f, result);
  ResultMap &inverse = compactionCache[std::vector<unsigned>{thread}];
  if (lookup(inverse, result).isNull())
    store(inverse, result, f);
  return result;
}

// Both copies of every other thread's pairs, plus only the current counter bits of this thread.
BDD HybridVariableManager::otherThreadsCube(unsigned thread) {
  BDD cube = bddManager->one();
  for (unsigned t = 0; t < threadCount(); ++t)
    if (t != thread)
      cube &= threadVariables[t].threadCube;
  return cube & threadVariables[thread].counterCurrentCube;
}

const BDD &HybridVariableManager::otherThreadsCubeCached(unsigned thread) {
  auto found = otherThreadsCubeCache.find(thread);
  if (found == otherThreadsCubeCache.end())
    found = otherThreadsCubeCache.emplace(thread, otherThreadsCube(thread)).first;
  return found->second;
}

// Both copies of every thread other than a and b, plus both copies of a's and b's counter bits.
// The locals, PC bits and flags of a and b stay out. The key is (a, b) as given, so (1,2) and
// (2,1) are cached separately.
BDD HybridVariableManager::otherThreadsPairCube(unsigned a, unsigned b) {
  BDD cube = bddManager->one();
  for (unsigned t = 0; t < threadCount(); ++t)
    if (t != a && t != b)
      cube &= threadVariables[t].threadCube;
  if (withCounters)
    for (unsigned t : {a, b})
      for (const VariablePair &bit : threadVariables[t].counterBits)
        cube &= bit.first & bit.second;
  return cube;
}

const BDD &HybridVariableManager::otherThreadsPairCubeCached(unsigned a, unsigned b) {
  ThreadPair key(a, b);
  auto found = pairCubeCache.find(key);
  if (found == pairCubeCache.end())
    found = pairCubeCache.emplace(key, otherThreadsPairCube(a, b)).first;
  return found->second;
}

// Only the thread's locals; its PC bits, flag and counter stay free.
BDD HybridVariableManager::unchangedThreadRelation(unsigned thread) {
  BDD relation = bddManager->one();
  for (const auto &entry : threadVariables[thread].localVariables)
    relation &= entry.second.second.xnor(entry.second.first);
  return relation;
}

// Both local maps are walked in step, so the n-th local of a is compared with the n-th local of b.
// This relies on both maps holding the same symbols in the same order. The flags choose the
// current or next copy on each side.
BDD HybridVariableManager::threadsEqualRelation(unsigned a, unsigned b, bool nextOfA, bool nextOfB) {
  BDD relation = bddManager->one();
  const PairMap &left = threadVariables[a].localVariables;
  const PairMap &right = threadVariables[b].localVariables;
  for (auto l = left.begin(), r = right.begin(); l != left.end() && r != right.end(); ++l, ++r) {
    const BDD &x = nextOfA ? l->second.second : l->second.first;
    const BDD &y = nextOfB ? r->second.second : r->second.first;
    relation &= x.xnor(y);
  }
  return relation;
}

// ---------------------------------------------------------------------------
// Counters

BDD HybridVariableManager::counterEqualsUncached(unsigned thread, unsigned value, bool next) {
  BDD result = bddManager->one();
  const std::vector<VariablePair> &bits = threadVariables[thread].counterBits;
  for (unsigned k = 0; k < bits.size(); ++k) {
    const BDD &bit = next ? bits[k].second : bits[k].first;
    result &= bitSet(value, k) ? bit : !bit;
  }
  return result;
}

const BDD &HybridVariableManager::counterEquals(unsigned thread, unsigned value, bool next) {
  auto key = std::make_pair(std::make_pair(thread, value), next);
  auto found = counterEqualsCache.find(key);
  if (found == counterEqualsCache.end())
    found = counterEqualsCache.emplace(key, counterEqualsUncached(thread, value, next)).first;
  return found->second;
}

// A ripple-carry adder sets thread b's next counter to b's current counter plus c's current
// counter, bit by bit. The carry out of the top bit is dropped, so the sum wraps: with 2 bits, 3 +
// 2 gives 1. c must have at least as many counter bits as b.
const BDD &HybridVariableManager::counterSumRelation(unsigned b, unsigned c) {
  ThreadPair key(b, c);
  auto found = counterSumCache.find(key);
  if (found != counterSumCache.end())
    return found->second;
  BDD relation = bddManager->one(), carry = bddManager->zero();
  const std::vector<VariablePair> &left = threadVariables[b].counterBits;
  const std::vector<VariablePair> &right = threadVariables[c].counterBits;
  for (unsigned k = 0; k < left.size(); ++k) {
    const BDD &x = left[k].first, &y = right[k].first, &z = left[k].second;
    BDD sum = x ^ y ^ carry;
    relation &= z.xnor(sum);
    carry = (x & y) | ((x | y) & carry);
  }
  return counterSumCache.emplace(key, relation).first->second;
}

// f is conjoined with the increment relation, the thread's current counter bits are quantified
// out, and the next bits are renamed back to current. States whose counter has no successor, such
// as a counter already at the thread count, disappear.
BDD HybridVariableManager::counterIncrementImage(const BDD &f, unsigned thread) {
  const ThreadVariables &variables = threadVariables[thread];
  return f.andExist(variables.incrementRelation, variables.counterCurrentCube).permute(variables.counterNextToCurrent);
}

BDD HybridVariableManager::counterDecrementImage(const BDD &f, unsigned thread) {
  const ThreadVariables &variables = threadVariables[thread];
  return f.andExist(variables.decrementRelation, variables.counterCurrentCube).permute(variables.counterNextToCurrent);
}

// Only thread 0's counter is set, to initialThreads, and with initZero only the globals and thread
// 0's locals are fixed false. Other threads stay free.
BDD HybridVariableManager::initialCounterState(unsigned initialThreads) {
  BDD state = bddManager->one();
  if (withCounters)
    state &= counterEqualsUncached(0, initialThreads, false);
  if (ModelCheckingOptions::instance().initZero) {
    for (const auto &entry : globalVariables)
      state &= !entry.second.first;
    if (!threadVariables.empty())
      for (const auto &entry : threadVariables[0].localVariables)
        state &= !entry.second.first;
  }
  return state;
}

// ---------------------------------------------------------------------------
// Counting and printing

// The count is a sum over the paths of f, each path weighing 2 to the number
// of listed indices it leaves open. Summed per node instead of per path: a
// node's weight sums, over its paths, 2 to the listed indices at or below
// its variable that the path leaves open, so a BDD with exponentially many
// paths costs one visit per node. With no reordering, index order is the
// order along every path.
BigInt HybridVariableManager::countStates(const BDD &f, const std::vector<unsigned> &list) const {
  const unsigned all = bddManager->variableCount();
  std::vector<unsigned> listedFrom(all + 1, 0); // listed indices (with repeats) at or after each index
  // Listed indices are counted with repeats, so a listed index that appears twice doubles its
  // factor.
  if (list.empty()) {
    for (unsigned i = 0; i < all; ++i)
      listedFrom[i] = 1;
  } else {
    for (unsigned index : list)
      ++listedFrom[index];
  }
  // Suffix sums make listedFrom[i] the number of listed indices at or after i. For the list {1,3}
  // over 4 variables, listedFrom becomes 2,2,1,1,0.
  for (unsigned i = all; i-- > 0;)
    listedFrom[i] += listedFrom[i + 1];
  // True counts 2 raised to the number of listed indices; false counts 0.
  if (f.isConstant())
    return f.isZero() ? BigInt(0) : BigInt(1).shiftLeft(listedFrom[0]);
  // The loops below need each child listed before its parent, with f's root last.
  const std::vector<NodeEntry> graph = bddManager->nodes(f);
  // Most counts fit a machine word: summed there first, and again in BigInt
  // only when a weight would overflow.
  auto shifted = [](std::uint64_t value, unsigned shift, std::uint64_t &result) {
    // Fails when value << shift would lose bits. Shifting 3 by 63 fails, while shifting 0 by any
    // amount gives 0.
    if (value != 0 && (shift >= 64 || (shift > 0 && value >> (64 - shift) != 0)))
      return false;
    result = value == 0 ? 0 : value << shift;
    return true;
  };
  std::vector<std::uint64_t> wordWeight(graph.size());
  auto wordChildWeight = [&](int child, unsigned below, std::uint64_t &result) {
    if (child == NodeEntry::FALSE_CHILD) {
      result = 0;
      return true;
    }
    if (child == NodeEntry::TRUE_CHILD)
      return shifted(1, below, result);
    const std::size_t at = static_cast<std::size_t>(child);
    // Listed indices strictly between the parent and the child are skipped along the edge, and
    // each one doubles the child's weight.
    return shifted(wordWeight[at], below - listedFrom[graph[at].variable], result);
  };
  bool fits = true;
  for (std::size_t i = 0; fits && i < graph.size(); ++i) {
    // below counts the listed indices after this node's variable. The branch fixes the node's own
    // variable, so it adds no factor.
    const unsigned below = listedFrom[graph[i].variable + 1];
    std::uint64_t low = 0, high = 0;
    fits = wordChildWeight(graph[i].low, below, low) && wordChildWeight(graph[i].high, below, high) &&
           !__builtin_add_overflow(low, high, &wordWeight[i]);
  }
  std::uint64_t total = 0;
  // Listed indices above the root are free as well. For f = x1 with list {1,3} over 4 variables,
  // the root's weight is 2 (the high edge skips index 3), and the scale is listedFrom[0] -
  // listedFrom[1] = 0, so the count is 2.
  if (fits && shifted(wordWeight.back(), listedFrom[0] - listedFrom[graph.back().variable], total))
    return BigInt(static_cast<unsigned long long>(total));
  // The same recurrence runs again from scratch, this time in BigInt.
  std::vector<BigInt> weight(graph.size());
  auto childWeight = [&](int child, unsigned below) {
    if (child == NodeEntry::FALSE_CHILD)
      return BigInt(0);
    if (child == NodeEntry::TRUE_CHILD)
      return BigInt(1).shiftLeft(below);
    const std::size_t at = static_cast<std::size_t>(child);
    return weight[at].shiftLeft(below - listedFrom[graph[at].variable]);
  };
  for (std::size_t i = 0; i < graph.size(); ++i) {
    const unsigned below = listedFrom[graph[i].variable + 1];
    weight[i] = childWeight(graph[i].low, below);
    weight[i] += childWeight(graph[i].high, below);
  }
  return weight.back().shiftLeft(listedFrom[0] - listedFrom[graph.back().variable]);
}

std::ostream &HybridVariableManager::printCubes(std::ostream &os, const BDD &f,
                                                const std::vector<unsigned> &list) const {
  unsigned all = bddManager->variableCount();
  bddManager->forEachCube(f, [&](const Cube &cube) {
    // For each listed index, a cube value of 0 prints as 0, 1 prints as 1, and anything else
    // prints as -.
    auto put = [&os, &cube](unsigned index) { os << (cube[index] == 0 ? '0' : cube[index] == 1 ? '1' : '-'); };
    if (list.empty()) {
      for (unsigned i = 0; i < all; ++i)
        put(i);
    } else {
      for (unsigned index : list)
        put(index);
    }
    os << endLine;
    return true;
  });
  return os;
}

// The minterm printer writes to standard output, whatever the stream.
std::ostream &HybridVariableManager::printConfiguration(std::ostream &os) {
  os << "Variable Configuration:\n"
     << "Globals:\n"
     << flushForTerminal;
  bddManager->printMinterm(std::cout, globalsCube);
  for (unsigned t = 0; t < threadCount(); ++t) {
    os << "Thread " << t << endLine << "Locals:\n" << flushForTerminal;
    BDD locals = bddManager->one();
    for (const auto &entry : threadVariables[t].localVariables)
      locals &= entry.second.first & entry.second.second;
    bddManager->printMinterm(std::cout, locals);
    if (withCounters) {
      os << "Counter:\n" << flushForTerminal;
      BDD counter = bddManager->one();
      for (const VariablePair &bit : threadVariables[t].counterBits)
        counter &= bit.first & bit.second;
      bddManager->printMinterm(std::cout, counter);
    }
  }
  return os;
}

// The callback returns false once the count passes n. seen only exceeds n if more than n cubes
// were visited.
bool HybridVariableManager::hasMoreCubesThan(const BDD &f, unsigned long n) const {
  unsigned long seen = 0;
  bddManager->forEachCube(f, [&seen, n](const Cube &) { return ++seen <= n; });
  return seen > n;
}

} // namespace Bdd
