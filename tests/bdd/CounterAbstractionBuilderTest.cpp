// The counter-abstraction relation builder: for every pair (a, b) of thread
// copies, the relation's image of each one-thread configuration placed on
// copy a equals the explicit one-step successors placed on copy b; the
// violation set equals the explicit failing assertions; plus its errors and
// warnings.

#include "bdd/CounterAbstractionASTBuilder.h"

#include "frontend/ParseProgram.h"
#include "support/ExplicitThreads.h"
#include "support/ProgramText.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef Internal::InternalSymbolTable IST;
using TestSupport::ExplicitState;
using TestSupport::ExplicitThreads;

// build parses, makes the builder with the given thread count and captures stdout around the
// build; TearDown releases the builder before the program and then resets the parser.
class CounterAbstractionBuilderTest : public ::testing::Test {
protected:
  void TearDown() override {
    builder.reset();
    program.reset();
    ParseProgram::instance().reset();
  }
  void build(const std::string &text, unsigned threads) {
    program = TestSupport::buildProgram(text);
    builder = std::make_unique<Bdd::CounterAbstractionASTBuilder>(program.get(), threads);
    testing::internal::CaptureStdout();
    try {
      builder->build();
    } catch (...) {
      output = testing::internal::GetCapturedStdout();
      throw;
    }
    output = testing::internal::GetCapturedStdout();
  }

  std::shared_ptr<IST> program;
  std::unique_ptr<Bdd::CounterAbstractionASTBuilder> builder;
  std::string output;
};

// One thread's configuration on copy t: current or next variables.
Bdd::BDD encode(Bdd::VariableManager &manager, const IST &program, const ExplicitState &state, unsigned t, bool next) {
  // Chooses the next or current copy of a pair and negates it for false.
  auto literal = [next](const Bdd::HybridVariableManager::VariablePair &pair, bool value) {
    const Bdd::BDD &variable = next ? pair.second : pair.first;
    return value ? variable : !variable;
  };
  Bdd::BDD result = manager.bddManager->one();
  // Globals are taken in symbol order, matching the order of state.globals.
  for (std::size_t g = 0; g < state.globals.size(); ++g)
    result &= literal(manager.pairOf(program.globals.symbols[g]), state.globals[g]);
  const IST::ASTFunction &function = *program.functions.front();
  // Only locals[0] and pcs[0] are read: the state describes a single thread.
  for (std::size_t l = 0; l < state.locals[0].size(); ++l)
    result &= literal(manager.pairOf(function.symbols[l], t), state.locals[0][l]);
  const std::vector<Bdd::HybridVariableManager::VariablePair> &bits = manager.threadVariables[t].pcBits;
  // Bit k of the program counter goes to pc bit k; with three bits, pc 5 sets bits 0 and 2 and
  // clears bit 1.
  for (std::size_t k = 0; k < bits.size(); ++k)
    result &= literal(bits[k], ((state.pcs[0] >> k) & 1u) != 0);
  // The flag literal is true when this one thread is the atomic holder.
  result &= literal(manager.threadVariables[t].atomicFlag, state.atomicHolder == 0);
  return result;
}

// Each program covers one construct: swap, constrained havoc, assume, assert, branch,
// nondeterministic loop, atomic block, and labels with goto, dead and return.
const char *const programs[] = {
    "decl g, h; void main() begin decl l; g, l := l, g; h := g & !l; end",
    "decl g; void main() begin decl l; l := * constrain 'l != g; g, l := *, T; end",
    "decl g; void main() begin decl l; assume(g | l); l := !l; end",
    "decl g; void main() begin decl l; assert(g = l); g := l; end",
    "decl g; void main() begin decl l; if l then g := T; else g := F; fi end",
    "decl g; void main() begin while (*) do g := !g; od end",
    "decl g; void main() begin atomic_begin; g := !g; atomic_end; end",
    "decl g; void main() begin decl l; L: skip; l := g; dead l; if g then goto L; fi return; end",
};

} // namespace

TEST_F(CounterAbstractionBuilderTest, PairRelationsMatchExplicitSteps) {
  for (const char *text : programs) {
    for (unsigned threads = 1; threads <= 3; ++threads) {
      SCOPED_TRACE(std::string(text) + "\n" + std::to_string(threads) + " threads");
      builder.reset();
      program.reset();
      build(text, threads);
      Bdd::VariableManager &manager = *builder->manager;
      ASSERT_EQ(builder->relations.size(), threads);
      // A one-thread explicit model is the reference for every pair of copies.
      ExplicitThreads single(*program, 1);
      Bdd::BDD expectedViolations = manager.bddManager->zero();
      for (unsigned a = 0; a < threads; ++a) {
        ASSERT_EQ(builder->relations[a].size(), threads);
        // A failing assertion's state is placed on copy a with the atomic flag quantified away, so
        // violations do not depend on that flag.
        for (const ExplicitState &state : single.allStates())
          if (single.violates(state, 0))
            expectedViolations |=
                encode(manager, *program, state, a, false).exist(manager.threadVariables[a].atomicFlag.first);
        for (unsigned b = 0; b < threads; ++b) {
          const Bdd::BDD &relation = builder->relations[a][b];
          for (const ExplicitState &state : single.allStates()) {
            Bdd::BDD expected = manager.bddManager->zero();
            for (const ExplicitState &next : single.successors(state, 0))
              expected |= encode(manager, *program, next, b, true);
            // Conjoining with the state on copy a and quantifying every current variable leaves
            // only next variables, which are compared with the successors on copy b.
            Bdd::BDD image = relation.andExist(encode(manager, *program, state, a, false), manager.currentCube);
            ASSERT_EQ(image, expected) << "pair " << a << "," << b << " from " << state;
          }
        }
      }
      EXPECT_EQ(builder->violations, expectedViolations);
      EXPECT_NE(output.find("Creating transition relations...\n"), std::string::npos);
    }
  }
}

