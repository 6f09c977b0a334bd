// The relations of the hybrid and single-BDD builders against explicit
// execution: for 1 to 3 threads and every statement kind, the pairs (state,
// successor) of each relation equal the explicit one-step successors.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/HybridASTBuilder.h"
#include "bdd/SingleBddASTBuilder.h"
#include "frontend/ParseProgram.h"
#include "support/ExplicitThreads.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

namespace {

// Checks, for each program in the table and for 1 to 3 threads, that the relations built by
// HybridASTBuilder and SingleBddASTBuilder agree with ExplicitThreads. Explicit states become BDDs
// through encodeData and encodeFull, and image applies a relation to such a BDD and renames the
// result back to current variables, so both sides are compared as sets of current-state cubes. The
// hybrid test splits each statement into (target pc, relation) steps with nodeSteps, moves them
// onto every thread and compares the results per target pc. The single-BDD tests compare whole
// successor sets, error states and the reachable set. The fixture parses the program before each
// test, then restores the global parallel option and resets the parser singleton afterwards.
typedef Internal::InternalSymbolTable IST;
typedef Bdd::BddSymbolTable T;
using TestSupport::ExplicitState;
using TestSupport::ExplicitThreads;

// One suite parameter: name becomes the gtest name after sanitising, and text is parsed in SetUp.
struct ProgramCase {
  const char *name;
  const char *text;
};

// Programs that declare a local give every thread its own copy of it, so the loops over threads
// also exercise the renaming between threads.
const std::vector<ProgramCase> programs = {
    {"parallel assign", "decl g, h; void main() begin decl l; g, l := l, g; h := g & !l; end"},
    {"nondet assign with constrain", "decl g; void main() begin decl l; l := * constrain 'l != g; g, l := *, T; end"},
    {"assume", "decl g; void main() begin decl l; assume(g | l); l := !l; end"},
    {"assert", "decl g; void main() begin decl l; assert(g = l); g := l; end"},
    {"if else", "decl g; void main() begin decl l; if l then g := T; else g := F; fi end"},
    {"while star", "decl g; void main() begin while (*) do g := !g; od end"},
    {"if star", "decl g; void main() begin if (*) then g := T; fi end"},
    {"atomic", "decl g; void main() begin atomic_begin; g := !g; atomic_end; end"},
    {"goto skip dead return",
     "decl g; void main() begin decl l; L: skip; l := g; dead l; if g then goto L; fi return; end"},
    {"constrain over old and new", "decl g, h; void main() begin g, h := *, * constrain 'g => h; end"},
    {"no variables", "void main() begin skip; end"},
};

// Builders in the tests receive program.get() and are local to the test body, so they end before
// TearDown drops the program.
class RelationTest : public ::testing::TestWithParam<ProgramCase> {
protected:
  void SetUp() override {
    program = TestSupport::buildProgram(GetParam().text);
    // parallel is a process-wide option that the hybrid test overwrites, so it is saved here and
    // put back in TearDown for later tests.
    savedParallel = ModelCheckingOptions::instance().parallel;
  }
  void TearDown() override {
    ModelCheckingOptions::instance().parallel = savedParallel;
    // The program is dropped before the parser singleton is reset, so the next parameter starts
    // from a fresh parser.
    program.reset();
    ParseProgram::instance().reset();
  }

