/*
 * Tests three passes over hand-built functions: loop restructuring, loop bounds with variable-set
 * depths, and the variable order. NaturalLoopsVisitor rewrites the statement lists themselves, so
 * the tests check the appended statements and the renumbered jump targets. The Bounds test needs
 * the blocks built first and the post-dominators built before computeBounds, matching the calls it
 * makes. The order tests read the symbols in the order VariableOrderVisitor settles on after
 * computeOrder.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/Bounds.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/NaturalLoopsVisitor.h"
#include "analysis/SSA.h"
#include "analysis/VariableOrderVisitor.h"

using namespace AnalysisTest;

namespace {

// Maps statements to their numbers, with -1 standing for a null entry, so target lists compare as
// plain vectors.
std::vector<int> numbers(const std::vector<IST::ASTBase *> &statements) {
  std::vector<int> result;
  for (const IST::ASTBase *s : statements)
    result.push_back(s ? s->number : -1);
  return result;
}

// The loop over statements 1 and 2 can be entered at either one; the visitor adds a copy so that
// the loop is entered at a single statement.
TEST(NaturalLoopsVisitor, SplitsALoopWithTwoEntries) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  auto *fork = HandBuiltProgram::jump(f); // 0: enters the loop at 1 or at 2
  auto *a = HandBuiltProgram::skip(f);    // 1 -> 2
  auto *b = HandBuiltProgram::jump(f);    // 2 -> 1 or 3
  auto *exit = HandBuiltProgram::ret(f);  // 3
  fork->targets = {a, b};
  b->targets = {a, exit};
  Internal::NaturalLoopsVisitor(*p.program).run();
  EXPECT_TRUE(f->restructured);
  // The copy is appended as statement 4, a skip that goes on to b, and the fork's entry at a is
  // redirected to it.
  ASSERT_EQ(f->statements.size(), 5u);
  IST::ASTBase *copy = f->statements[4];
  EXPECT_EQ(copy->kind, IST::SKIP);
  EXPECT_EQ(copy->getNext(), b);
  EXPECT_EQ(numbers(fork->targets), std::vector<int>({4, 2}));
  // b's own targets are left as they were: 1 and the exit 3.
  EXPECT_EQ(numbers(b->targets), std::vector<int>({1, 3}));
}

// Straight loops, an endless loop, a single return and an empty function are all marked
// restructured without growing.
TEST(NaturalLoopsVisitor, ReducibleEndlessAndUnreachableFunctions) {
  HandBuiltProgram p;
  IST::ASTFunction *straight = p.function();
  IST::Symbol *x = HandBuiltProgram::local(straight, "x");
  auto *test = HandBuiltProgram::jump(straight, HandBuiltProgram::var(x));
  auto *body = HandBuiltProgram::assign(straight, {{x, IST::constFalse()}});
  auto *back = HandBuiltProgram::jump(straight);
  auto *done = HandBuiltProgram::ret(straight);
  test->targets = {body, done};
  back->targets = {test};

  IST::ASTFunction *endless = p.function();
  auto *first = HandBuiltProgram::skip(endless);
  auto *loop = HandBuiltProgram::jump(endless);
  loop->targets = {first};

  IST::ASTFunction *single = p.function();
  HandBuiltProgram::ret(single);

  IST::ASTFunction *unreachable = p.function();
  HandBuiltProgram::ret(unreachable);
  HandBuiltProgram::ret(unreachable);
  HandBuiltProgram::ret(unreachable);

  IST::ASTFunction *empty = p.function();

  Internal::NaturalLoopsVisitor(*p.program).run();
  EXPECT_TRUE(straight->restructured);
  EXPECT_EQ(straight->statements.size(), 4u);
  EXPECT_TRUE(endless->restructured);
  EXPECT_EQ(endless->statements.size(), 2u);
  EXPECT_TRUE(single->restructured);
  // The second and third returns cannot be reached from the first, and this function is left
  // unmarked.
  EXPECT_FALSE(unreachable->restructured); // nothing to split: left alone
  EXPECT_EQ(unreachable->statements.size(), 3u);
  EXPECT_TRUE(empty->restructured);
}

TEST(Bounds, EmbeddedRecordsAndDepths) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  auto *head = HandBuiltProgram::jump(f, HandBuiltProgram::var(x));
  // x := !x constrain (x' = !x): valid for the assigned value.
  auto *body =
      HandBuiltProgram::assign(f, {{x, IST::negate(HandBuiltProgram::var(x))}},
                               IST::makeEq(HandBuiltProgram::var(x, true), IST::negate(HandBuiltProgram::var(x))));
  auto *back = HandBuiltProgram::jump(f);
  auto *done = HandBuiltProgram::ret(f);
  head->targets = {body, done};
  back->targets = {head};
  // Building the blocks gives the function its control-flow graph and bounds; no loop is known
  // until computeBounds runs.
  Internal::BlockBuilderVisitor().build(*p.program);
  Internal::Bounds &bounds = f->controlFlowGraph->bounds;
  std::ostringstream empty;
  bounds.print(empty);
  EXPECT_EQ(empty.str(), "#Loops: 0\n");

  testing::internal::CaptureStdout();
  // Post-dominators are built before computeBounds, and the printed progress is discarded.
  f->ssa->buildPostDominators();
  bounds.computeBounds();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(bounds.loopList.size(), 1u);
  EXPECT_TRUE(body->constrainValid);
  EXPECT_EQ(bounds.boundOf(body), 0);
  EXPECT_EQ(bounds.boundOf(done), 0);
  std::ostringstream text;
  bounds.loopList[0]->print(text);
  // The loop is printed with its head, its body statements, its variable sets and its bound.
  EXPECT_EQ(text.str(), "[LOOP] (head=2 body=2,3,4) variable sets: , bound=(0))");

  // Depths of hand-made sets: two variables read and written weigh 4, one
  // more for an unconstrained dependency; a cycle is an error.
  auto makeSet = [&](std::vector<int> used, std::vector<int> defined, bool unconstrained) {
    // Bitsets are sized for four variables, enough for the indices used below.
    auto *set = new Internal::Bounds::VariableSet;
    set->usedVariables.resize(4);
    set->definedVariables.resize(4);
    for (int u : used)
      set->usedVariables.set(u);
    for (int d : defined)
      set->definedVariables.set(d);
    set->unconstrained = unconstrained;
    return set;
  };
  std::unique_ptr<Internal::Bounds::VariableSet> pair(makeSet({0, 1}, {0, 1}, false));
  std::unique_ptr<Internal::Bounds::VariableSet> free(makeSet({}, {2}, true));
  pair->serial = 1;
  free->serial = 2;
  // A set with only an unconstrained dependency and no variables both read and written has depth
  // 1.
  EXPECT_EQ(bounds.depthOf(free.get()), 1);
  pair->dependencies.insert(free.get());
  // The two variables read and written add 4, and the dependency on free adds 1, so 4 + 1 = 5.
  EXPECT_EQ(bounds.depthOf(pair.get()), 5);
  // Both depths go back to 0 before free is made to depend on pair, which closes the cycle pair ->
  // free -> pair that depthOf must reject.
  free->depth = 0;
  pair->depth = 0;
  free->unconstrained = false;
  free->dependencies.insert(pair.get());
  EXPECT_THROW(bounds.depthOf(pair.get()), std::runtime_error);
}

// Runs computeOrder and returns the chosen symbols by name, first to last.
std::vector<std::string> orderOf(IST &program) {
  Internal::VariableOrderVisitor visitor(program);
  visitor.computeOrder();
  std::vector<std::string> names;
  for (const IST::Symbol *symbol : visitor.order)
    names.push_back(symbol->getName());
  return names;
}

// Variables come after the ones they are computed from; four small programs each check one rule.
TEST(VariableOrderVisitor, DependenciesComeFirst) {
  {
    HandBuiltProgram p;
    IST::ASTFunction *f = p.function();
    IST::Symbol *x = HandBuiltProgram::local(f, "x");
    IST::Symbol *y = HandBuiltProgram::local(f, "y");
    IST::Symbol *z = HandBuiltProgram::local(f, "z");
    HandBuiltProgram::assign(f, {{x, IST::makeAnd(HandBuiltProgram::var(y), HandBuiltProgram::var(z))}});
    HandBuiltProgram::assertion(f, HandBuiltProgram::var(z));
    // x is computed from y and z, so both come before it; the assertion adds no new edge.
    EXPECT_EQ(orderOf(*p.program), std::vector<std::string>({"y", "z", "x"}));
  }
  {
    HandBuiltProgram p; // a cycle loses the edge that closes it
    IST::ASTFunction *f = p.function();
    IST::Symbol *x = HandBuiltProgram::local(f, "x");
    IST::Symbol *y = HandBuiltProgram::local(f, "y");
    HandBuiltProgram::assign(f, {{x, HandBuiltProgram::var(y)}});
    HandBuiltProgram::assign(f, {{y, HandBuiltProgram::var(x)}});
    // x := y and then y := x form a cycle, and y ends up ahead of x.
    EXPECT_EQ(orderOf(*p.program), std::vector<std::string>({"y", "x"}));
  }
  {
    HandBuiltProgram p; // formals follow arguments; call targets follow returned values
    IST::Symbol *a = p.global("a");
    IST::Symbol *b = p.global("b");
    IST::ASTFunction *main = p.function();
    IST::Symbol *v = HandBuiltProgram::local(main, "v");
    IST::ASTFunction *f = p.function(1, 1);
    IST::Symbol *formal = HandBuiltProgram::local(f, "p", IST::FORMAL);
    IST::Symbol *r = HandBuiltProgram::local(f, "r");
    HandBuiltProgram::call(main, f, {IST::makeAnd(HandBuiltProgram::var(a), HandBuiltProgram::var(b))}, {v});
    HandBuiltProgram::call(main, f, {HandBuiltProgram::var(a)}, {nullptr});
    HandBuiltProgram::ret(main);
    HandBuiltProgram::assign(f, {{r, HandBuiltProgram::var(formal)}});
    HandBuiltProgram::ret(f, {HandBuiltProgram::var(r)});
    // The arguments' variables a and b come before the formal p, p before r, and r, the returned
    // value, before the call target v.
    EXPECT_EQ(orderOf(*p.program), std::vector<std::string>({"a", "b", "p", "r", "v"}));
  }
  {
    HandBuiltProgram p; // no flow at all: unique-number order
    IST::ASTFunction *f = p.function();
    for (const char *name : {"c", "a", "b"})
      HandBuiltProgram::local(f, name);
    // With no assignments the locals keep the order in which they were created.
    EXPECT_EQ(orderOf(*p.program), std::vector<std::string>({"c", "a", "b"}));
  }
}

} // namespace
