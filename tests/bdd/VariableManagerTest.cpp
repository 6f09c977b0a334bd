// Variable layout, renaming arrays, thread permutations (against explicit
// permutations of cube lists), counters, and state counting and printing.

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/BddSymbolTable.h"
#include "bdd/HybridASTBuilder.h"
#include "bdd/VariableManager.h"
#include "frontend/ParseProgram.h"
#include "support/BigInt.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/ProgramText.h"

namespace {

// Exercises HybridVariableManager and VariableManager on small parsed programs: where
// orderConcatenated and orderBlocks place each variable, the renaming arrays between current and
// next copies, and the variable lists returned per kind. Thread permutations are compared with
// explicitMapping, which rebuilds each mapping from the threadVariables records, applied cube by
// cube through permuteCubes. Further tests cover pc and counter relations, initial states and
// frames, state counting and cube printing against a walk over cubes, and the printing and
// dead-global cubes of a built HybridASTBuilder table. Every manager is laid out by an ordering
// call before its variables are read.
typedef Internal::InternalSymbolTable IST;
typedef Bdd::HybridVariableManager HVM;

// Global g, local l of main, 3 statements; the variable order is (g, l).
const char *const smallProgram = "decl g; void main() begin decl l; l := g; skip; end";

// Holds the parsed program; load replaces it, and global and local index the symbol lists of the
// globals and of main.
class VariableManagerTest : public ::testing::Test {
protected:
  void TearDown() override {
    program.reset();
    // The parser singleton is reset after the program is dropped, so the next test parses from
    // scratch.
    ParseProgram::instance().reset();
  }
  void load(const char *text) { program = TestSupport::buildProgram(text); }
  IST::Symbol *global(unsigned i) const { return program->globals.symbols[i]; }
  IST::Symbol *local(unsigned i) const { return program->functions.front()->symbols[i]; }

  // Takes ownership, lays the variables out for the given thread count, checks the progress
  // message and hands the manager back.
  static std::unique_ptr<HVM> ordered(std::unique_ptr<HVM> manager, unsigned threads) {
    testing::internal::CaptureStdout();
    manager->orderConcatenated(threads);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ordering BDD variables for concatenated layout...\n");
    return manager;
  }

