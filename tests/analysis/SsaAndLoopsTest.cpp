/*
 * Tests SSA construction, loop discovery, path balancing and loop unwinding on small functions
 * assembled statement by statement with HandBuiltProgram. Each test creates statements in order,
 * which also fixes their numbers, then wires goto targets by hand. It then runs buildSsa, which
 * builds the blocks and then the SSA form. Loop analyses run only after that, on the function's
 * ControlFlowGraph. The checks read versioned names, phi functions, dominator fields, printed loop
 * text and the rewired statement lists.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/Loops.h"
#include "analysis/SSA.h"
#include "analysis/UnwindLoops.h"

using namespace AnalysisTest;
using Internal::Block;

namespace {

// Callers pass only variable expressions; the static_cast does not check the node kind, so any
// other expression here would be misread.
std::string nameOf(const IST::ExprPtr &expr) { return static_cast<const IST::ExprVar &>(*expr).symbol->getName(); }

// Turns statement pointers into their numbers, so target lists and unwound copies can be compared
// as plain integers.
std::vector<int> numbers(const std::vector<IST::ASTBase *> &statements) {
  std::vector<int> result;
  for (const IST::ASTBase *s : statements)
    result.push_back(s->number);
  return result;
}

// Blocks must exist before SSA is built. Anything either step prints is captured and returned, so
// tests can check it or keep it off the console.
std::string buildSsa(IST::ASTFunction *f) {
  testing::internal::CaptureStdout();
  Internal::BlockBuilderVisitor().buildFunction(*f);
  f->ssa->build();
  return testing::internal::GetCapturedStdout();
}

TEST(SSA, DiamondGetsOnePhiAndVersionsInDominatorOrder) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  IST::Symbol *c = HandBuiltProgram::local(f, "c");
  // Statement numbers follow creation order, as the trailing comments show.
  auto *branch = HandBuiltProgram::jump(f, HandBuiltProgram::var(c));     // 0
  auto *left = HandBuiltProgram::assign(f, {{x, IST::constTrue()}});      // 1
  auto *skipElse = HandBuiltProgram::jump(f);                             // 2
  auto *right = HandBuiltProgram::assign(f, {{x, IST::constFalse()}});    // 3
  auto *check = HandBuiltProgram::assertion(f, HandBuiltProgram::var(x)); // 4
  HandBuiltProgram::ret(f);                                               // 5
  // Left falls through into skipElse, which jumps over right, and right falls through into check;
  // the block of check therefore joins two paths that both assign x.
  branch->targets = {left, right};
  skipElse->targets = {check};
  buildSsa(f);

  Block *join = check->block;
  ASSERT_EQ(join->phi.size(), 1u);
  std::ostringstream phi;
  join->phi.begin()->second->print(phi);
  // Versions are handed out walking the dominator tree: x_0 on entry, x_1 in left, x_2 in right,
  // and x_3 for the phi at the join.
  EXPECT_EQ(phi.str(), "x_3=phi(x_1,x_2)");
  EXPECT_EQ(left->assignments[0].first->getName(), "x_1");
  EXPECT_EQ(right->assignments[0].first->getName(), "x_2");
  EXPECT_EQ(nameOf(check->condition), "x_3");
  // c is never assigned, so the guard reads the entry version c_0.
  EXPECT_EQ(nameOf(branch->guard), "c_0");
  EXPECT_EQ(join->iDom, branch->block);
  EXPECT_EQ(left->block->df, Block::BlockSet({join}));
  // preVars and postVars hold, per block, the version of each local on entry and on leaving; left
  // enters with x_0 and leaves with x_1.
  EXPECT_EQ(join->preVars[0]->getName(), "x_3");
  EXPECT_EQ(left->block->preVars[0]->getName(), "x_0");
  EXPECT_EQ(left->block->postVars[0]->getName(), "x_1");

  // A second build changes nothing; reset restores the base variables;
  // rebuilding gives the same names again.
  const std::size_t versions = p.program->ssaSymbols.size();
  f->ssa->build();
  EXPECT_EQ(p.program->ssaSymbols.size(), versions);
  // After reset, statements point at the base symbol again, and both the program's version list
  // and the symbol's own list are cleared.
  f->ssa->reset();
  EXPECT_EQ(left->assignments[0].first, x);
  EXPECT_EQ(nameOf(check->condition), "x");
  EXPECT_TRUE(p.program->ssaSymbols.empty());
  EXPECT_TRUE(static_cast<IST::SimpleSymbol *>(x)->versions.empty());
  EXPECT_TRUE(join->phi.empty());
  f->ssa->build();
  EXPECT_EQ(nameOf(check->condition), "x_3");
  EXPECT_EQ(p.program->ssaSymbols.size(), versions);
}

TEST(SSA, ConstrainSharedNodesAndStraightLines) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g");
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  // One expression node is handed to both assertions below.
  IST::ExprPtr sharedX = HandBuiltProgram::var(x);
  auto *first = HandBuiltProgram::assertion(f, sharedX);
  // x := g constrain (x' = !x)
  auto *assign =
      HandBuiltProgram::assign(f, {{x, HandBuiltProgram::var(g)}},
                               IST::makeEq(HandBuiltProgram::var(x, true), IST::negate(HandBuiltProgram::var(x))));
  auto *second = HandBuiltProgram::assertion(f, sharedX); // the same node as the first assertion
  HandBuiltProgram::ret(f);
  buildSsa(f);
  // A straight line has no joins, so no block gets a phi function or a dominance frontier.
  for (Block *b : f->controlFlowGraph->blocks) {
    EXPECT_TRUE(b->phi.empty());
    EXPECT_TRUE(b->df.empty());
  }
  EXPECT_EQ(nameOf(first->condition), "x_0");
  // The shared node still yields different versions, so the test expects renaming to give each
  // statement its own variable node.
  EXPECT_EQ(nameOf(second->condition), "x_1");
  const auto &eq = static_cast<const IST::ExprEq &>(*assign->constrain);
  EXPECT_EQ(nameOf(eq.left), "x_1");
  EXPECT_EQ(nameOf(static_cast<const IST::ExprNot &>(*eq.right).operand), "x_0");
  EXPECT_EQ(nameOf(assign->assignments[0].second), "g_0");
}

TEST(SSA, UnreachableCodeAndFunctionsThatNeverReturn) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  auto *loop = HandBuiltProgram::assign(f, {{x, IST::negate(HandBuiltProgram::var(x))}}); // 0
  auto *back = HandBuiltProgram::jump(f);                                                 // 1
  auto *deadAssign = HandBuiltProgram::assign(f, {{x, HandBuiltProgram::var(x)}});        // 2: unreachable
  auto *deadJump = HandBuiltProgram::jump(f);                                             // 3: unreachable
  auto *deadReturn = HandBuiltProgram::ret(f);                                            // 4: unreachable
  // Statements 0 and 1 loop forever. Nothing reaches 2 to 4, though the dead jump still names the
  // loop head as a target.
  back->targets = {loop};
  deadJump->targets = {deadAssign, loop, deadReturn};
  const std::string output = buildSsa(f);
  Internal::ControlFlowGraph *graph = f->controlFlowGraph;
  // The exit is unreachable here; the test expects its iDom to be itself and its preVars to stay
  // empty.
  EXPECT_EQ(graph->exit->iDom, graph->exit);
  EXPECT_TRUE(graph->exit->preVars.empty());
  // Unreachable blocks get no dominator, and their assignments keep the base symbol.
  EXPECT_EQ(deadAssign->block->iDom, nullptr);
  EXPECT_EQ(deadAssign->assignments[0].first, x);
  // The dead jump's edge into the loop head does not add a phi operand; only entry and the back
  // edge count.
  EXPECT_EQ(loop->block->phi.size(), 1u); // the loop head joins entry and back edge only
  EXPECT_EQ(loop->block->phi.begin()->second->operands.size(), 2u);

  graph->loops.compute();
  ASSERT_EQ(graph->loops.loopList.size(), 1u);
  std::ostringstream text;
  graph->loops.loopList[0]->print(text);
  // Blocks 0 and 1 are the graph's entry and exit, so statements 0 and 1 sit in blocks 2 and 3.
  EXPECT_EQ(text.str(), "[LOOP] (head=2 body=2,3)");
}

// Head H branching to A1-A2-J and B1-J, J jumping back to H.
TEST(Loops, BalancingStretchesBothBranchesToOnePeriod) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  HandBuiltProgram::skip(f);              // 0
  auto *head = HandBuiltProgram::jump(f); // 1
  auto *a1 = HandBuiltProgram::skip(f);   // 2
  auto *a2 = HandBuiltProgram::jump(f);   // 3
  auto *b1 = HandBuiltProgram::skip(f);   // 4
  auto *join = HandBuiltProgram::jump(f); // 5
  auto *exit = HandBuiltProgram::ret(f);  // 6
  // Path A is head, a1, a2, join and path B is head, b1, join, so B is one step shorter.
  head->targets = {a1, b1, exit};
  a2->targets = {join};
  join->targets = {head};
  buildSsa(f);
  Internal::Loops loops(f->controlFlowGraph);
  testing::internal::CaptureStdout();
  loops.compute();
  // Running compute twice must still leave one loop, as the size check below confirms.
  loops.compute();
  loops.balancePaths();
  // Two skips are inserted between head (1) and b1 (4), and one between a2 (3) and join (5); the
  // texts are statement numbers.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Inserting #2 skips from 1 to 4\nInserting #1 skips from 3 to 5\n");
  ASSERT_EQ(loops.loopList.size(), 1u);
  std::vector<int> positions;
  for (IST::ASTBase *s : std::vector<IST::ASTBase *>{head, a1, a2, b1, join})
    positions.push_back(s->block->weight);
  // With head at 0, path A gives a1 1, a2 2, skip 3, join 4, and path B gives skip 1, skip 2, b1
  // 3, join 4, so both paths reach join at the same step.
  EXPECT_EQ(positions, std::vector<int>({0, 1, 2, 3, 4}));
  // Seven statements plus the three inserted skips.
  ASSERT_EQ(f->statements.size(), 10u);
  // H now enters B1 through two skips, A2 reaches J through one.
  IST::ASTBase *intoB1 = head->targets[1];
  EXPECT_EQ(intoB1->kind, IST::SKIP);
  EXPECT_EQ(intoB1->getNext()->getNext(), b1);
  EXPECT_EQ(a2->targets[0]->getNext(), join);
  EXPECT_EQ(head->targets[0], a1);
}

TEST(Loops, NestedLoopsAndTwoBackEdgesFromOneBlock) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  auto *outer = HandBuiltProgram::skip(f); // 0
  auto *inner = HandBuiltProgram::skip(f); // 1
  // The single jump closes both loops: its edge to inner is the inner back edge and its edge to
  // outer is the outer one.
  auto *both = HandBuiltProgram::jump(f);  // 2: back to inner and to outer
  auto *exit = HandBuiltProgram::ret(f);   // 3
  both->targets = {inner, outer, exit};
  buildSsa(f);
  Internal::Loops loops(f->controlFlowGraph);
  testing::internal::CaptureStdout();
  loops.compute();
  loops.balancePaths();
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_EQ(loops.loopList.size(), 2u);
  // The inner loop comes first in loopList and is marked nested; the outer loop lists it as its
  // only subloop.
  EXPECT_EQ(loops.loopList[0]->head, inner->block);
  EXPECT_TRUE(loops.loopList[0]->nested);
  ASSERT_EQ(loops.loopList[1]->subloops.size(), 1u);
  std::ostringstream text;
  loops.loopList[1]->print(text);
  EXPECT_EQ(text.str(), "[LOOP] (head=2 body=2,3,4 subloops=([LOOP] (head=3 body=3,4))");
  // After balancing, every edge weight recorded is at least one.
  for (const auto &entry : loops.weights)
    EXPECT_GE(entry.second, 1);
  EXPECT_EQ(loops.backEdges.size(), 2u);
  EXPECT_EQ(output, "Inserting #1 skips from 2 to 1\n");
}

TEST(Loops, InfiniteSelfLoopAndSelfEdgeWithExit) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  // This function has no return at all.
  auto *spin = HandBuiltProgram::jump(f); // 0: a goto to itself only
  spin->targets = {spin};
  IST::ASTFunction *g = p.function();
  auto *maybe = HandBuiltProgram::jump(g); // 0: self edge and an exit
  auto *out = HandBuiltProgram::ret(g);
  maybe->targets = {maybe, out};
  // SSA on the spinning function prints nothing; the message appears only when loops are computed.
  EXPECT_EQ(buildSsa(f), "");
  testing::internal::CaptureStdout();
  f->controlFlowGraph->loops.compute();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "found infinite self-loop\n");
  EXPECT_EQ(f->controlFlowGraph->loops.loopList.size(), 1u);
  buildSsa(g);
  g->controlFlowGraph->loops.compute();
  // A jump that targets itself but can also leave is not recorded as a loop.
  EXPECT_TRUE(g->controlFlowGraph->loops.loopList.empty());
}

TEST(UnwindLoops, TwiceAndNever) {
  // k = 0 and k = 2 are each run on a fresh program.
  for (unsigned k : {0u, 2u}) {
    SCOPED_TRACE(k);
    HandBuiltProgram p;
    IST::ASTFunction *f = p.function();
    IST::Symbol *x = HandBuiltProgram::local(f, "x");
    HandBuiltProgram::skip(f);                                         // 0
    auto *head = HandBuiltProgram::jump(f, HandBuiltProgram::var(x));  // 1
    auto *body = HandBuiltProgram::assign(f, {{x, IST::constTrue()}}); // 2
    auto *back = HandBuiltProgram::jump(f);                            // 3
    auto *exit = HandBuiltProgram::ret(f);                             // 4
    head->targets = {body, exit};
    back->targets = {head};
    buildSsa(f);
    f->controlFlowGraph->loops.compute();
    const Internal::Loops::Loop &loop = *f->controlFlowGraph->loops.loopList.at(0);
    Internal::UnwindLoops unwinder;
    Internal::UnwindLoops::Instances instances = unwinder.unwind(loop, k, *f);
    // One instance entry exists per loop statement (head, body, back), whatever k is.
    ASSERT_EQ(instances.size(), 3u);
    if (k == 0) {
      // With k = 0 no copies are made: the back edge is pointed at back itself, and each
      // statement's instance list holds only that statement.
      EXPECT_EQ(back->targets, std::vector<IST::ASTBase *>({back}));
      EXPECT_EQ(head->targets, std::vector<IST::ASTBase *>({body, exit}));
      for (const auto &entry : instances)
        EXPECT_EQ(entry.second, std::vector<IST::ASTBase *>({entry.first}));
      continue;
    }
    // The five originals plus two copies of the three loop statements give 11 statements.
    ASSERT_EQ(f->statements.size(), 11u);
    // Copy 0 holds 5..7, copy 1 holds 8..10; the loop runs on in copy 1, then copy 0.
    EXPECT_EQ(numbers(instances[0].second), std::vector<int>({1, 8, 5}));
    EXPECT_EQ(numbers(instances[1].second), std::vector<int>({2, 9, 6}));
    EXPECT_EQ(numbers(instances[2].second), std::vector<int>({3, 10, 7}));
    // The original back edge now enters copy 1's head (8), copy 1's back (10) enters copy 0's head
    // (5), and copy 0's back (7) jumps to itself.
    EXPECT_EQ(numbers(back->targets), std::vector<int>({8}));
    EXPECT_EQ(numbers(f->statements[10]->asGoto()->targets), std::vector<int>({5}));
    EXPECT_EQ(numbers(f->statements[7]->asGoto()->targets), std::vector<int>({7}));
    // Copied heads keep the original exit (4) as their way out of the loop.
    EXPECT_EQ(numbers(f->statements[8]->asGoto()->targets), std::vector<int>({9, 4}));
    EXPECT_EQ(f->statements[9]->getNext()->number, 10);
    // Blocks follow: the loop's back edge now leads into copy 1's head.
    EXPECT_EQ(back->block->succ, std::vector<Block *>({f->statements[8]->block}));
    EXPECT_EQ(f->statements[7]->block->succ.size(), 0u);
    // The block list grows to match the added statements.
    EXPECT_EQ(f->controlFlowGraph->blocks.size(), 13u);
    // instancesOf finds the entry whose first element is the given statement and returns its list.
    EXPECT_EQ(Internal::UnwindLoops::instancesOf(instances, body), &instances[1].second);
  }
}

} // namespace
