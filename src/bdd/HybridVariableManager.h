#ifndef VORN_BDD_HYBRIDVARIABLEMANAGER_H
#define VORN_BDD_HYBRIDVARIABLEMANAGER_H

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bdd/Bdd.h"
#include "ir/InternalSymbolTable.h"
#include "support/BigInt.h"

namespace Bdd {

// Owner of the BDD manager of one BDD run and of every BDD variable of the
// program's encoding: a current and a next copy of every program variable, one
// copy per thread of every non-global, and on request per thread an atomic
// flag, program-counter bits and counter bits. The order is fixed once by
// orderConcatenated (or orderBlocks); the cubes, index lists and renaming
// arrays derived from it are computed then and reused. Relations are written
// over the globals and thread 0's copies and moved to other threads with the
// swap operations, whose arrays and results are cached for the whole run.
class HybridVariableManager {
public:
  typedef Internal::InternalSymbolTable IST;
  typedef IST::Symbol Symbol;
  // (current copy, next copy); the next copy's index is the current one's + 1.
  typedef std::pair<BDD, BDD> VariablePair;

  // Symbols ordered by their unique number, so that map order never
  // depends on addresses.
  struct SymbolLess {
    bool operator()(const Symbol *a, const Symbol *b) const;
  };
  typedef std::map<const Symbol *, VariablePair, SymbolLess> PairMap;

  struct ThreadVariables {
    PairMap localVariables;           // every formal and local of every function
    BDD threadCube;                   // both copies of all of this thread's variables
    BDD localsCurrentCube;            // current copies of the locals
    VariablePair atomicFlag;          // with symbolic program counters
    std::vector<VariablePair> pcBits; // least significant first
    std::vector<VariablePair> counterBits;
    BDD counterCurrentCube;
    BDD decrementRelation; // unset without counters
    BDD incrementRelation;
    Permutation counterNextToCurrent; // this thread's next counter bits to current ones
  };

  HybridVariableManager(IST &symbolTable, unsigned threads, bool symbolicPc, bool withCounters);
  HybridVariableManager(const HybridVariableManager &) = delete;
  HybridVariableManager &operator=(const HybridVariableManager &) = delete;
  virtual ~HybridVariableManager();

  // Renaming array: thread `from` onto thread `to`; with swap also back.
  virtual Permutation permutation(unsigned from, unsigned to, bool swap) const;
  // Both copies of every variable of the other threads, and `thread`'s
  // current counter bits.
  virtual BDD otherThreadsCube(unsigned thread);
  // next <-> current over the thread's locals.
  virtual BDD unchangedThreadRelation(unsigned thread);

  // Creates every encoding variable; prints the ordering line.
  void orderConcatenated(unsigned threads);
  void orderBlocks(unsigned threads);
  void resizeThreads(unsigned n);

  // Index lists: 1 current copies (globals, then per thread its locals and
  // PC bits), 2 their next copies, 3 globals and every thread's locals, 4
  // globals, thread 0's locals and PC bits, 5 globals and thread 0's locals;
  // any other kind an empty list (= every manager variable).
  const std::vector<unsigned> &variables(unsigned kind) const;

  // TRUE, or with --init-zero every global and every thread's locals false.
  BDD initialState();
  // Conjunction of x' <-> x over the symbols (globals, thread 0's locals).
  BDD unchangedRelation(const std::set<Symbol *> &symbols);
  // unchangedRelation over the variables of the statement's function.
  BDD unchangedRelationOf(const IST::ASTBase &statement);
  BDD globalsUnchangedRelation();

  // The pair of a variable: a global's, or thread `thread`'s copy of a local.
  const VariablePair &pairOf(const Symbol *symbol, unsigned thread = 0) const;
  unsigned threadCount() const { return static_cast<unsigned>(threadVariables.size()); }

  // --- thread permutations and projections
  BDD swapThreads(unsigned a, unsigned b, const BDD &f);
  BDD swapWithFirstThread(unsigned thread, const BDD &f) { return swapThreads(0, thread, f); }
  BDD swapWithFirstThreadReversed(unsigned thread, const BDD &f) { return swapThreads(thread, 0, f); }
  BDD swapThreadLocals(unsigned a, unsigned b, const BDD &f);
  BDD renameThread(unsigned from, unsigned to, const BDD &f);
  // Threads outside `removed` moved, ascending, onto positions 0, 1, ...
  BDD permuteThreads(const std::set<unsigned> &removed, const BDD &f);
  // Last thread moved to `thread`, threads thread .. N-2 one up.
  BDD permuteToLastThread(unsigned thread, const BDD &f);
  const BDD &otherThreadsCubeCached(unsigned thread);
  BDD otherThreadsPairCube(unsigned a, unsigned b);
  const BDD &otherThreadsPairCubeCached(unsigned a, unsigned b);
  BDD threadsEqualRelation(unsigned a, unsigned b, bool nextOfA, bool nextOfB);

