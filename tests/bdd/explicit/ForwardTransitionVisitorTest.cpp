// Control-flow successors of statement nodes against the explicit one-step
// semantics: for every node, the program counters the explicit steps reach
// from any valuation are exactly the nodes the visitor lists.

#include "bdd/explicit/ForwardTransitionVisitor.h"

#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdd/HybridASTBuilder.h"
#include "frontend/ParseProgram.h"
#include "support/ExplicitThreads.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

using namespace Bdd::Concurrent;
typedef Bdd::BddSymbolTable T;
typedef Bdd::BddSymbolTable::ASTBase PcNode;

namespace {

// One parameter of the suite: a label used in test names and failure messages, and the program
// text to parse.
struct ProgramCase {
  const char *name;
  const char *text;
};

// googletest calls this overload to print a parameter, so failures show the label instead of the
// struct's raw bytes.
void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

// No guard or assumption is constant, so every branch is taken from some
// valuation.
const std::vector<ProgramCase> programs = {
    {"assign assume assert", "decl g; void main() begin decl l; l := g; assume(g | l); assert(l); end"},
    {"if else", "decl g; void main() begin decl l; if l then g := T; else g := F; fi end"},
    {"while star", "decl g; void main() begin while (*) do g := !g; od end"},
    {"atomic", "decl g; void main() begin atomic_begin; g := !g; atomic_end; end"},
    {"goto skip dead return",
     "decl g; void main() begin decl l; L: skip; l := g; dead l; if g then goto L; fi return; end"},
    {"self loop", "decl g; void main() begin L: if g then goto L; fi end"},
};

class ForwardTransitionVisitorTest : public ::testing::TestWithParam<ProgramCase> {
protected:
  // The saved thread count is put back in TearDown, because the test body changes the options
  // singleton.
  void SetUp() override {
    program = TestSupport::buildProgram(GetParam().text);
    savedParallel = ModelCheckingOptions::instance().parallel;
  }
  // The parser singleton is reset after the program is released, so the next parameter starts from
  // an empty parser.
  void TearDown() override {
    ModelCheckingOptions::instance().parallel = savedParallel;
    program.reset();
    ParseProgram::instance().reset();
  }

  std::shared_ptr<Internal::InternalSymbolTable> program;
  unsigned savedParallel = 1;
};

} // namespace

// For every node and each of two threads, the visitor's listed successors must equal the union,
// over every initial valuation, of the program counters the explicit semantics reaches in one
// step.
TEST_P(ForwardTransitionVisitorTest, SuccessorsEqualExplicitSteps) {
  // Two threads, so that the thread under test always has another thread's program counter beside
  // it.
  const unsigned threads = 2;
  ModelCheckingOptions::instance().parallel = threads;
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  builder.build();
  testing::internal::GetCapturedStdout();
  T::ASTFunction &function = *builder.getTable()->functions.front();
  // Reference semantics over the same internal program, with the same thread count as the BDD
  // build.
  TestSupport::ExplicitThreads explicitThreads(*program, threads);
  // Explicit states give a terminated thread this number. The nullptr entries the visitor lists
  // are mapped onto it so both sides compare as plain numbers.
  const unsigned terminated = explicitThreads.terminatedPc();
  // The thread not under test is parked at the first statement.
  PcNode *first = function.statements.front().get();
  for (const auto &node : function.statements) {
    SCOPED_TRACE("node " + std::to_string(node->number));
    for (unsigned t = 0; t < threads; ++t) {
      // Data is the BDD one, so the visitor must list every successor that some valuation enables,
      // as the union on the explicit side does.
      State state(PcVector(threads, first), builder.getTable()->variableManager->bddManager->one(), StatePtr(), -1);
      state.pcs[t] = node.get();
      std::list<PcNode *> listed = successorPcs(state, t);
      std::set<unsigned> actual;
      for (PcNode *pc : listed)
        actual.insert(pc ? static_cast<unsigned>(pc->number) : terminated);
      // A return ends the thread: the explicit step reaches the
      // terminated program counter, the visitor lists nothing.
      if (node->kind == T::RETURN) {
        // A return lists nothing, so the terminated number is added by hand to match the explicit
        // step.
        EXPECT_TRUE(listed.empty());
        actual.insert(terminated);
      }
      std::set<unsigned> expected;
      // Only thread t's counter is overwritten; the initial states supply every valuation.
      for (TestSupport::ExplicitState explicitState : explicitThreads.initialStates(false)) {
        explicitState.pcs[t] = static_cast<unsigned>(node->number);
        // An `atomic_end` is stepped with thread t as the holder of the atomic section.
        if (node->kind == T::ATOMIC_END)
          explicitState.atomicHolder = static_cast<int>(t);
        for (const TestSupport::ExplicitState &next : explicitThreads.successors(explicitState, t))
          expected.insert(next.pcs[t]);
      }
      EXPECT_EQ(actual, expected) << "thread " << t;
      // For a goto, the order also matters: the listed nodes must equal its target vector exactly,
      // element by element.
      if (node->kind == T::GOTO) {
        const std::vector<PcNode *> &targets = node->asGoto()->targets;
        EXPECT_EQ(std::vector<PcNode *>(listed.begin(), listed.end()), targets);
      }
    }
  }
}