  std::shared_ptr<IST> program;
  unsigned savedParallel = 1;
};

// Current (or next) copies of the data of an explicit state.
Bdd::BDD encodeData(Bdd::HybridVariableManager &manager, const IST &program, const ExplicitState &state, bool next) {
  // Starts from true and conjoins one literal per variable; with no variables, as in the "no
  // variables" case, the encoding stays true.
  Bdd::BDD result = manager.bddManager->one();
  // Picks the current (first) or next (second) copy of the pair and negates it for a false value.
  auto literal = [next](const Bdd::HybridVariableManager::VariablePair &pair, bool value) {
    const Bdd::BDD &variable = next ? pair.second : pair.first;
    return value ? variable : !variable;
  };
  // The position of a global in the explicit state matches its position in globals.symbols, so the
  // same index serves both.
  for (std::size_t g = 0; g < state.globals.size(); ++g)
    result &= literal(manager.pairOf(program.globals.symbols[g]), state.globals[g]);
  // Locals come from main only; thread t's value for local l is encoded on the t-th copy of symbol
  // l.
  const IST::ASTFunction &function = *program.functions.front();
  for (unsigned t = 0; t < state.locals.size(); ++t)
    for (std::size_t l = 0; l < state.locals[t].size(); ++l)
      result &= literal(manager.pairOf(function.symbols[l], t), state.locals[t][l]);
  return result;
}

// Data, program counters and atomic flags.
Bdd::BDD encodeFull(Bdd::VariableManager &manager, const IST &program, const ExplicitState &state) {
  Bdd::BDD result = encodeData(manager, program, state, false);
  for (unsigned t = 0; t < state.pcs.size(); ++t) {
    // Each thread's pc bits must equal its explicit pc. Its atomic flag is true only for the
    // thread recorded as atomicHolder, so a holder value that matches no thread index leaves every
    // flag false.
    result &= manager.pcEquals(t, state.pcs[t]);
    const Bdd::BDD &flag = manager.threadVariables[t].atomicFlag.first;
    result &= state.atomicHolder == static_cast<int>(t) ? flag : !flag;
  }
  return result;
}

Bdd::BDD image(Bdd::HybridVariableManager &manager, const Bdd::BDD &relation, const Bdd::BDD &state) {
  // Conjoining while quantifying the current variables leaves the successors over next variables;
  // renaming next to current makes them comparable with encodeData(..., false).
  return relation.andExist(state, manager.currentCube).permute(manager.nextToCurrent);
}

// One step of one thread from one node: (target pc, relation over thread 0).
std::vector<std::pair<unsigned, Bdd::BDD>> nodeSteps(Bdd::HybridVariableManager &manager, T::ASTBase &node,
                                                     unsigned terminated) {
  // A null target means the thread leaves the function, and it maps to the explicit terminated pc.
  auto pcOf = [terminated](const T::ASTBase *target) {
    return target ? static_cast<unsigned>(target->number) : terminated;
  };
  // Frame that keeps the statement's variables unchanged, used by kinds whose step only moves the
  // pc.
  Bdd::BDD frame = manager.unchangedRelationOf(*node.origin);
  std::vector<std::pair<unsigned, Bdd::BDD>> steps;
  switch (node.kind) {
  case T::ASSIGN:
    steps.emplace_back(pcOf(node.next()), node.asAssign()->transition);
    break;
  case T::ASSUME:
    steps.emplace_back(pcOf(node.next()), node.asAssume()->transition);
    break;
  case T::GOTO: {
    T::ASTGoto &jump = *node.asGoto();
    // For a conditional goto, targets[0] is taken under the condition and targets[1] under its
    // negation, each with its own transition.
    if (!jump.condition.isNull()) {
      steps.emplace_back(pcOf(jump.targets.at(0)), jump.conditionTransition);
      steps.emplace_back(pcOf(jump.targets.at(1)), jump.negatedTransition);
    } else {
      for (T::ASTBase *target : jump.targets)
        steps.emplace_back(pcOf(target), frame);
    }
    break;
  }
  // A return always ends the thread, whatever node follows it.
  case T::RETURN:
    steps.emplace_back(terminated, frame);
    break;
  // Every other kind advances to next() under the frame; for assert, the condition is checked
  // separately in the hybrid test.
  default:
    steps.emplace_back(pcOf(node.next()), frame);
    break;
  }
  return steps;
}

TEST_P(RelationTest, HybridRelationsMatchExplicitSteps) {
  for (unsigned threads = 1; threads <= 3; ++threads) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    // The hybrid builder takes its thread count from this global option, not from a constructor
    // argument.
    ModelCheckingOptions::instance().parallel = threads;
    // The builder prints progress; the output is captured and discarded so it stays out of the
    // test log.
    testing::internal::CaptureStdout();
    Bdd::HybridASTBuilder builder(program.get());
    builder.build();
    testing::internal::GetCapturedStdout();
    Bdd::HybridVariableManager &manager = *builder.getTable()->variableManager;
    ExplicitThreads explicitThreads(*program, threads);
    T::ASTFunction &function = *builder.getTable()->functions.front();
    // BDD nodes and parsed statements must correspond one to one, because node numbers serve as
    // the explicit pcs.
    ASSERT_EQ(function.statements.size(), program->functions.front()->statements.size());
    for (const auto &node : function.statements) {
      SCOPED_TRACE("node " + std::to_string(node->number));
      // Both sides use node numbers as pcs, so each BDD node must carry the number of its origin.
      ASSERT_EQ(node->number, node->origin->number);
      auto steps = nodeSteps(manager, *node, explicitThreads.terminatedPc());
      for (unsigned t = 0; t < threads; ++t) {
        std::vector<std::pair<unsigned, Bdd::BDD>> moved;
        for (const auto &step : steps) {
          // Steps are built for thread 0; swapWithFirstThread moves them to thread t, and the
          // conjunction pins every other thread's variables.
          Bdd::BDD relation = manager.swapWithFirstThread(t, step.second);
          for (unsigned other = 0; other < threads; ++other)
            if (other != t)
              relation &= manager.unchangedThreadRelation(other);
          moved.emplace_back(step.first, relation);
        }
        // Runs over every explicit initial valuation with thread t placed at this node. Pcs are
        // tracked by the map keys, so only data is encoded.
        for (ExplicitState state : explicitThreads.initialStates(false)) {
          state.pcs[t] = static_cast<unsigned>(node->number);
          Bdd::BDD current = encodeData(manager, *program, state, false);
          std::map<unsigned, Bdd::BDD> expected, actual;
          for (const ExplicitState &next : explicitThreads.successors(state, t)) {
            // Successor data is grouped by thread t's new pc; a freshly inserted slot holds a null
            // BDD and is first set to false.
            Bdd::BDD &slot = expected[next.pcs[t]];
            if (slot.isNull())
              slot = manager.bddManager->zero();
            slot |= encodeData(manager, *program, next, false);
          }
          for (const auto &step : moved) {
            Bdd::BDD &slot = actual[step.first];
            if (slot.isNull())
              slot = manager.bddManager->zero();
            // Several steps may share a target, so their images are joined.
            slot |= image(manager, step.second, current);
          }
          // A step with an empty image, such as assume(g | l) from g = l = 0, has no explicit
          // successor and so no expected key; dropping such entries lets the sizes match.
          for (auto it = actual.begin(); it != actual.end();)
            it = it->second.isZero() ? actual.erase(it) : std::next(it);
          ASSERT_EQ(actual.size(), expected.size()) << "thread " << t << " from " << state;
          for (const auto &entry : expected)
            ASSERT_EQ(actual[entry.first], entry.second) << "thread " << t << " from " << state;
          // For assert, the condition moved to thread t must miss the current state exactly when
          // explicit execution reports a violation.
          if (node->kind == T::ASSERT) {
            Bdd::BDD condition = manager.swapWithFirstThread(t, node->asAssert()->condition);
            EXPECT_EQ((condition & current).isZero(), explicitThreads.violates(state, t));
          }
        }
      }
    }
  }
}

