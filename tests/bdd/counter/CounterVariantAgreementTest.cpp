// The plain and symbolic counter engines against explicit execution and the
// hybrid engine: for 1 to 3 threads, the explicit states their reached
// states stand for equal the explicitly reachable ones (atomic holders
// aside), their verdicts equal the explicit one, and their thread states
// equal the hybrid engine's on the same encoding.
// VORN_COUNTER_VARIANT_SWEEP=<n> adds n generated programs to the table.

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CounterVariantModelChecker.h"
#include "bdd/explicit/HybridModelChecker.h"
#include "bdd/explicit/State.h"
#include "frontend/ParseProgram.h"
#include "support/ExplicitThreads.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"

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

// Maps each program-counter vector, with one entry per thread, to the disjunction of all data
// valuations reached at it; the explicit and engine sides are both brought into this shape so that
// they can be compared with ==.
typedef std::map<std::vector<unsigned>, Bdd::BDD> ValuationsByPcs;
// Keyed by one thread's statement number, with -1 for a terminated thread, as byPc fills it.
typedef std::map<int, Bdd::BDD> ValuationsByPc;

// The hand-written cases; programTable appends generated ones. Each test runs every entry with 1
// to 3 threads and turns on --init-zero for each index i with i % 3 == 1, that is, entries 1, 4, 7
// and so on.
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
    // Two threads read g0 at one time and wait; a third changes g0 inside an
    // atomic section: the waiting threads' locals stay equal.
    "decl g0, g1; void main() begin decl l0; l0 := (g0 = (g1 & F)); skip; atomic_begin; "
    "g0 := * constrain ('g1 = g1); g0, l0 := !(g0), F; atomic_end; assume(T); end",
};

class CounterVariantAgreementTest : public ::testing::Test {
protected:
  // Saves the four options that these tests overwrite. It turns off partial-order reduction so
  // that the engines' full reached sets can be compared; compareReducedVerdicts sets a mode
  // itself. Thread count and init-zero are set per run, so they are only saved here.
  void SetUp() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    savedParallel = options.parallel;
    savedQuiet = options.quiet;
    savedPor = options.porMode;
    savedInitZero = options.initZero;
    options.quiet = true;
    options.porMode = ModelCheckingOptions::POR_NONE;
  }
  // Restores the saved options and resets the parser singleton, so that the next test parses its
  // program from a clean state.
  void TearDown() override {
    ModelCheckingOptions &options = ModelCheckingOptions::instance();
    options.parallel = savedParallel;
    options.quiet = savedQuiet;
    options.porMode = savedPor;
    options.initZero = savedInitZero;
    ParseProgram::instance().reset();
  }
  unsigned savedParallel = 1;
  bool savedQuiet = false;
  bool savedInitZero = false;
  ModelCheckingOptions::PorMode_t savedPor = ModelCheckingOptions::POR_NONE;
};

// Builds one full valuation as a cube of literals. Each global is its current-state variable or
// that variable's negation. Local l of thread t uses copy t of main's symbol l, so only main's
// locals are encoded. Example: globals {T} and locals [[F], [T]] give g & !l@0 & l@1.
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

// map[key] default-constructs a null BDD, which is turned into false here so that callers can |=
// into it. An absent key and a key mapped to false are kept apart only by byPcs erasing false
// entries.
Bdd::BDD &entry(ValuationsByPcs &map, const std::vector<unsigned> &key, Bdd::HybridVariableManager &manager) {
  Bdd::BDD &slot = map[key];
  if (slot.isNull())
    slot = manager.bddManager->zero();
  return slot;
}

// Reachable valuations per program-counter vector, and whether an enabled
// thread can stand at a failing assertion.
ValuationsByPcs explicitReachable(Bdd::HybridVariableManager &manager, IST &program, unsigned threads, bool initZero,
                                  bool &failing) {
  // Only enabled threads count toward the failing verdict: every thread when no one holds the
  // atomic section (holder < 0), otherwise the holder alone.
  ExplicitThreads explicitThreads(program, threads);
  ValuationsByPcs result;
  failing = false;
  for (const ExplicitState &state : explicitThreads.reachableStates(initZero)) {
    // States that share a pc vector but differ in data are OR-ed into one entry.
    entry(result, state.pcs, manager) |= encodeData(manager, program, state);
    for (unsigned t = 0; t < threads; ++t)
      if (state.atomicHolder < 0 || state.atomicHolder == static_cast<int>(t))
        failing = failing || explicitThreads.violates(state, t);
  }
  return result;
}

// Counter bits never belong to an explicit valuation.
Bdd::BDD counterCube(Bdd::HybridVariableManager &manager) {
  // Starts from true and conjoins each thread's counter cube, so it quantifies out every thread's
  // counter bits at once.
  Bdd::BDD cube = manager.bddManager->one();
  for (const auto &thread : manager.threadVariables)
    cube &= thread.counterCurrentCube;
  return cube;
}

