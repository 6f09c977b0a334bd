// The plain and symbolic counter engines against explicit execution and the
// hybrid engine: for 1 to 3 threads, the explicit states their reached
// states stand for equal the explicitly reachable ones (atomic holders
// aside), their verdicts equal the explicit one, and their thread states
// equal the hybrid engine's on the same encoding.
// VORN_COUNTER_VARIANT_SWEEP=<n> adds n generated programs to the table.

#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterVariantModelChecker.h"
#include "bdd/explicit/HybridModelChecker.h"
#include "bdd/explicit/State.h"
#include "frontend/ParseProgram.h"
#include "support/ExplicitThreads.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"
#include "support/ThreadProgramGenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef Internal::InternalSymbolTable IST;
using namespace Bdd::Concurrent;
using TestSupport::ExplicitState;
using TestSupport::ExplicitThreads;

typedef std::map<std::vector<unsigned>, Bdd::BDD> ValuationsByPcs;
typedef std::map<int, Bdd::BDD> ValuationsByPc;

const char *const programs[] = {
    "decl g, h; void main() begin decl l; g, l := l, g; h := g & !l; end",
    "decl g; void main() begin decl l; l := * constrain 'l != g; g, l := *, T; end",
    "decl g; void main() begin decl l; assume(g | l); l := !l; end",
    "decl g; void main() begin decl l; assert(g = l); g := l; end",
    "decl g; void main() begin decl l; if l then g := T; else g := F; fi end",
    "decl g; void main() begin while (*) do g := !g; od end",
    "decl g; void main() begin atomic_begin; g := !g; atomic_end; end",
    // Races on g: fails from two threads on, unless the section is atomic.
    "decl g; void main() begin decl l; l := *; g := l; assert(g = l); end",
    "decl g; void main() begin decl l; l := *; atomic_begin; g := l; assert(g = l); atomic_end; end",
    "decl g; void main() begin decl l; L: skip; l := g; dead l; if g then goto L; fi return; end",
    // A lock made of an atomic test-and-set.
    "decl lock, c; void main() begin decl l; L: atomic_begin; if lock then atomic_end; goto L; fi lock := T; "
    "atomic_end; c := T; l := c; assert(l); c := F; lock := F; end",
    "void main() begin skip; end",
};

class CounterVariantAgreementTest : public ::testing::Test {
protected:
  void SetUp() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    savedParallel = options.parallel;
    savedQuiet = options.quiet;
    savedPor = options.porMode;
    options.quiet = true;
    options.porMode = ModelCheckingOptions::POR_NONE;
  }
  void TearDown() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.parallel = savedParallel;
    options.quiet = savedQuiet;
    options.porMode = savedPor;
    ParseProgram::instance().reset();
  }
  unsigned savedParallel = 1;
  bool savedQuiet = false;
  ModelCheckingOptions::PorMode_t savedPor = ModelCheckingOptions::POR_NONE;
};

Bdd::BDD encodeData(Bdd::HybridVariableManager &manager, const IST &program, const ExplicitState &state) {
  Bdd::BDD result = manager.bddManager->one();
  for (std::size_t g = 0; g < state.globals.size(); ++g) {
    const Bdd::BDD &variable = manager.pairOf(program.globals.symbols[g]).first;
    result &= state.globals[g] ? variable : !variable;
  }
  const IST::ASTFunction &function = *program.functions.front();
  for (unsigned t = 0; t < state.locals.size(); ++t)
    for (std::size_t l = 0; l < state.locals[t].size(); ++l) {
      const Bdd::BDD &variable = manager.pairOf(function.symbols[l], t).first;
      result &= state.locals[t][l] ? variable : !variable;
    }
  return result;
}

Bdd::BDD &entry(ValuationsByPcs &map, const std::vector<unsigned> &key, Bdd::HybridVariableManager &manager) {
  Bdd::BDD &slot = map[key];
  if (slot.isNull())
    slot = manager.bddManager->zero();
  return slot;
}

// Reachable valuations per program-counter vector, and whether an enabled
// thread can stand at a failing assertion.
ValuationsByPcs explicitReachable(Bdd::HybridVariableManager &manager, IST &program, unsigned threads,
                                  bool &failing) {
  ExplicitThreads explicitThreads(program, threads);
  ValuationsByPcs result;
  failing = false;
  for (const ExplicitState &state : explicitThreads.reachableStates(false)) {
    entry(result, state.pcs, manager) |= encodeData(manager, program, state);
    for (unsigned t = 0; t < threads; ++t)
      if (state.atomicHolder < 0 || state.atomicHolder == static_cast<int>(t))
        failing = failing || explicitThreads.violates(state, t);
  }
  return result;
}

// Counter bits never belong to an explicit valuation.
Bdd::BDD counterCube(Bdd::HybridVariableManager &manager) {
  Bdd::BDD cube = manager.bddManager->one();
  for (const auto &thread : manager.threadVariables)
    cube &= thread.counterCurrentCube;
  return cube;
}