  std::shared_ptr<IST> program;
};

// Valid only for a single-variable BDD, whose top variable is that variable's index.
unsigned indexOf(const Bdd::BDD &variable) { return variable.topVar(); }

TEST_F(VariableManagerTest, ConcatenatedLayoutOfTwoThreadsWithProgramCounters) {
  load(smallProgram);
  ASSERT_EQ(program->functions.front()->statements.size(), 3u);
  auto manager = ordered(std::make_unique<Bdd::VariableManager>(*program, 2), 2);
  const unsigned b = 2 * 2 * 2; // 2 x threads x (globals + symbols of main)
  const auto &t0 = manager->threadVariables[0], &t1 = manager->threadVariables[1];
  // After the b leading indices come the atomic flags, current then next copy, thread after
  // thread: thread 0 at b and b+1, thread 1 at b+2 and b+3.
  EXPECT_EQ(indexOf(t0.atomicFlag.first), b);
  EXPECT_EQ(indexOf(t0.atomicFlag.second), b + 1);
  EXPECT_EQ(indexOf(t1.atomicFlag.first), b + 2);
  ASSERT_EQ(t0.pcBits.size(), 3u);
  for (unsigned bit = 0; bit < 3; ++bit) {
    // Pc bits are interleaved by bit position: for bit k, thread 0's current and next come first,
    // then thread 1's, so bit k starts at b+4+4k and the bits end at b+15.
    EXPECT_EQ(indexOf(t0.pcBits[bit].first), b + 4 + 4 * bit);
    EXPECT_EQ(indexOf(t1.pcBits[bit].first), b + 6 + 4 * bit);
    EXPECT_EQ(indexOf(t1.pcBits[bit].second), b + 7 + 4 * bit);
  }
  // Data follows the pc bits: g at b+16 and b+17, then main's local l once per thread, thread 0's
  // at b+18 and b+19 and thread 1's at b+20 and b+21.
  EXPECT_EQ(indexOf(manager->pairOf(global(0)).first), b + 16);
  EXPECT_EQ(indexOf(manager->pairOf(local(0), 0).first), b + 18);
  EXPECT_EQ(indexOf(manager->pairOf(local(0), 1).second), b + 21);
  EXPECT_EQ(manager->maxVariableIndex, b + 21);

  ASSERT_EQ(manager->nextToCurrent.size(), b + 22);
  // Indices below b belong to no layout pair, so both arrays leave them fixed.
  for (unsigned i = 0; i < b; ++i) {
    EXPECT_EQ(manager->nextToCurrent[i], i);
    EXPECT_EQ(manager->currentToNext[i], i);
  }
  // From b on, indices form (current, next) pairs; nextToCurrent maps both members onto the
  // current index, and currentToNext maps the current index onto the next.
  for (unsigned current = b; current < b + 22; current += 2) {
    EXPECT_EQ(manager->nextToCurrent[current + 1], current);
    EXPECT_EQ(manager->nextToCurrent[current], current);
    EXPECT_EQ(manager->currentToNext[current], current + 1);
  }
  typedef std::vector<unsigned> L;
  // Kind 1 lists current copies: g, then per thread its locals followed by its pc bits, with no
  // atomic flags; kind 2 lists the matching next copies in the same order.
  EXPECT_EQ(manager->variables(1), (L{b + 16, b + 18, b + 4, b + 8, b + 12, b + 20, b + 6, b + 10, b + 14}));
  EXPECT_EQ(manager->variables(2), (L{b + 17, b + 19, b + 5, b + 9, b + 13, b + 21, b + 7, b + 11, b + 15}));
  // Kind 3 holds data only (g and every thread's l), kind 4 holds g with thread 0's locals and pc
  // bits, and kind 5 holds g with thread 0's locals.
  EXPECT_EQ(manager->variables(3), (L{b + 16, b + 18, b + 20}));
  EXPECT_EQ(manager->variables(4), (L{b + 16, b + 18, b + 4, b + 8, b + 12}));
  EXPECT_EQ(manager->variables(5), (L{b + 16, b + 18}));
  // countStates and printCubes read an empty list as every variable, as the counting tests below
  // show.
  for (unsigned kind : {0u, 6u, 7u})
    EXPECT_TRUE(manager->variables(kind).empty());

  // With two threads a single permutation exists; it exchanges thread 1's flag and local with
  // thread 0's and fixes the global.
  ASSERT_EQ(manager->lastThreadPermutations.size(), 1u);
  const Bdd::Permutation &last = manager->lastThreadPermutations[0];
  EXPECT_EQ(last[b + 20], b + 18);
  EXPECT_EQ(last[b + 18], b + 20);
  EXPECT_EQ(last[b + 2], b);
  EXPECT_EQ(last[b + 16], b + 16);
}

TEST_F(VariableManagerTest, ProgramsWithoutVariablesOrStatements) {
  load("void main() begin end");
  auto manager = ordered(std::make_unique<Bdd::VariableManager>(*program, 2), 2);
  // Even an empty body gets pc bits, and their number depends on whether the parser produced any
  // statement.
  EXPECT_EQ(manager->threadVariables[0].pcBits.size(), program->functions.front()->statements.empty() ? 1u : 2u);
  EXPECT_TRUE(manager->threadVariables[0].localVariables.empty());
  unsigned flag = indexOf(manager->threadVariables[1].atomicFlag.first);
  EXPECT_EQ(manager->currentToNext[flag], flag + 1);
  EXPECT_EQ(manager->nextToCurrent[flag + 1], flag);
  // With two threads, the cube of every thread other than 0 is thread 1's cube.
  EXPECT_EQ(manager->otherThreadsCube(0), manager->threadVariables[1].threadCube);
  Bdd::VariableManager &vm = static_cast<Bdd::VariableManager &>(*manager);
  // With no symbols the frame is true; withAtomic adds only thread 0's flag keeping its value.
  EXPECT_TRUE(vm.unchangedRelation({}, /*withAtomic=*/false).isOne());
  EXPECT_EQ(vm.unchangedRelation({}, /*withAtomic=*/true),
            manager->threadVariables[0].atomicFlag.second.xnor(manager->threadVariables[0].atomicFlag.first));

  manager.reset();
  // One thread, without symbolic pcs, counters or variables: no BDD variable is allocated, the
  // cubes are true, and counting over the empty list gives 1 (2^0).
  auto hybrid = ordered(std::make_unique<HVM>(*program, 1, false, false), 1);
  EXPECT_EQ(hybrid->bddManager->variableCount(), 0u);
  EXPECT_TRUE(hybrid->currentCube.isOne());
  EXPECT_TRUE(hybrid->otherThreadsCube(0).isOne());
  EXPECT_EQ(hybrid->countStates(hybrid->bddManager->one(), hybrid->variables(0)).toString(), "1");
}

// The block layout, which no engine uses: the globals first, then each
// thread's block of locals, atomic flag and program-counter bits.
TEST_F(VariableManagerTest, BlockLayoutOfTwoThreads) {
  load(smallProgram);
  struct Case {
    bool symbolicPc;
    unsigned threadBlock; // pairs per thread: locals, then flag and PC bits
  };
  // With symbolic pcs each thread block holds five pairs (l, flag and three pc bits); without them
  // it holds only l.
  for (const Case &c : {Case{true, 5}, Case{false, 1}}) {
    SCOPED_TRACE(c.symbolicPc ? "program counters" : "explicit program counters");
    std::unique_ptr<HVM> manager = c.symbolicPc ? std::make_unique<Bdd::VariableManager>(*program, 2)
                                                : std::make_unique<HVM>(*program, 2, false, false);
    testing::internal::CaptureStdout();
    manager->orderBlocks(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ordering BDD variables for block layout...\n");
    const unsigned b = 2 * 2 * 2; // 2 x threads x (globals + symbols of main)
    // g takes b and b+1, thread 0's block begins at b+2 and thread 1's follows it; symbolic: t0 =
    // 10, t1 = 20, maximum index 29; explicit: t0 = 10, t1 = 12, maximum 13.
    const unsigned t0 = b + 2, t1 = t0 + 2 * c.threadBlock;
    EXPECT_EQ(indexOf(manager->pairOf(global(0)).first), b);
    EXPECT_EQ(indexOf(manager->pairOf(local(0), 0).first), t0);
    EXPECT_EQ(indexOf(manager->pairOf(local(0), 1).second), t1 + 1);
    // localCopies holds one pair per thread for each local symbol, indexed by thread.
    ASSERT_EQ(manager->localCopies.at(local(0)).size(), 2u);
    EXPECT_EQ(indexOf(manager->localCopies.at(local(0))[1].first), t1);
    EXPECT_EQ(manager->maxVariableIndex, t1 + 2 * c.threadBlock - 1);
    typedef std::vector<unsigned> L;
    if (c.symbolicPc) {
      for (unsigned t : {0u, 1u}) {
        const unsigned start = t ? t1 : t0;
        const auto &thread = manager->threadVariables[t];
        // Inside a block, l sits at +0, the flag at +2 and pc bit k at +4+2k, each followed by its
        // next copy.
        EXPECT_EQ(indexOf(thread.atomicFlag.first), start + 2);
        ASSERT_EQ(thread.pcBits.size(), 3u);
        for (unsigned bit = 0; bit < 3; ++bit)
          EXPECT_EQ(indexOf(thread.pcBits[bit].first), start + 4 + 2 * bit);
      }
      EXPECT_EQ(manager->variables(1), (L{b, t0, t0 + 4, t0 + 6, t0 + 8, t1, t1 + 4, t1 + 6, t1 + 8}));
      EXPECT_EQ(manager->variables(4), (L{b, t0, t0 + 4, t0 + 6, t0 + 8}));
    } else {
      EXPECT_EQ(manager->variables(1), (L{b, t0, t1}));
    }
    EXPECT_EQ(manager->variables(3), (L{b, t0, t1}));
    // Every index from b up to the maximum belongs to a (current, next) pair.
    for (unsigned current = b; current <= manager->maxVariableIndex; current += 2) {
      EXPECT_EQ(manager->currentToNext[current], current + 1);
      EXPECT_EQ(manager->nextToCurrent[current + 1], current);
    }
    // Thread 1's block maps onto thread 0's and back.
    ASSERT_EQ(manager->lastThreadPermutations.size(), 1u);
    // Offsets cover both copies of every pair in the block.
    for (unsigned offset = 0; offset < 2 * c.threadBlock; ++offset) {
      EXPECT_EQ(manager->lastThreadPermutations[0][t1 + offset], t0 + offset);
      EXPECT_EQ(manager->lastThreadPermutations[0][t0 + offset], t1 + offset);
    }
  }
}

TEST_F(VariableManagerTest, ProgramCounterRelations) {
  load(smallProgram); // P = 3
  auto manager = ordered(std::make_unique<Bdd::VariableManager>(*program, 2), 2);
  Bdd::VariableManager &vm = static_cast<Bdd::VariableManager &>(*manager);
  const auto &bits = vm.threadVariables[0].pcBits;
  // pcEquals encodes the value in binary with bit 0 least significant: 2 is 010, so only bits[1]
  // is true.
  EXPECT_EQ(vm.pcEquals(0, 2), ~bits[0].first & bits[1].first & ~bits[2].first);
  // 10 is 1010, whose low three bits are 010, the same as for 2.
  EXPECT_EQ(vm.pcEquals(0, 10), vm.pcEquals(0, 2)); // only the low bits count
  // Thread 0's current pc is fixed to 1 and its next pc to 4, binary 100, so only next bit 2 is
  // true.
  EXPECT_EQ(vm.pcTransition(1, 4, 0, 0), vm.pcEquals(0, 1) & ~bits[0].second & ~bits[1].second & bits[2].second);
  EXPECT_EQ(vm.allThreadsAtPc(0), vm.pcEquals(0, 0) & vm.pcEquals(1, 0));
  // For thread 0 with two threads, the only other atomic flag that must be false is thread 1's.
  EXPECT_EQ(vm.othersNotAtomic(0), ~vm.threadVariables[1].atomicFlag.first);
  Bdd::BDD g = vm.pairOf(global(0)).first;
  // Thread 0's variables renamed onto thread 1's; the global stays.
  const auto &t1 = vm.threadVariables[1];
  EXPECT_EQ((vm.pcEquals(0, 5) & vm.threadVariables[0].atomicFlag.first & ~vm.pairOf(local(0), 0).second & g)
                .permute(vm.renamePermutation(1, 0)),
            vm.pcEquals(1, 5) & t1.atomicFlag.first & ~vm.pairOf(local(0), 1).second & g);
  // state holds g under pcs (1, 3) and ¬g under (2, 3); dataAtPcs keeps the data found at the
  // given pc per thread without the pc bits, and pcs (0, 0) occur nowhere, which gives false.
  Bdd::BDD state = (vm.pcEquals(0, 1) & vm.pcEquals(1, 3) & g) | (vm.pcEquals(0, 2) & vm.pcEquals(1, 3) & ~g);
  EXPECT_EQ(vm.dataAtPcs(state, {1, 3}), g);
  EXPECT_EQ(vm.dataAtPcs(state, {2, 3}), ~g);
  EXPECT_TRUE(vm.dataAtPcs(state, {0, 0}).isZero());
}

// The index of every variable of thread a mapped to thread b's (and back when
// swapping), built from the layout records, not from the manager's arrays.
std::vector<unsigned> explicitMapping(const HVM &manager, unsigned a, unsigned b, bool swap, bool localsOnly) {
  // Starts as the identity over every manager variable, so indices outside both threads stay put.
  std::vector<unsigned> map(manager.bddManager->variableCount());
  for (unsigned i = 0; i < map.size(); ++i)
    map[i] = i;
  // Links current to current and next to next; with swap the reverse direction is written too,
  // which turns the mapping into an exchange.
  auto link = [&](const HVM::VariablePair &from, const HVM::VariablePair &to) {
    map[from.first.topVar()] = to.first.topVar();
    map[from.second.topVar()] = to.second.topVar();
    if (swap) {
      map[to.first.topVar()] = from.first.topVar();
      map[to.second.topVar()] = from.second.topVar();
    }
  };
  const auto &ta = manager.threadVariables[a], &tb = manager.threadVariables[b];
  // Locals are matched by symbol, not by position.
  for (const auto &entry : ta.localVariables)
    link(entry.second, tb.localVariables.at(entry.first));
  if (localsOnly)
    return map;
  // Flags and pc bits are linked only with symbolic pcs; the counter-bit vectors are walked in any
  // case, and an empty vector adds nothing.
  if (manager.symbolicPc) {
    link(ta.atomicFlag, tb.atomicFlag);
    for (unsigned k = 0; k < ta.pcBits.size(); ++k)
      link(ta.pcBits[k], tb.pcBits[k]);
  }
  for (unsigned k = 0; k < ta.counterBits.size(); ++k)
    link(ta.counterBits[k], tb.counterBits[k]);
  return map;
}

// The BDD of f's cube list with every cube's entries moved by the mapping.
Bdd::BDD permuteCubes(const HVM &manager, const Bdd::BDD &f, const std::vector<unsigned> &map) {
  const Bdd::Manager &bdd = *manager.bddManager;
  Bdd::BDD result = bdd.zero();
  // Each cube entry is 0, 1 or 2 (free); free entries add no literal, the others become the
  // literal of the mapped index, and the terms of all cubes are joined.
  bdd.forEachCube(f, [&](const Bdd::Cube &cube) {
    Bdd::BDD term = bdd.one();
    for (unsigned i = 0; i < cube.size(); ++i)
      if (cube[i] != 2)
        term &= cube[i] ? bdd.var(map[i]) : ~bdd.var(map[i]);
    result |= term;
    return true;
  });
  return result;
}

TEST_F(VariableManagerTest, ThreadPermutationsMoveCubesLikeExplicitPermutations) {
  load("decl g, h; void main() begin decl l, m; l := g; m := l & h; end");
  // Both pc modes are run with counters, so the mappings move locals and counters, plus flags and
  // pc bits in the symbolic mode.
  for (bool symbolicPc : {false, true}) {
    SCOPED_TRACE(symbolicPc ? "symbolic pcs" : "explicit pcs");
    auto manager = ordered(std::make_unique<HVM>(*program, 3, symbolicPc, /*withCounters=*/true), 3);
    const Bdd::Manager &bdd = *manager->bddManager;
    // A function of threads 0 and 1 and the globals, every kind of variable.
    Bdd::BDD f = bdd.zero();
    // bits collects variables of every kind from threads 0 and 1, plus global h; f contains
    // nothing of thread 2.
    std::vector<Bdd::BDD> bits;
    for (unsigned t = 0; t < 2; ++t) {
      for (const auto &entry : manager->threadVariables[t].localVariables) {
        bits.push_back(entry.second.first);
        bits.push_back(entry.second.second);
      }
      for (const auto &bit : manager->threadVariables[t].counterBits)
        bits.push_back(bit.first);
      if (symbolicPc)
        bits.push_back(manager->threadVariables[t].pcBits[0].second);
    }
    bits.push_back(manager->pairOf(global(1)).first);
    // Each term mixes three bits picked by fixed index arithmetic modulo the number of bits, tying
    // together different kinds and threads; with at least eight bits, term 0 uses bits 0, 3 and 7.
    for (std::size_t i = 0; i < bits.size(); ++i)
      f |= bits[i] & ~bits[(i * 5 + 3) % bits.size()] & bits[(i + 7) % bits.size()];

    struct Case {
      const char *name;
      Bdd::BDD actual;
      std::vector<unsigned> map;
    };
    // swapThreads(2, 1) must equal the exchange of 1 and 2, swapWithFirstThread(1) the exchange of
    // 0 and 1, swapThreadLocals an exchange of locals only, and renameThread a one-way mapping.
    std::vector<Case> cases = {
        {"swap 0 2", manager->swapThreads(0, 2, f), explicitMapping(*manager, 0, 2, true, false)},
        {"swap 2 1", manager->swapThreads(2, 1, f), explicitMapping(*manager, 1, 2, true, false)},
        {"first with 1", manager->swapWithFirstThread(1, f), explicitMapping(*manager, 0, 1, true, false)},
        {"locals 0 1", manager->swapThreadLocals(0, 1, f), explicitMapping(*manager, 0, 1, true, true)},
        {"rename 1 to 2", manager->renameThread(1, 2, f), explicitMapping(*manager, 1, 2, false, false)},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.actual, permuteCubes(*manager, f, c.map));
    }
    // Swapping is symmetric in its arguments, the identity for equal threads, and its own inverse.
    EXPECT_EQ(manager->swapThreads(1, 2, f), manager->swapThreads(2, 1, f));
    EXPECT_EQ(manager->swapThreads(1, 1, f), f);
    EXPECT_EQ(manager->swapThreads(0, 2, manager->swapThreads(0, 2, f)), f);

    // Opening a slot at 0 moves threads 0 and 1 to 1 and 2; closing it is
    // answered from the cache.
    std::vector<unsigned> up = explicitMapping(*manager, 1, 2, false, false);
    // The two one-way mappings change disjoint index sets (thread 1's and thread 0's), so
    // overlaying down on up composes them: thread 1 goes to 2 and thread 0 to 1.
    std::vector<unsigned> down = explicitMapping(*manager, 0, 1, false, false);
    for (unsigned i = 0; i < up.size(); ++i)
      if (down[i] != i)
        up[i] = down[i];
    Bdd::BDD opened = manager->permuteToLastThread(0, f);
    EXPECT_EQ(opened, permuteCubes(*manager, f, up));
    // Closing the slot just opened must undo the move and count exactly one free-slot cache hit.
    unsigned hits = ProblemStatistics::instance->freeSlotCacheHits;
    EXPECT_EQ(manager->permuteThreads({0}, opened), f);
    EXPECT_EQ(ProblemStatistics::instance->freeSlotCacheHits, hits + 1);
    // An empty slot list, closing slot 2 of a function without thread 2, and moving thread 2 to
    // the last position all return f and leave the hit count unchanged.
    EXPECT_EQ(manager->permuteThreads({}, f), f);
    EXPECT_EQ(manager->permuteThreads({2}, f), f);
    EXPECT_EQ(manager->permuteToLastThread(2, f), f);
    EXPECT_EQ(ProblemStatistics::instance->freeSlotCacheHits, hits + 1);
    // Closing slot 1 of a function of threads 0 and 2.
    Bdd::BDD threads02 = manager->swapThreads(1, 2, f & ~bits[0]);
    // Closing slot 1 shifts thread 2 down into it, which restores the function.
    EXPECT_EQ(manager->permuteThreads({1}, threads02), f & ~bits[0]);

    // Projection: quantifying the other threads leaves thread 1 and the globals.
    Bdd::BDD projected = f.exist(manager->otherThreadsCubeCached(1));
    for (unsigned t : {0u, 2u})
      EXPECT_EQ(projected.exist(manager->threadVariables[t].threadCube), projected);
    // Keeping threads 0 and 2 drops thread 1's variables and the kept threads' counters.
    Bdd::BDD pairCube = bdd.one();
    // A one-way mapping from thread 1 changes exactly the indices of thread 1's linked variables,
    // which gives the cube of all of them.
    const std::vector<unsigned> thread1 = explicitMapping(*manager, 1, 0, /*swap=*/false, /*localsOnly=*/false);
    for (unsigned i = 0; i < thread1.size(); ++i)
      if (thread1[i] != i)
        pairCube &= bdd.var(i);
    for (unsigned t : {0u, 2u})
      for (const auto &bit : manager->threadVariables[t].counterBits)
        pairCube &= bit.first & bit.second;
    // The expected cube is thread 1's whole cube plus both copies of the counter bits of threads 0
    // and 2.
    EXPECT_EQ(manager->otherThreadsPairCubeCached(0, 2), pairCube);
    // The manager is dropped before the next pc mode builds another one.
    manager.reset();
  }
}

TEST_F(VariableManagerTest, CounterRelations) {
  load(smallProgram);
  auto manager = ordered(std::make_unique<HVM>(*program, 3, false, /*withCounters=*/true), 3);
  // With three threads each counter has two bits, for values 0 to 3.
  ASSERT_EQ(manager->threadVariables[0].counterBits.size(), 2u);
  auto is = [&](unsigned t, unsigned v, bool next) { return manager->counterEquals(t, v, next); };
  const auto &t0 = manager->threadVariables[0];
  // Decrement goes from 3 to 2 and from 2 to 1, increment from 1 to 2 and from 2 to 3; no step
  // enters or leaves 0.
  EXPECT_EQ(t0.decrementRelation, (is(0, 3, false) & is(0, 2, true)) | (is(0, 2, false) & is(0, 1, true)));
  EXPECT_EQ(t0.incrementRelation, (is(0, 1, false) & is(0, 2, true)) | (is(0, 2, false) & is(0, 3, true)));
  Bdd::BDD g = manager->pairOf(global(0)).first;
  // The images apply those steps to thread 0's counter and keep other variables, here g, as they
  // are; from {3, 1} only 3 can decrement, and 0 has no decrement at all.
  EXPECT_EQ(manager->counterIncrementImage(is(0, 1, false) & g, 0), is(0, 2, false) & g);
  EXPECT_EQ(manager->counterDecrementImage(is(0, 3, false) | is(0, 1, false), 0), is(0, 2, false));
  EXPECT_TRUE(manager->counterDecrementImage(is(0, 0, false), 0).isZero());
  // counterSumRelation(i, j) constrains i's next counter to the sum of both current counters
  // modulo 4: 3 + 1 gives 0, and 1 + 2 gives 3.
  Bdd::BDD sum = manager->counterSumRelation(0, 1) & is(0, 3, false) & is(1, 1, false);
  EXPECT_EQ(sum.exist(manager->currentCube), is(0, 0, true)); // 3 + 1 wraps to 0
  EXPECT_EQ((manager->counterSumRelation(1, 2) & is(1, 1, false) & is(2, 2, false)).exist(manager->currentCube),
            is(1, 3, true));
  EXPECT_EQ(manager->initialCounterState(2), is(0, 2, false));

  manager.reset();
  auto single = ordered(std::make_unique<HVM>(*program, 1, false, /*withCounters=*/true), 1);
  // With a single thread the step relations are false, so every image is false.
  EXPECT_TRUE(single->threadVariables[0].decrementRelation.isZero());
  EXPECT_TRUE(single->threadVariables[0].incrementRelation.isZero());
  EXPECT_TRUE(single->counterIncrementImage(single->bddManager->one(), 0).isZero());
  single.reset();
  auto plain = ordered(std::make_unique<HVM>(*program, 2, false, false), 2);
  EXPECT_TRUE(plain->initialCounterState(2).isOne());
}

TEST_F(VariableManagerTest, InitialStateAndFrames) {
  load(smallProgram);
  auto manager = ordered(std::make_unique<HVM>(*program, 2, false, false), 2);
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // initZero is a shared option, so it is saved and restored to leave later tests unaffected.
  bool saved = options.initZero;
  options.initZero = false;
  // Without initZero every valuation is initial.
  EXPECT_TRUE(manager->initialState().isOne());
  options.initZero = true;
  Bdd::BDD g = manager->pairOf(global(0)).first;
  // With initZero the current copies of g and of both threads' l start false.
  EXPECT_EQ(manager->initialState(), ~g & ~manager->pairOf(local(0), 0).first & ~manager->pairOf(local(0), 1).first);
  // initialCounterState(1) covers the globals and only thread 0's locals.
  EXPECT_EQ(manager->initialCounterState(1), ~g & ~manager->pairOf(local(0), 0).first);
  options.initZero = saved;
  const IST::ASTBase &statement = *program->functions.front()->statements.front();
  // The frame of a statement of main keeps g and thread 0's copy of l unchanged, each next copy
  // equal to its current one.
  EXPECT_EQ(manager->unchangedRelationOf(statement),
            manager->pairOf(global(0)).second.xnor(g) &
                manager->pairOf(local(0), 0).second.xnor(manager->pairOf(local(0), 0).first));
  EXPECT_EQ(manager->globalsUnchangedRelation(), manager->pairOf(global(0)).second.xnor(g));
  // An empty symbol list gives the true relation.
  EXPECT_TRUE(manager->unchangedRelation({}).isOne());
}

TEST_F(VariableManagerTest, CountingAndPrintingCubes) {
  load("decl x, y, z; void main() begin skip; end");
  auto manager = ordered(std::make_unique<HVM>(*program, 1, false, false), 1);
  unsigned x = manager->pairOf(global(0)).first.topVar(), y = manager->pairOf(global(1)).first.topVar(),
           z = manager->pairOf(global(2)).first.topVar();
  const Bdd::Manager &bdd = *manager->bddManager;
  Bdd::BDD bx = bdd.var(x), by = bdd.var(y);
  struct Case {
    const char *name;
    Bdd::BDD f;
    std::vector<unsigned> list;
    const char *count;
    const char *printed;
  };
  // The count is 2 to the number of listed indices the BDD leaves open, so tested but unlisted
  // variables such as y in "and over x z" add nothing; printing follows list order with '-' for
  // open positions, and bx | by over {x, y} gives 01 and 1-, counting 1 + 2 = 3.
  std::vector<Case> cases = {
      {"and over x y z", bx & by, {x, y, z}, "2", "11-\n"}, {"and over x z", bx & by, {x, z}, "2", "1-\n"},
      {"and over z x", bx & by, {z, x}, "2", "-1\n"},       {"or over x y", bx | by, {x, y}, "3", "01\n1-\n"},
      {"true", bdd.one(), {x, y, z}, "8", "---\n"},         {"false", bdd.zero(), {x, y, z}, "0", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager->countStates(c.f, c.list).toString(), c.count);
    std::ostringstream out;
    manager->printCubes(out, c.f, c.list);
    EXPECT_EQ(out.str(), c.printed);
  }
  // With an empty list every variable counts: x is fixed, so bx counts 2^(all-1), and printing
  // writes one character per variable.
  unsigned all = bdd.variableCount();
  EXPECT_EQ(manager->countStates(bx, {}).toString(), std::to_string(1ul << (all - 1)));
  std::ostringstream everything;
  manager->printCubes(everything, bx, manager->variables(0));
  EXPECT_EQ(everything.str(), std::string(x, '-') + "1" + std::string(all - x - 1, '-') + "\n");
  // bx | by prints as two cubes, so it has more than one cube but not more than two.
  EXPECT_TRUE(manager->hasMoreCubesThan(bx | by, 1));
  EXPECT_FALSE(manager->hasMoreCubesThan(bx | by, 2));
}

// The count weighs each path of the BDD by 2 to the listed indices it leaves
// open, also where the BDD tests unlisted variables; checked against a walk
// over the cubes, and on a BDD with 2^30 paths that no walk would finish.
TEST_F(VariableManagerTest, CountsFollowThePathsOfTheBdd) {
  // Sixty globals; lists longer than sixty repeat indices, and each repetition doubles the weight
  // of a path that leaves the index open.
  std::string text = "decl g0";
  for (int i = 1; i < 60; ++i)
    text += ", g" + std::to_string(i);
  text += "; void main() begin skip; end";
  load(text.c_str());
  auto manager = ordered(std::make_unique<HVM>(*program, 1, false, false), 1);
  const Bdd::Manager &bdd = *manager->bddManager;
  std::vector<Bdd::BDD> g;
  std::vector<unsigned> index;
  for (unsigned i = 0; i < 60; ++i) {
    g.push_back(manager->pairOf(global(i)).first);
    index.push_back(g.back().topVar());
  }
  // Reference count: walk the cubes and double a cube's weight for each list entry it leaves open;
  // an empty list means every index.
  auto walked = [&](const Bdd::BDD &f, std::vector<unsigned> list) {
    if (list.empty())
      for (unsigned i = 0; i < bdd.variableCount(); ++i)
        list.push_back(i);
    BigInt total = 0;
    bdd.forEachCube(f, [&](const Bdd::Cube &cube) {
      BigInt weight = 1;
      for (unsigned i : list)
        if (cube[i] == 2)
          weight *= int64_t(2);
      total += weight;
      return true;
    });
    return total.toString();
  };
  const Bdd::BDD mixed = (g[0] & g[3]) | (~g[0] & g[5]) | (g[1] ^ g[7]);
  // Lists of 63 to 66 entries: counts on both sides of 2^64, also where only
  // the last shift of a small weight (7 by 2^63) leaves a machine word.
  auto longList = [&index](std::size_t length) {
    // Pads the sixty indices by repeating them from the start; length 63 appends index[0] to
    // index[2].
    std::vector<unsigned> list = index;
    for (std::size_t i = 0; list.size() < length; ++i)
      list.push_back(index[i]);
    return list;
  };
  // The {index[1]} case checks that tested but unlisted variables such as g0 and g2 add no factor,
  // while a path that leaves g1 open still doubles its weight.
  const std::vector<std::pair<Bdd::BDD, std::vector<unsigned>>> cases = {
      {bdd.one(), longList(63)},
      {bdd.one(), longList(64)},
      {g[4] | g[6], longList(63)},
      {g[4] | g[6], longList(64)},
      {mixed, longList(65)},
      {(g[0] & g[1]) | (~g[0] & g[59]), longList(64)},
      {g[57] | g[58] | g[59], longList(66)},
      {(g[0] & g[1]) | (~g[0] & g[2]), {index[1]}}, // tests an unlisted variable
      {(g[0] & g[1]) | (~g[0] & g[2]), {index[2], index[1]}},
      {mixed, {index[3], index[5], index[9]}},
      {mixed, {index[0], index[0], index[7]}}, // a repeated index counts twice
      {mixed, {}},
      {g[4], {index[9]}},
      {bdd.one(), {index[2], index[4]}},
      {bdd.zero(), {index[2]}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(manager->countStates(cases[i].first, cases[i].second).toString(),
              walked(cases[i].first, cases[i].second));
  }
  // pairs forces g[i] = g[i+1] for 30 pairs: 2^30 = 1073741824 paths, each testing all sixty
  // variables, so no listed index is open and both lists count one per path.
  Bdd::BDD pairs = bdd.one();
  for (unsigned i = 0; i < 60; i += 2)
    pairs &= g[i].xnor(g[i + 1]);
  EXPECT_EQ(manager->countStates(pairs, index).toString(), "1073741824");
  EXPECT_EQ(manager->countStates(pairs, {index[0]}).toString(), "1073741824");
}

TEST_F(VariableManagerTest, ValuationsAndDeadGlobalsOfTheBddProgram) {
  load("decl g, h; void main() begin decl l; l := g; h := l; end");
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  unsigned savedParallel = options.parallel;
  // The hybrid builder reads its thread count from parallel, which is set to 2 for the build and
  // restored right after.
  options.parallel = 2;
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  builder.build();
  // Both progress messages are expected, one from the layout and one from building the relations.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Ordering BDD variables for concatenated layout...\nCreating hybrid transition relations... done.\n");
  options.parallel = savedParallel;
  Bdd::BddSymbolTable &table = *builder.getTable();
  HVM &manager = *table.variableManager;
  Bdd::BDD g = manager.pairOf(global(0)).first;
  Bdd::BDD l0 = manager.pairOf(local(0), 0).first, l1 = manager.pairOf(local(0), 1).first;
  std::vector<IST::Symbol *> variables = {global(0), local(0)};
  const auto &nodes = table.functions.front()->statements;
  struct Case {
    const char *name;
    Bdd::BDD valuation;
    std::vector<const Bdd::BddSymbolTable::ASTBase *> pcs;
    const char *printed;
  };
  // Without pcs only values are printed, using thread 0's copy of l; with pcs each thread gets a
  // header, nullptr prints as <dead>, a variable left free prints '-', and false prints headers
  // only.
  std::vector<Case> cases = {
      {"no threads", g & ~l0, {}, "\tg=1, l=0\n"},
      {"two threads",
       g & l1,
       {nodes[1].get(), nullptr},
       "\nThread 0: pc=1\n\tg=1, l=-\n\nThread 1: pc=<dead>\n\tg=1, l=1\n"},
      {"false", manager.bddManager->zero(), {nodes[0].get()}, "\nThread 0: pc=0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    table.printValuation(out, c.valuation, variables, c.pcs);
    EXPECT_EQ(out.str(), c.printed);
  }
  std::ostringstream pcsOnly;
  // An empty variable list prints the pc header alone.
  table.printValuation(pcsOnly, g, {}, {nodes[0].get()});
  EXPECT_EQ(pcsOnly.str(), "\nThread 0: pc=0\n");

  // Empty and all-null node lists give the true cube.
  EXPECT_TRUE(table.commonVariablesCube(std::vector<const Bdd::BddSymbolTable::ASTBase *>{}).isOne());
  EXPECT_TRUE(table.commonVariablesCube(std::vector<const Bdd::BddSymbolTable::ASTBase *>{nullptr}).isOne());
  Bdd::BddSymbolTable::ASTBase &first = *nodes[0], &second = *nodes[1];
  // The dead-global bits set by the builder are cleared first, so the cube depends only on the
  // bits set here; bit i stands for global i.
  first.deadGlobals.reset();
  second.deadGlobals.reset();
  first.deadGlobals.set(0);
  first.deadGlobals.set(1);
  second.deadGlobals.set(1);
  // Null entries are skipped, so first alone gives g and h; adding second leaves only h, whose bit
  // is set in both, which makes the cube the globals whose bit is set in every node.
  EXPECT_EQ(table.commonVariablesCube(std::vector<const Bdd::BddSymbolTable::ASTBase *>{&first, nullptr}),
            g & manager.pairOf(global(1)).first);
  EXPECT_EQ(table.commonVariablesCube(std::vector<const Bdd::BddSymbolTable::ASTBase *>{&first, &second}),
            manager.pairOf(global(1)).first);
  (void)l1;
}

} // namespace