// Turns the engine's explicit states into the same map as explicitReachable. A null pc, meaning a
// terminated thread, is keyed by `terminated`, which compareEngine sets to main's statement count.
ValuationsByPcs byPcs(const StateSet &states, Bdd::HybridVariableManager &manager, unsigned terminated) {
  ValuationsByPcs result;
  Bdd::BDD counters = counterCube(manager);
  for (const StatePtr &state : states) {
    std::vector<unsigned> key;
    for (Bdd::BddSymbolTable::ASTBase *pc : state->pcs)
      key.push_back(pc ? static_cast<unsigned>(pc->number) : terminated);
    // Counter bits are quantified away because the explicit side has no such variables.
    entry(result, key, manager) |= state->data.exist(counters);
  }
  // Drops pc vectors whose data came out false, so they do not show up as reached.
  for (auto it = result.begin(); it != result.end();)
    it = it->second.isZero() ? result.erase(it) : std::next(it);
  return result;
}

// Keeps one BDD per pc; if the set holds several thread states at the same pc, the last one
// iterated wins.
ValuationsByPc byPc(const ThreadStateSet &set) {
  ValuationsByPc result;
  for (const ThreadStatePtr &threadState : set)
    result[threadState->pc ? threadState->pc->number : -1] = threadState->data;
  return result;
}

// Runs the hybrid engine on the same table, and so on the same variable encoding, so that its
// thread-state BDDs can be compared directly. Its printed output is captured and thrown away.
ValuationsByPc hybridThreadStates(Bdd::BddSymbolTable *table) {
  testing::internal::CaptureStdout();
  HybridModelChecker hybrid(table);
  hybrid.check();
  testing::internal::GetCapturedStdout();
  ThreadStateSet set;
  hybrid.reached.collectThreadStates(*table->variableManager, set);
  return byPc(set);
}

// The program-counter vectors whose valuations differ, each with "+" when
// the engine has more, "-" when fewer, "~" otherwise.
std::string difference(const ValuationsByPcs &actual, const ValuationsByPcs &expected) {
  std::ostringstream out;
  std::map<std::vector<unsigned>, std::pair<Bdd::BDD, Bdd::BDD>> both;
  for (const auto &entry : actual)
    both[entry.first].first = entry.second;
  for (const auto &entry : expected)
    both[entry.first].second = entry.second;
  for (const auto &entry : both) {
    const Bdd::BDD &a = entry.second.first, &e = entry.second.second;
    if (!a.isNull() && !e.isNull() && a == e)
      continue;
    for (unsigned pc : entry.first)
      out << pc << " ";
    out << (e.isNull() || (!a.isNull() && e.leq(a)) ? "+" : a.isNull() || a.leq(e) ? "-" : "~") << "\n";
  }
  return out.str();
}

// The thread count is unused here; it only gives this overload the same call shape as the symbolic
// one, whose toStates needs it.
void collect(const PlainCounterModelChecker &checker, StateSet &states, ThreadStateSet &threadStates, unsigned) {
  checker.reached.forEach([&](const CounterState::Ptr &state) {
    state->toStates(states);
    state->collectThreadStates(threadStates);
  });
}

void collect(const SymbolicCounterModelChecker &checker, StateSet &states, ThreadStateSet &threadStates,
             unsigned threads) {
  // Each reached symbolic state adds every explicit state it stands for, plus its thread states.
  checker.reached.forEach([&](const SymbolicCounterState::Ptr &state) {
    state->toStates(states, threads);
    state->threadStates(threadStates);
  });
}

// One run of an engine on a program with the current options; `analysed`
// runs the analyses the partial-order reductions read (future accesses,
// cycles), as a runner does.
template <class Checker, class Builder> struct EngineRun {
  // Every step up to the check runs under a captured stdout, so that the verdict line ends up in
  // `output`. The analyses must come before builder.build(), because the builder reads what they
  // compute.
  explicit EngineRun(const std::string &text, bool analysed = false)
      : program(TestSupport::buildProgram(text)), builder(program.get()) {
    testing::internal::CaptureStdout();
    if (analysed) {
      Internal::RecursiveFunctionsVisitor(*program).run();
      Internal::SetCycleInformation(*program).run();
      Internal::BlockBuilderVisitor().build(*program);
      Internal::LiveVariableAnalysis(*program).run();
    }
    builder.build();
    checker = std::make_unique<Checker>(builder.getTable());
    checker->check();
    output = testing::internal::GetCapturedStdout();
  }
  std::shared_ptr<IST> program; // declared first: freed after the builder
  Builder builder;
  std::unique_ptr<Checker> checker;
  std::string output;
};