// Names are built from the labels with every non-alphanumeric character turned into an underscore,
// since googletest accepts only letters, digits and underscores. For example, "if else" becomes
// `if_else`.
INSTANTIATE_TEST_SUITE_P(Programs, ForwardTransitionVisitorTest, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (!isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// Thread 0 is terminated (nullptr) and lists no successor. Thread 1 is placed at each goto in
// turn, including the self-looping one, whose target list contains the goto itself.
TEST(ForwardTransitionVisitor, TerminatedThreadAndGotoOrder) {
  ModelCheckingOptions::instance().parallel = 2;
  auto program = TestSupport::buildProgram(
      "decl g; void main() begin L: if g then goto L; fi if (*) then g := T; else g := F; fi end");
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  builder.build();
  testing::internal::GetCapturedStdout();
  T::ASTFunction &function = *builder.getTable()->functions.front();
  // Data is the BDD one; the test needs only the program counters.
  State state(PcVector{nullptr, function.statements.front().get()},
              builder.getTable()->variableManager->bddManager->one(), StatePtr(), -1);
  EXPECT_TRUE(successorPcs(state, 0).empty());
  // A conditional goto lists its true target first; a nondeterministic one
  // every target in order, a target equal to the goto included.
  for (const auto &node : function.statements) {
    if (node->kind != T::GOTO)
      continue;
    state.pcs[1] = node.get();
    std::list<PcNode *> listed = successorPcs(state, 1);
    EXPECT_EQ(std::vector<PcNode *>(listed.begin(), listed.end()), node->asGoto()->targets);
    // Every goto in this program has at least one target, so none lists an empty set.
    EXPECT_GE(listed.size(), 1u);
  }
  // A plain TEST has no TearDown, so the singletons are put back by hand at the end.
  ModelCheckingOptions::instance().parallel = 1;
  program.reset();
  ParseProgram::instance().reset();
}

// Calls and thread statements throw and leave the list as it was.
TEST(ForwardTransitionVisitor, UnsupportedStatementsThrowAndKeepTheList) {
  ModelCheckingOptions::instance().parallel = 1;
  auto program = TestSupport::buildProgram("decl g; void main() begin g := !g; end");
  testing::internal::CaptureStdout();
  Bdd::HybridASTBuilder builder(program.get());
  builder.build();
  testing::internal::GetCapturedStdout();
  T::ASTFunction &function = *builder.getTable()->functions.front();
  PcNode *assign = function.statements.front().get();
  // These nodes are built outside the program with a null second argument. They exist only to be
  // visited, and are never part of the function's statement list.
  T::ASTCall call(&function, nullptr);
  T::ASTThreadStart start(&function, nullptr);
  T::ASTThreadEnd end(&function, nullptr);
  // Call and thread-start get a next node. The list check below would then show if either appended
  // it before throwing.
  call.setNext(assign);
  start.setNext(assign);
  const std::vector<std::pair<PcNode *, std::string>> cases = {
      {&call, "call not supported!"},
      {&start, "thread_start not supported!"},
      {&end, "thread_end not supported!"},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.second);
    // A fresh visitor per case, so each list starts with only the assignment's entry.
    ForwardTransitionVisitor visitor;
    // Visiting the assignment appends its next node; this is the entry the throw must leave
    // untouched.
    assign->accept(visitor);
    ASSERT_EQ(visitor.successorNodes.size(), 1u);
    try {
      entry.first->accept(visitor);
      // Reached only if `accept` returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()), entry.second);
    }
    // After the throw the list still holds exactly the assignment's successor: nothing was added
    // or removed.
    EXPECT_EQ(visitor.successorNodes, std::list<PcNode *>{assign->next()});
    State state(PcVector{entry.first}, builder.getTable()->variableManager->bddManager->one(), StatePtr(), -1);
    // The free function throws the same error for a state whose only thread sits at the
    // unsupported node.
    EXPECT_THROW(successorPcs(state, 0), std::runtime_error);
  }
  program.reset();
  ParseProgram::instance().reset();
}
