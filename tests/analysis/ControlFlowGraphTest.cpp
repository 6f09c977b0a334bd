/*
 * Tests the block builder and the per-block def/use sets on programs built with HandBuiltProgram.
 * Building a program gives each function a graph whose block 0 is the entry, block 1 the exit and
 * block i+2 the block of statement i, with successor and predecessor lists in a fixed order. The
 * def/use tests build first, because computeDefUses works on the blocks the build attaches to
 * statements, and then compare results before and after LiveVariableAnalysis. A last test checks
 * the printed text of one block and of a phi function.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "HandBuiltProgram.h"
#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/LiveVariableAnalysis.h"

using namespace AnalysisTest;
using Internal::Block;
using Internal::BlockBuilderVisitor;

namespace {

// Maps blocks to their numbers so that edge lists compare as int vectors, keeping their order and
// any duplicate edges.
std::vector<int> nums(const std::vector<Block *> &blocks) {
  std::vector<int> result;
  for (const Block *b : blocks)
    result.push_back(b->num);
  return result;
}

// With no statements the graph holds only entry 0 and exit 1, joined by one edge; the build also
// fills in the ssa pointer.
TEST(ControlFlowGraph, EmptyFunctionHasOnlyEntryToExit) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  BlockBuilderVisitor().build(*p.program);
  ASSERT_NE(f->controlFlowGraph, nullptr);
  ASSERT_NE(f->ssa, nullptr);
  const auto &blocks = f->controlFlowGraph->blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(nums(blocks[0]->succ), std::vector<int>({1}));
  EXPECT_EQ(nums(blocks[1]->pred), std::vector<int>({0}));
}

TEST(ControlFlowGraph, EdgesFollowStatementKinds) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  // The worker function only returns; s3 starts it as a thread, so it must exist before f's
  // statements are added.
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  IST::ASTFunction *worker = p.function();
  HandBuiltProgram::ret(worker);
  auto *s0 = HandBuiltProgram::assign(f, {{x, IST::constTrue()}}); // block 2
  auto *s1 = HandBuiltProgram::jump(f, HandBuiltProgram::var(x));  // block 3
  auto *s2 = HandBuiltProgram::start(f, nullptr, s0);              // block 4
  auto *s3 = HandBuiltProgram::start(f, worker, nullptr);          // block 5
  auto *s4 = HandBuiltProgram::jump(f);                            // block 6
  auto *s5 = HandBuiltProgram::end(f);                             // block 7
  auto *s6 = HandBuiltProgram::ret(f);                             // block 8
  // The guarded goto lists s0 first, so block 3's successors are 2 and then 4, in target order.
  s1->targets = {s0, s2};
  // s6 appears twice, so block 6 gets two parallel edges to block 8 and block 8 two predecessor
  // entries from 6.
  s4->targets = {s6, s6, s5};
  (void)s3;

  BlockBuilderVisitor builder;
  builder.build(*p.program);
  const auto &blocks = f->controlFlowGraph->blocks;
  ASSERT_EQ(blocks.size(), 9u);
  // Statement i must sit in block i+2, and that block's num must equal its index, for the edge
  // table below to make sense.
  for (std::size_t i = 0; i < f->statements.size(); ++i) {
    EXPECT_EQ(f->statements[i]->block, blocks[i + 2]);
    EXPECT_EQ(blocks[i + 2]->num, static_cast<int>(i + 2));
  }
  // Each row gives a block's expected successors and predecessors in order; both the thread end
  // (7) and the return (8) lead to the exit, and the start of a function (5) has no edge into the
  // worker.
  struct Case {
    int block;
    std::vector<int> succ;
    std::vector<int> pred;
  } cases[] = {
      {0, {2}, {}},        {1, {}, {7, 8}},  {2, {3}, {3, 4, 0}}, // the entry edge comes last
      {3, {2, 4}, {2}},    {4, {5, 2}, {3}}, // thread start: fall-through first, then the started statement
      {5, {6}, {4}},                         // thread start of a function: fall-through only
      {6, {8, 8, 7}, {5}},                   // a target listed twice gives two parallel edges
      {7, {1}, {6}},       {8, {1}, {6, 6}},
  };
  // SCOPED_TRACE tags any failure with the block number of the row being checked.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(nums(blocks[c.block]->succ), c.succ);
    EXPECT_EQ(nums(blocks[c.block]->pred), c.pred);
  }

  // A second build keeps the existing graph.
  Internal::ControlFlowGraph *graph = f->controlFlowGraph;
  // Rebuilding must neither replace the graph nor add edges again: block 2 keeps exactly its three
  // predecessors.
  builder.build(*p.program);
  EXPECT_EQ(f->controlFlowGraph, graph);
  EXPECT_EQ(blocks[2]->pred.size(), 3u);

  // Clearing the control flow resets the statements' blocks; a rebuild makes a new graph.
  f->clearControlFlow();
  // clearControlFlow detaches each statement from its block, so s0->block is null until the
  // function is rebuilt.
  EXPECT_EQ(s0->block, nullptr);
  // buildFunction rebuilds a single function; after it, s0 has a block again.
  builder.buildFunction(*f);
  EXPECT_NE(s0->block, nullptr);
}

TEST(DefUses, AssignmentCallAndGuards) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g");
  IST::Symbol *h = p.global("h");
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  IST::Symbol *y = HandBuiltProgram::local(f, "y");
  // The callee has one formal and one return value; it assigns g from its formal and never writes
  // h, which decides the mod result checked after liveness.
  IST::ASTFunction *callee = p.function(1, 1);
  IST::Symbol *formal = HandBuiltProgram::local(callee, "p", IST::FORMAL);
  HandBuiltProgram::assign(callee, {{g, HandBuiltProgram::var(formal)}});
  HandBuiltProgram::ret(callee, {HandBuiltProgram::var(formal)});

  // x, y := y, x & g constrain (x' = x) — the constrain's occurrences end every pair's list.
  auto xVar = HandBuiltProgram::var(x);
  // Two pairs share one constrain: the second pair's right side reads x and g, and the constrain
  // reads x' and x.
  auto *assign =
      HandBuiltProgram::assign(f, {{x, HandBuiltProgram::var(y)}, {y, IST::makeAnd(xVar, HandBuiltProgram::var(g))}},
                               std::make_shared<IST::ExprEq>(HandBuiltProgram::var(x, true), HandBuiltProgram::var(x)));
  // The single call target is null, the "_" slot, so the call's returned value defines no
  // variable.
  auto *call = HandBuiltProgram::call(f, callee, {HandBuiltProgram::var(h)}, {nullptr});
  auto *jumpFree = HandBuiltProgram::jump(f);
  // The guarded goto targets the return twice, giving two parallel edges to its block.
  auto *jumpGuarded = HandBuiltProgram::jump(f, HandBuiltProgram::var(h));
  auto *end = HandBuiltProgram::ret(f);
  jumpFree->targets = {jumpGuarded};
  jumpGuarded->targets = {end, end};

  BlockBuilderVisitor().build(*p.program);
  // computeDefUses has to run on each block after the build, because the def and use maps are per
  // block.
  for (Block *b : f->controlFlowGraph->blocks)
    b->computeDefUses();

  Block *entry = f->controlFlowGraph->entry;
  EXPECT_TRUE(entry->def.empty() && entry->uses.empty() && entry->pairUses.empty());

  Block *a = assign->block;
  // def holds x and y; each entry points at the left-hand slot of its assignment pair, not at a
  // copy.
  ASSERT_EQ(a->def.size(), 2u);
  EXPECT_EQ(a->def.at(x), &assign->assignments[0].first);
  // uses is keyed by symbol, so x's three occurrences (xVar, then x' and x in the constrain) count
  // as one key: x, y and g give 3.
  EXPECT_EQ(a->uses.size(), 3u); // x (three occurrences), y, g
  EXPECT_EQ(a->uses.at(x).size(), 3u);
  // pairUses has one entry per assignment pair; the constrain's occurrences are appended to each
  // pair's list after its right-hand side.
  ASSERT_EQ(a->pairUses.size(), 2u);
  EXPECT_EQ(a->pairUses[0].second.size(), 3u); // y, then x' and x of the constrain
  EXPECT_EQ(a->pairUses[1].second.size(), 4u); // x, g, then x' and x
  // The second pair's list starts with xVar itself, the right-hand side's own occurrence, before g
  // and the constrain's two.
  EXPECT_EQ(a->pairUses[1].second.front(), xVar.get());
  // The assignment is recorded as x's only definition site.
  EXPECT_EQ(x->definitionSites, std::vector<IST::ASTBase *>({assign}));

  // Before liveness a call defines every global; a "_" target defines nothing.
  Block *c = call->block;
  // Before liveness the call lists every global in order g, h as possibly defined.
  ASSERT_EQ(call->definedGlobals.size(), 2u);
  EXPECT_EQ(call->definedGlobals[0], g);
  EXPECT_EQ(call->definedGlobals[1], h);
  // def holds g and h from definedGlobals; the null target adds nothing.
  EXPECT_EQ(c->def.size(), 2u);
  // The def entry for h points into the call's definedGlobals vector at index 1.
  EXPECT_EQ(c->def.at(h), &call->definedGlobals[1]);
  // The only use is h, the call's argument.
  EXPECT_EQ(c->uses.size(), 1u);

  // A goto without a guard uses nothing; the guarded one uses h once.
  EXPECT_TRUE(jumpFree->block->uses.empty());
  EXPECT_EQ(jumpGuarded->block->uses.count(h), 1u);

  // After liveness the callee's mod decides: it changes g only.
  testing::internal::CaptureStdout();
  // The analysis writes to stdout; capturing keeps the test output quiet and the captured text is
  // discarded.
  Internal::LiveVariableAnalysis(*p.program).run();
  testing::internal::GetCapturedStdout();
  // Recomputing after liveness picks up the narrowed definedGlobals.
  c->computeDefUses();
  EXPECT_EQ(call->definedGlobals[0], g);
  // h's slot becomes null rather than being removed, so g stays at index 0; def then holds only g.
  EXPECT_EQ(call->definedGlobals[1], nullptr);
  EXPECT_EQ(c->def.size(), 1u);
}

TEST(DefUses, BlockTextNamesNumbersAndPhi) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HandBuiltProgram::local(f, "x");
  HandBuiltProgram::assign(f, {{x, IST::constFalse()}});
  HandBuiltProgram::ret(f);
  BlockBuilderVisitor().build(*p.program);
  Block *b = f->controlFlowGraph->blocks[2];
  b->computeDefUses();
  std::ostringstream text;
  b->print(text);
  const std::string s = text.str();
  EXPECT_NE(s.find("(num=2 weight=0 succ=3 pred=0 postOrder=0 postOrderReversed=0 iDom=<none> iPostDom=<none> "
                   "df= cd= def=x uses= phi= pre-vars={} post-vars={})"),
            std::string::npos)
      << s;

  Block::PhiFunction phi(x, {f->controlFlowGraph->blocks[0], f->controlFlowGraph->blocks[3]});
  std::ostringstream phiText;
  phi.print(phiText);
  EXPECT_EQ(phiText.str(), "<none>=phi(x,x)");
}

} // namespace