// Sets thread count and init-zero before EngineRun is constructed, since the builder and checker
// read these options when they are created.
template <class Checker, class Builder> void compareEngine(const std::string &text, unsigned threads, bool initZero) {
  SCOPED_TRACE(text + "\n" + std::to_string(threads) + " threads" + (initZero ? ", --init-zero" : ""));
  ModelCheckingOptions::instance().parallel = threads;
  ModelCheckingOptions::instance().initZero = initZero;
  EngineRun<Checker, Builder> run(text);
  Bdd::HybridVariableManager &manager = *run.builder.getTable()->variableManager;
  // Statement numbers run from 0, so main's statement count never clashes with a real pc and can
  // stand for a terminated thread.
  const unsigned terminated = static_cast<unsigned>(run.program->functions.front()->statements.size());

  bool failing = false;
  ValuationsByPcs expected = explicitReachable(manager, *run.program, threads, initZero, failing);
  StateSet explicitStates;
  ThreadStateSet threadStates;
  collect(*run.checker, explicitStates, threadStates, threads);
  ValuationsByPcs actual = byPcs(explicitStates, manager, terminated);
  // Checks the reached states, then the error flag against the explicit verdict, then the printed
  // verdict string, then the per-pc thread states against the hybrid engine.
  EXPECT_TRUE(actual == expected) << difference(actual, expected);
  EXPECT_EQ(run.checker->error, failing) << run.output;
  EXPECT_NE(run.output.find(failing ? "VERIFICATION FAILED" : "VERIFICATION SUCCESSFUL"), std::string::npos);
  EXPECT_EQ(byPc(threadStates), hybridThreadStates(run.builder.getTable()));
}

// Defaults to 3 generated programs. A value that is not a number makes atoi return 0, which adds
// none.
int sweepSize() {
  const char *text = std::getenv("VORN_COUNTER_VARIANT_SWEEP");
  return text ? std::atoi(text) : 3;
}

// With a partial-order reduction the reached states shrink; the verdict
// stays the explicit one. Two threads in the CI sample, also three in a sweep.
template <class Checker, class Builder> void compareReducedVerdicts(const std::string &text) {
  // car reduces nothing here and car-ample acts as ample.
  for (auto mode :
       {ModelCheckingOptions::POR_AMPLE, ModelCheckingOptions::POR_PER, ModelCheckingOptions::POR_AMPLE_PER})
    for (unsigned threads = 2; threads <= (sweepSize() > 3 ? 3u : 2u); ++threads) {
      // Three threads are tried only when the sweep asks for more than 3 programs; otherwise only
      // two.
      SCOPED_TRACE(text + "\n" + std::to_string(threads) + " threads, --por mode " + std::to_string(mode));
      ModelCheckingOptions::instance().porMode = mode;
      ModelCheckingOptions::instance().parallel = threads;
      // Reductions read the analyses' results, so the run has them computed first.
      EngineRun<Checker, Builder> run(text, /*analysed=*/true);
      bool failing = false;
      // Only the verdict is compared here; the explicit reachable map is thrown away, because
      // reduced runs reach fewer states.
      explicitReachable(*run.builder.getTable()->variableManager, *run.program, threads, false, failing);
      EXPECT_EQ(run.checker->error, failing);
    }
}

// The generated programs have 4 statements, 1 local in main and 2 globals, from seeds 0 to
// sweepSize() - 1, so a given sweep size always yields the same table.
std::vector<std::string> programTable() {
  std::vector<std::string> table(std::begin(programs), std::end(programs));
  TestSupport::ProgramShape shape = TestSupport::threadProgramShape();
  shape.statements = 4;
  shape.mainLocals = 1;
  shape.globals = 2;
  for (int seed = 0; seed < sweepSize(); ++seed)
    table.push_back(TestSupport::generateProgram(static_cast<uint32_t>(seed), shape));
  return table;
}

} // namespace

// Every table entry runs with 1, 2 and 3 threads, through the plain engine with the hybrid
// builder.
TEST_F(CounterVariantAgreementTest, PlainEngineAgreesWithExplicitAndHybrid) {
  std::vector<std::string> table = programTable();
  for (std::size_t i = 0; i < table.size(); ++i)
    for (unsigned threads = 1; threads <= 3; ++threads)
      compareEngine<PlainCounterModelChecker, Bdd::HybridASTBuilder>(table[i], threads, i % 3 == 1);
}

// Same sweep as the plain test, but the symbolic engine needs its own builder.
TEST_F(CounterVariantAgreementTest, SymbolicEngineAgreesWithExplicitAndHybrid) {
  std::vector<std::string> table = programTable();
  for (std::size_t i = 0; i < table.size(); ++i)
    for (unsigned threads = 1; threads <= 3; ++threads)
      compareEngine<SymbolicCounterModelChecker, Bdd::SymbolicCounterASTBuilder>(table[i], threads, i % 3 == 1);
}

// Each program runs through both engines under every reduction mode listed in
// compareReducedVerdicts.
TEST_F(CounterVariantAgreementTest, ReducedRunsKeepTheVerdict) {
  for (const std::string &text : programTable()) {
    compareReducedVerdicts<PlainCounterModelChecker, Bdd::HybridASTBuilder>(text);
    compareReducedVerdicts<SymbolicCounterModelChecker, Bdd::SymbolicCounterASTBuilder>(text);
  }
}
