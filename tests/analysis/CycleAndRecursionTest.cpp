/*
 * Tests three cycle analyses: the strongly connected components routine on plain adjacency lists,
 * SetCycleInformation's onCycle flag on each statement, and RecursiveFunctionsVisitor's recursion
 * marks, statistics, function order and assertionUse flags. CallGraph builds a program of bare
 * functions linked only by call statements; finish must come after all calls so that each function
 * ends with a return. run captures the visitor's stdout so tests can compare its warnings, and
 * order maps the program's function list, which the visitor may reorder, back to construction
 * indices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "analysis/StronglyConnectedComponents.h"
#include "support/ProblemStatistics.h"

using namespace AnalysisTest;

namespace {

// Reads onCycle for each statement in statement order.
std::vector<bool> cycleFlags(const IST::ASTFunction *f) {
  std::vector<bool> flags;
  for (const IST::ASTBase *s : f->statements)
    flags.push_back(s->onCycle);
  return flags;
}

// Components come in reverse topological order: the sink {3} first, then the cycle {1,2}, then the
// source {0}.
TEST(StronglyConnectedComponents, ReverseTopologicalOrderAndLongChains) {
  // 0 -> 1 -> 2 -> 1, 2 -> 3
  auto components = Internal::stronglyConnectedComponents({{1}, {2}, {1, 3}, {}});
  ASSERT_EQ(components.size(), 3u);
  EXPECT_EQ(components[0], std::vector<int>({3}));
  std::vector<int> middle = components[1];
  // The order of nodes inside a component is not fixed, so the middle component is sorted before
  // comparing.
  std::sort(middle.begin(), middle.end());
  EXPECT_EQ(middle, std::vector<int>({1, 2}));
  EXPECT_EQ(components[2], std::vector<int>({0}));

  // A chain far deeper than any call stack would allow for a recursive search.
  const int n = 200000;
  // Node i points to i+1 and the last node back to 0, so all 200000 nodes form one ring and one
  // component.
  std::vector<std::vector<int>> chain(n);
  for (int i = 0; i + 1 < n; ++i)
    chain[i].push_back(i + 1);
  chain[n - 1].push_back(0);
  auto ring = Internal::stronglyConnectedComponents(chain);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].size(), static_cast<std::size_t>(n));
}

TEST(SetCycleInformation, FlagsLoopsSelfJumpsAndUnreachableLoops) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::ASTFunction *callee = p.function();
  HandBuiltProgram::ret(callee);
  auto *before = HandBuiltProgram::skip(f);                  // 0
  auto *test = HandBuiltProgram::jump(f, IST::constTrue());  // 1: loop test
  auto *body = HandBuiltProgram::call(f, callee);            // 2
  auto *back = HandBuiltProgram::jump(f);                    // 3
  auto *selfJump = HandBuiltProgram::jump(f);                // 4
  auto *unreachableA = HandBuiltProgram::skip(f);            // 5
  auto *unreachableB = HandBuiltProgram::jump(f);            // 6
  auto *spawn = HandBuiltProgram::start(f, nullptr, before); // 7: no cycle through its target
  auto *last = HandBuiltProgram::ret(f);                     // 8
  test->targets = {body, selfJump};
  back->targets = {test};
  selfJump->targets = {selfJump};
  unreachableB->targets = {unreachableA};
  (void)spawn;
  (void)last;

  Internal::SetCycleInformation(*p.program).run();
  // The loop from 1 through 3, the self-jump at 4 and the unreachable 5 to 6 loop are flagged; 0,
  // the thread start at 7 and the return at 8 are not.
  const std::vector<bool> expected = {false, true, true, true, true, true, true, false, false};
  EXPECT_EQ(cycleFlags(f), expected);
  // A function whose only statement is a return has no cycle.
  EXPECT_EQ(cycleFlags(callee), std::vector<bool>({false}));
  // A second run leaves the flags exactly as they were.
  Internal::SetCycleInformation(*p.program).run();
  EXPECT_EQ(cycleFlags(f), expected);
}

struct CallGraph {
  HandBuiltProgram p;
  std::vector<IST::ASTFunction *> functions;
  explicit CallGraph(int count) {
    for (int i = 0; i < count; ++i)
      functions.push_back(p.function());
  }
  // Appends a call statement to the caller; it also records the call site in the callee's
  // callSites.
  void calls(int from, int to) { HandBuiltProgram::call(functions[from], functions[to]); }
  void finish() {
    for (IST::ASTFunction *f : functions)
      HandBuiltProgram::ret(f);
  }
  // Gives, for each function in the program's current order, its index in the construction order.
  std::vector<int> order() const {
    std::vector<int> result;
    for (IST::ASTFunction *f : p.program->functions)
      result.push_back(static_cast<int>(std::find(functions.begin(), functions.end(), f) - functions.begin()));
    return result;
  }
  std::string run() {
    testing::internal::CaptureStdout();
    Internal::RecursiveFunctionsVisitor(*p.program).run();
    return testing::internal::GetCapturedStdout();
  }
};

// Function 1 calls itself and 2 and 3 call each other, so three functions are recursive; 4 calls 2
// twice without being in a cycle.
TEST(RecursiveFunctionsVisitor, RecursionMarksAndStatistics) {
  CallGraph graph(5); // 0 main, 1 calls itself, 2 <-> 3, 4 calls 2
  graph.calls(0, 1);
  graph.calls(0, 4);
  graph.calls(1, 1);
  graph.calls(2, 3);
  graph.calls(3, 2);
  graph.calls(4, 2);
  graph.calls(4, 2);
  graph.finish();
  // The statistics object is a process-wide instance, so the test compares the increase, not the
  // absolute count.
  const auto before = ProblemStatistics::instance->recursiveFunctions;
  // No function here holds an assertion, and the test expects exactly this one warning line.
  EXPECT_EQ(graph.run(), "Warning: function with assertions never called!\n");
  EXPECT_EQ(ProblemStatistics::instance->recursiveFunctions - before, 3u);
  std::vector<bool> recursive;
  for (IST::ASTFunction *f : graph.functions)
    recursive.push_back(f->inRecursion);
  EXPECT_EQ(recursive, std::vector<bool>({false, true, true, true, false}));
  for (IST::ASTFunction *f : graph.functions)
    EXPECT_FALSE(f->assertionUse);
  // Calling 2 twice from 4 still gives one entry in calledFunctions.
  EXPECT_EQ(graph.functions[4]->calledFunctions.size(), 1u);
  // Function 2 has two callers, 3 and 4.
  EXPECT_EQ(graph.functions[2]->callingFunctions.size(), 2u);
}

TEST(RecursiveFunctionsVisitor, OrderKeepsEntryFirstAndSortsByCallTree) {
  // Entry 0 calls a=1 and b=2, a calls c=3: counts c 1, a 2, b 1.
  CallGraph graph(4);
  graph.calls(0, 1);
  graph.calls(0, 2);
  graph.calls(1, 3);
  HandBuiltProgram::assertion(graph.functions[3], IST::constTrue());
  graph.finish();
  EXPECT_EQ(graph.run(), "");
  // The entry stays first and the rest keep their construction order here.
  EXPECT_EQ(graph.order(), std::vector<int>({0, 1, 2, 3}));

  // A thread function with a larger call tree than the entry stays behind it.
  CallGraph threads(5); // 0 entry calls 1; 2 (never called) calls 3 and 4
  threads.calls(0, 1);
  threads.calls(2, 3);
  threads.calls(2, 4);
  threads.finish();
  threads.run();
  // The never-called function 2, with the larger call tree, comes right after the entry and before
  // 1.
  EXPECT_EQ(threads.order(), std::vector<int>({0, 2, 1, 3, 4}));
}

TEST(RecursiveFunctionsVisitor, AssertionUseFollowsCallers) {
  // 0 calls 1, 1 calls 2 (holds three assertions), 3 is never called, 4 calls 3.
  CallGraph graph(5);
  graph.calls(0, 1);
  graph.calls(1, 2);
  graph.calls(4, 3);
  for (int i = 0; i < 3; ++i)
    HandBuiltProgram::assertion(graph.functions[2], IST::constTrue());
  graph.finish();
  graph.run();
  std::vector<bool> use;
  for (IST::ASTFunction *f : graph.functions)
    use.push_back(f->assertionUse);
  // assertionUse holds for the function with assertions and for each function that reaches it
  // through calls; 3 and 4 do not.
  EXPECT_EQ(use, std::vector<bool>({true, true, true, false, false}));
}

TEST(RecursiveFunctionsVisitor, CycleEdgeDroppedFromOrderButCallersKept) {
  // 0 calls 1, 1 calls 2, 2 calls 1 (recursion); 2 holds an assertion.
  CallGraph graph(3);
  graph.calls(0, 1);
  graph.calls(1, 2);
  graph.calls(2, 1);
  HandBuiltProgram::assertion(graph.functions[2], IST::constTrue());
  graph.finish();
  graph.run();
  // The recursive edge from 2 back to 1 does not change the order.
  EXPECT_EQ(graph.order(), std::vector<int>({0, 1, 2}));
  // Each function still gets assertionUse, since 0 reaches 2 through 1.
  for (IST::ASTFunction *f : graph.functions)
    EXPECT_TRUE(f->assertionUse);
}

} // namespace