TEST_P(RelationTest, SingleBddRelationMatchesExplicitSteps) {
  for (unsigned threads = 1; threads <= 3; ++threads) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    testing::internal::CaptureStdout();
    // The single-BDD builder gets the thread count directly and encodes pcs and atomic flags, so
    // whole states are compared.
    Bdd::SingleBddASTBuilder builder(program.get(), threads);
    builder.build();
    testing::internal::GetCapturedStdout();
    Bdd::VariableManager &manager = *builder.variableManager;
    ExplicitThreads explicitThreads(*program, threads);
    // Runs over every explicit state, reachable or not; the image must equal the union of the
    // successors of all threads.
    for (const ExplicitState &state : explicitThreads.allStates()) {
      Bdd::BDD current = encodeFull(manager, *program, state);
      Bdd::BDD expected = manager.bddManager->zero();
      for (const ExplicitState &next : explicitThreads.successors(state))
        expected |= encodeFull(manager, *program, next);
      ASSERT_EQ(image(manager, builder.transitionRelation, current), expected) << state;
      // A state is an error state when any thread violates an assertion in it.
      bool violated = false;
      for (unsigned t = 0; t < threads; ++t)
        violated = violated || explicitThreads.violates(state, t);
      ASSERT_EQ(!(builder.errorStates & current).isZero(), violated) << state;
    }
  }
}

// Forward fixpoint of the single-BDD relation from every thread at the first
// statement, outside atomic sections, against explicit reachability.
TEST_P(RelationTest, SingleBddReachableStatesMatchExplicitReachability) {
  const unsigned threads = 2;
  testing::internal::CaptureStdout();
  Bdd::SingleBddASTBuilder builder(program.get(), threads);
  builder.build();
  testing::internal::GetCapturedStdout();
  Bdd::VariableManager &manager = *builder.variableManager;
  // Start set: every thread at pc 0 in an initial valuation, with no atomic flag set.
  Bdd::BDD reached = manager.allThreadsAtPc(0) & manager.initialState();
  for (unsigned t = 0; t < threads; ++t)
    reached &= ~manager.threadVariables[t].atomicFlag.first;
  // Only newly reached states are expanded, and the loop ends once an image adds nothing new.
  for (Bdd::BDD frontier = reached; !frontier.isZero();) {
    Bdd::BDD next = image(manager, builder.transitionRelation, frontier);
    frontier = next & ~reached;
    reached |= next;
  }
  ExplicitThreads explicitThreads(*program, threads);
  Bdd::BDD expected = manager.bddManager->zero();
  // The explicit reachable states are encoded in full, pcs and flags included.
  for (const ExplicitState &state : explicitThreads.reachableStates(false))
    expected |= encodeFull(manager, *program, state);
  EXPECT_EQ(reached, expected);
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'; "if else" gives if_else.
INSTANTIATE_TEST_SUITE_P(StatementKinds, RelationTest, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                           std::string name;
                           for (const char *c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

} // namespace