ValuationsByPcs byPcs(const StateSet &states, Bdd::HybridVariableManager &manager, unsigned terminated) {
  ValuationsByPcs result;
  Bdd::BDD counters = counterCube(manager);
  for (const StatePtr &state : states) {
    std::vector<unsigned> key;
    for (Bdd::BddSymbolTable::ASTBase *pc : state->pcs)
      key.push_back(pc ? static_cast<unsigned>(pc->number) : terminated);
    entry(result, key, manager) |= state->data.exist(counters);
  }
  for (auto it = result.begin(); it != result.end();)
    it = it->second.isZero() ? result.erase(it) : std::next(it);
  return result;
}

ValuationsByPc byPc(const ThreadStateSet &set) {
  ValuationsByPc result;
  for (const ThreadStatePtr &threadState : set)
    result[threadState->pc ? threadState->pc->number : -1] = threadState->data;
  return result;
}

ValuationsByPc hybridThreadStates(Bdd::BddSymbolTable *table) {
  testing::internal::CaptureStdout();
  HybridModelChecker hybrid(table);
  hybrid.check();
  testing::internal::GetCapturedStdout();
  ThreadStateSet set;
  for (const StatePtr &state : hybrid.reached)
    state->collectThreadStates(set);
  return byPc(set);
}

std::string describe(const ValuationsByPcs &map) {
  std::ostringstream out;
  for (const auto &entry : map) {
    for (unsigned pc : entry.first)
      out << pc << " ";
    out << ": " << entry.second.id() << "\n";
  }
  return out.str();
}

void collect(const PlainCounterModelChecker &checker, StateSet &states, ThreadStateSet &threadStates, unsigned) {
  checker.reached.forEach([&](const CounterState::Ptr &state) {
    state->toStates(states);
    state->collectThreadStates(threadStates);
  });
}

void collect(const SymbolicCounterModelChecker &checker, StateSet &states, ThreadStateSet &threadStates,
             unsigned threads) {
  checker.reached.forEach([&](const SymbolicCounterState::Ptr &state) {
    state->toStates(states, threads);
    state->threadStates(threadStates);
  });
}

template <class Checker, class Builder> void compareEngine(const std::string &text, unsigned threads) {
  SCOPED_TRACE(text + "\n" + std::to_string(threads) + " threads");
  ModelCheckingOptions::instance().parallel = threads;
  std::shared_ptr<IST> program = TestSupport::buildProgram(text);
  testing::internal::CaptureStdout();
  Builder builder(program.get());
  builder.build();
  Checker checker(builder.getTable());
  checker.check();
  std::string output = testing::internal::GetCapturedStdout();
  Bdd::HybridVariableManager &manager = *builder.getTable()->variableManager;
  const unsigned terminated = static_cast<unsigned>(program->functions.front()->statements.size());

  bool failing = false;
  ValuationsByPcs expected = explicitReachable(manager, *program, threads, failing);
  StateSet explicitStates;
  ThreadStateSet threadStates;
  collect(checker, explicitStates, threadStates, threads);
  ValuationsByPcs actual = byPcs(explicitStates, manager, terminated);
  EXPECT_EQ(actual, expected) << "counter:\n" << describe(actual) << "explicit:\n" << describe(expected);
  EXPECT_EQ(checker.error, failing) << output;
  EXPECT_NE(output.find(failing ? "VERIFICATION FAILED" : "VERIFICATION SUCCESSFUL"), std::string::npos);
  EXPECT_EQ(byPc(threadStates), hybridThreadStates(builder.getTable()));
}

int sweepSize() {
  const char *text = std::getenv("VORN_COUNTER_VARIANT_SWEEP");
  return text ? std::atoi(text) : 3;
}

std::vector<std::string> programTable() {
  std::vector<std::string> table(std::begin(programs), std::end(programs));
  TestSupport::ThreadProgramShape shape;
  shape.statements = 4;
  shape.locals = 1;
  shape.globals = 2;
  for (int seed = 0; seed < sweepSize(); ++seed)
    table.push_back(TestSupport::generateThreadProgram(static_cast<uint32_t>(seed), shape));
  return table;
}

} // namespace

TEST_F(CounterVariantAgreementTest, PlainEngineAgreesWithExplicitAndHybrid) {
  for (const std::string &text : programTable())
    for (unsigned threads = 1; threads <= 3; ++threads)
      compareEngine<PlainCounterModelChecker, Bdd::HybridASTBuilder>(text, threads);
}

TEST_F(CounterVariantAgreementTest, SymbolicEngineAgreesWithExplicitAndHybrid) {
  for (const std::string &text : programTable())
    for (unsigned threads = 1; threads <= 3; ++threads)
      compareEngine<SymbolicCounterModelChecker, Bdd::SymbolicCounterASTBuilder>(text, threads);
}