// One thread gives one relation; with no assertion there are no violations.
TEST_F(CounterAbstractionBuilderTest, OneThreadGivesOneRelationAndNoAssertionNoViolation) {
  build("decl g; void main() begin g := !g; end", 1);
  ASSERT_EQ(builder->relations.size(), 1u);
  ASSERT_EQ(builder->relations[0].size(), 1u);
  EXPECT_FALSE(builder->relations[0][0].isZero());
  EXPECT_TRUE(builder->violations.isZero());
}

TEST_F(CounterAbstractionBuilderTest, ConstantAssumptionWarnsOncePerPair) {
  // With 2 threads there are 2 × 2 pairs, so the warning appears 4 times.
  build("decl g; void main() begin assume(T); end", 2);
  std::size_t warnings = 0;
  // The search resumes one past each hit, so every occurrence is counted once.
  for (std::size_t at = output.find("warning: assumption is always true!\n"); at != std::string::npos;
       at = output.find("warning: assumption is always true!\n", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 4u);
}

TEST_F(CounterAbstractionBuilderTest, ThreadStatementsAreRefused) {
  try {
    build("void main() begin start_thread goto L; L: skip; end", 2);
    FAIL() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "thread_start not supported!");
  }
  // The old builder is released before the old program ahead of the second build.
  builder.reset();
  program.reset();
  try {
    build("void main() begin end_thread; end", 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "thread_end not supported!");
  }
}

namespace {

// Every thread's data, program counter and atomic flag on its own copy.
Bdd::BDD encodeAll(Bdd::VariableManager &manager, const IST &program, const ExplicitState &state) {
  // For each thread t, builds a one-thread state from its pc, the shared globals and its locals,
  // and encodes it on copy t; the globals are conjoined again on each pass with the same literals.
  Bdd::BDD result = manager.bddManager->one();
  for (unsigned t = 0; t < state.pcs.size(); ++t) {
    ExplicitState thread;
    thread.pcs = {state.pcs[t]};
    thread.globals = state.globals;
    thread.locals = {state.locals[t]};
    // With atomicHolder 1 and three threads, thread 1 gets holder 0 and threads 0 and 2 get -1.
    thread.atomicHolder = state.atomicHolder == static_cast<int>(t) ? 0 : -1;
    result &= encode(manager, program, thread, t, false);
  }
  return result;
}

} // namespace

// The interleaving of the threads' own-copy relations, from every thread at
// the first statement, reaches exactly the explicitly reachable states.
TEST_F(CounterAbstractionBuilderTest, OwnCopyRelationsReachTheExplicitStates) {
  for (const char *text : programs) {
    for (unsigned threads = 2; threads <= 3; ++threads) {
      SCOPED_TRACE(std::string(text) + "\n" + std::to_string(threads) + " threads");
      builder.reset();
      program.reset();
      build(text, threads);
      Bdd::VariableManager &manager = *builder->manager;
      Bdd::BDD step = manager.bddManager->zero();
      for (unsigned a = 0; a < threads; ++a) {
        // Thread a moves on its own copy only while no other thread holds the atomic section, and
        // every other copy stays unchanged.
        Bdd::BDD moving = builder->relations[a][a] & manager.othersNotAtomic(a);
        for (unsigned b = 0; b < threads; ++b)
          if (b != a)
            moving &= manager.unchangedThreadRelation(b);
        step |= moving;
      }
      ExplicitThreads explicitThreads(*program, threads);
      Bdd::BDD reached = manager.bddManager->zero();
      for (const ExplicitState &state : explicitThreads.initialStates(false))
        reached |= encodeAll(manager, *program, state);
      // Forward fixpoint: the image is taken over the current cube and renamed back to current
      // variables; the frontier keeps only new states, so the loop ends when nothing new is
      // reached.
      for (Bdd::BDD frontier = reached; !frontier.isZero();) {
        Bdd::BDD next = step.andExist(frontier, manager.currentCube).permute(manager.nextToCurrent);
        frontier = next & !reached;
        reached |= next;
      }
      Bdd::BDD expected = manager.bddManager->zero();
      for (const ExplicitState &state : explicitThreads.reachableStates(false))
        expected |= encodeAll(manager, *program, state);
      EXPECT_EQ(reached, expected);
    }
  }
}