  // --- counters (managers made with counters)
  const BDD &counterEquals(unsigned thread, unsigned value, bool next);
  const BDD &counterSumRelation(unsigned b, unsigned c);
  BDD counterIncrementImage(const BDD &f, unsigned thread);
  BDD counterDecrementImage(const BDD &f, unsigned thread);
  BDD initialCounterState(unsigned initialThreads);

  // --- counting and printing; an empty list means every manager variable
  BigInt countStates(const BDD &f, const std::vector<unsigned> &list) const;
  std::ostream &printCubes(std::ostream &os, const BDD &f, const std::vector<unsigned> &list) const;
  virtual std::ostream &printConfiguration(std::ostream &os);
  bool hasMoreCubesThan(const BDD &f, unsigned long n) const;

  // Initial manager variables for a thread count: never used by the encoding.
  static unsigned initialVariableCount(const IST &symbolTable, unsigned threads);

  IST &symbolTable;
  bool symbolicPc;
  bool withCounters;
  std::unique_ptr<Manager> bddManager; // declared before every BDD member: destroyed last
  unsigned maxVariableIndex = 0;
  PairMap globalVariables;
  std::vector<ThreadVariables> threadVariables;
  std::map<const Symbol *, std::vector<VariablePair>, SymbolLess> localCopies;
  Permutation nextToCurrent;
  Permutation currentToNext;
  std::vector<Permutation> lastThreadPermutations;
  BDD currentCube;    // current copies of everything
  BDD allThreadsCube; // both copies of every thread's variables, no globals
  BDD globalsCube;    // both copies of the globals
  BDD globalsCurrentCube;
  BDD localsCube; // both copies of every thread's locals only

protected:
  typedef std::pair<unsigned, unsigned> ThreadPair;
  // BDD-keyed maps hold the key BDD beside the value, so the id stays valid.
  typedef std::unordered_map<int, std::pair<BDD, BDD>> ResultMap;

  VariablePair newPair();
  BDD newVariable();
  // Every variable pair of a thread: locals (map order), atomic flag, PC
  // bits, counter bits; the same positions in every thread.
  std::vector<const VariablePair *> threadPairs(unsigned thread, bool localsOnly = false) const;
  void mapThread(Permutation &array, unsigned from, unsigned to, bool localsOnly = false) const;
  // Threads a and b exchanged in f (only their locals with localsOnly),
  // memoised per unordered pair.
  BDD swapPair(unsigned a, unsigned b, const BDD &f, bool localsOnly);
  void derive();
  BDD counterEqualsUncached(unsigned thread, unsigned value, bool next);
  static BDD lookup(ResultMap &cache, const BDD &key);
  static void store(ResultMap &cache, const BDD &key, const BDD &value);

  std::vector<unsigned> indexLists[6];

  std::map<unsigned, BDD> otherThreadsCubeCache;
  std::map<ThreadPair, Permutation> swapPermutationCache;
  std::map<ThreadPair, Permutation> localsSwapPermutationCache;
  std::map<ThreadPair, Permutation> renamePermutationCache;
  std::map<ThreadPair, ResultMap> swapCache;
  std::map<ThreadPair, ResultMap> localsSwapCache;
  std::map<ThreadPair, ResultMap> renameCache;
  std::map<ThreadPair, BDD> pairCubeCache;
  std::map<std::pair<std::pair<unsigned, unsigned>, bool>, BDD> counterEqualsCache;
  std::map<ThreadPair, BDD> counterSumCache;
  std::map<std::vector<unsigned>, Permutation> compactionPermutationCache;
  std::map<unsigned, ResultMap> lastThreadCache;
  std::map<std::vector<unsigned>, ResultMap> compactionCache;
  std::unordered_map<const IST::ASTFunction *, BDD> functionFrameCache;
};

} // namespace Bdd

#endif
