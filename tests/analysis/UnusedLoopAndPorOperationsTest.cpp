/*
 * Tests operations of Loops, NaturalLoopsVisitor, Bounds and AmpleSets that the main analysis does
 * not reach. Most tests share one function with a loop whose head branches into two paths of
 * different length. They build its blocks and SSA through buildGraph, then call single operations
 * directly. State such as edge weights, loop lists, claims or variable sets is often set by hand,
 * so each operation is checked alone. AmpleSets is tested on statements whose read and write bits
 * are set by hand.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/AmpleSets.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/Bounds.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/Loops.h"
#include "analysis/NaturalLoopsVisitor.h"
#include "analysis/SSA.h"

using namespace AnalysisTest;
typedef AnalysisTest::HandBuiltProgram HB;

namespace {

// Blocks are always built and SSA only when asked; all output from both steps is thrown away.
void buildGraph(IST::ASTFunction *f, bool ssa) {
  testing::internal::CaptureStdout();
  Internal::BlockBuilderVisitor().buildFunction(*f);
  if (ssa)
    f->ssa->build();
  testing::internal::GetCapturedStdout();
}

// skip; H: goto A1, B1, exit; A1: skip; goto J; B1: skip; J: goto H; exit: return
struct BranchingLoop {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::ASTGoto *head, *a2, *join;
  IST::ASTBase *a1, *b1, *exit;
  BranchingLoop() {
    HB::skip(f);
    head = HB::jump(f);
    a1 = HB::skip(f);
    a2 = HB::jump(f);
    b1 = HB::skip(f);
    join = HB::jump(f);
    exit = HB::ret(f);
    head->targets = {a1, b1, exit};
    a2->targets = {join};
    join->targets = {head};
    buildGraph(f, /*ssa=*/true);
  }
};

TEST(LoopsUnusedOperations, UnsharedSkipChainsAndComponents) {
  BranchingLoop loop;
  Internal::Loops loops(loop.f->controlFlowGraph);
  loops.compute();
  const std::vector<Internal::Block *> &blocks = loop.f->controlFlowGraph->blocks;
  const std::vector<std::set<Internal::Block *, Internal::BlockNumberLess>> components = loops.cyclicComponents();
  ASSERT_EQ(1u, components.size());
  std::vector<int> numbers;
  for (Internal::Block *block : components[0])
    numbers.push_back(block->num);
  // The only cyclic component is the loop from head (3) to join (7); the entry skip and the exit
  // are left out.
  EXPECT_EQ(std::vector<int>({3, 4, 5, 6, 7}), numbers);

  std::ostringstream edge;
  Internal::Loops::printEdge(edge, {blocks[3], blocks[7]});
  EXPECT_EQ("3 -> 7", edge.str());

  // Two edges into the head: each gets a chain of its own.
  IST::ASTBase *entry = loop.f->statements[0];
  // A weight of w on an edge asks for w - 1 skips there: 2 gives one skip from 0 to 1, 3 gives two
  // from 1 to 4 and two from 5 to 1, and 1 gives none.
  loops.weights[{blocks[2], blocks[3]}] = 2;
  loops.weights[{blocks[3], blocks[6]}] = 3;
  loops.weights[{blocks[5], blocks[7]}] = 1;
  loops.weights[{blocks[7], blocks[3]}] = 3;
  testing::internal::CaptureStdout();
  loops.insertSkipsUnshared();
  EXPECT_EQ("Inserting #1 skips from 0 to 1\nInserting #2 skips from 1 to 4\nInserting #2 skips from 5 to 1\n",
            testing::internal::GetCapturedStdout());
  // Seven statements plus the five skips just inserted.
  EXPECT_EQ(12u, loop.f->statements.size());
  IST::ASTBase *intoHead = entry->getNext();
  EXPECT_EQ(IST::SKIP, intoHead->kind);
  EXPECT_EQ(loop.head, intoHead->getNext());
  IST::ASTBase *back = loop.join->targets[0];
  EXPECT_EQ(IST::SKIP, back->kind);
  // Both edges into the head get their own chain of skips, not a shared one.
  EXPECT_NE(intoHead, back);
  EXPECT_EQ(loop.head, back->getNext()->getNext());
  EXPECT_EQ(loop.b1, loop.head->targets[1]->getNext()->getNext());
  // The edge from a2 to join had weight 1 and stays direct.
  EXPECT_EQ(loop.a2->targets[0], loop.join);
}

TEST(LoopsUnusedOperations, TopLevelLoopMembership) {
  BranchingLoop loop;
  Internal::Loops loops(loop.f->controlFlowGraph);
  loops.compute();
  std::vector<int> inLoop;
  for (const Internal::Block *block : loop.f->controlFlowGraph->blocks)
    if (loops.inTopLevelLoop(block))
      inLoop.push_back(block->num);
  EXPECT_EQ(std::vector<int>({3, 4, 5, 6, 7}), inLoop) << "head to back edge; not entry, exit or the statements around";
}

TEST(LoopsUnusedOperations, ClaimsAndCandidates) {
  BranchingLoop loop;
  Internal::ControlFlowGraph *graph = loop.f->controlFlowGraph;
  Internal::Loops loops(graph);
  // Each loop's body bit set is sized to the number of blocks.
  const std::size_t width = graph->blocks.size();
  Internal::Loops::Loop *outer = loops.createLoop(loop.f, graph->blocks[3], width);
  Internal::Loops::Loop *inner = loops.createLoop(loop.f, graph->blocks[4], width);
  outer->body.set(4);
  loops.loopList = {inner, outer};
  outer->subloops = {inner};
  inner->claimed = true;
  // outer's subloop is already claimed, so claimSubloops drops it from outer's list.
  loops.claimSubloops(*outer);
  EXPECT_TRUE(outer->subloops.empty()) << "a claimed subloop leaves the list";
  loops.resetClaims();
  EXPECT_FALSE(inner->claimed);
  outer->subloops = {inner};
  // Once the claims are reset, the same subloop is kept and marked as claimed.
  loops.claimSubloops(*outer);
  EXPECT_EQ(std::vector<Internal::Loops::Loop *>({inner}), outer->subloops);
  EXPECT_TRUE(inner->claimed);

  Internal::Loops::Loop *tiny = loops.createLoop(loop.f, graph->blocks[5], width);
  Internal::Loops::Loop *duplicate = loops.createLoop(loop.f, graph->blocks[3], width);
  duplicate->body.set(4);
  Internal::Loops::Loop *fresh = loops.createLoop(loop.f, graph->blocks[6], width);
  fresh->body.set(7);
  loops.candidates = {tiny, duplicate, fresh};
  // tiny drops out, duplicate (same head and body as outer) stays a candidate, and fresh joins
  // loopList after the existing loops.
  loops.mergeCandidates();
  EXPECT_EQ(std::vector<Internal::Loops::Loop *>({duplicate}), loops.candidates);
  EXPECT_EQ(std::vector<Internal::Loops::Loop *>({inner, outer, fresh}), loops.loopList);
}

TEST(NaturalLoopsVisitorUnusedOperations, MacroBlockPrint) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::ASTBase *first = HB::skip(f);
  IST::ASTBase *second = HB::skip(f);
  HB::ret(f);
  Internal::NaturalLoopsVisitor visitor(*p.program);
  typedef Internal::NaturalLoopsVisitor::MacroBlock MacroBlock;
  MacroBlock block, before, after, other;
  block.index = 1;
  before.index = 0;
  after.index = 4;
  other.index = 2;
  // Sets of blocks are ordered by creation number, not by index.
  block.serial = 0;
  before.serial = 1;
  after.serial = 2;
  other.serial = 3;
  visitor.addStatements(&block, {first, second});
  block.succ = {&after, &other};
  block.pred = {&before};
  std::ostringstream text;
  visitor.print(&block, text);
  EXPECT_EQ("[MACROBLOCK] (index=1, stmts={0,1}, succ={4,2}, pred={0})", text.str());
  std::ostringstream bare;
  visitor.print(&before, bare);
  EXPECT_EQ("[MACROBLOCK] (index=0, stmts={}, succ={}, pred={})", bare.str());
}

TEST(BoundsUnusedOperations, BoundKeptSetsAndVersionChecks) {
  BranchingLoop loop;
  Internal::Bounds &bounds = loop.f->controlFlowGraph->bounds;
  auto *current = static_cast<Internal::Bounds::Loop *>(
      bounds.createLoop(loop.f, loop.f->controlFlowGraph->blocks[3], loop.f->controlFlowGraph->blocks.size()));
  bounds.loopList.push_back(current);
  bounds.current = current;
  // Each set uses and defines its first common variables out of four; the set is handed to the
  // current loop.
  auto makeSet = [&](int serial, int common, bool unconstrained, bool loopCarried) {
    auto *set = new Internal::Bounds::VariableSet;
    set->serial = serial;
    set->usedVariables.resize(4);
    set->definedVariables.resize(4);
    for (int i = 0; i < common; ++i) {
      set->usedVariables.set(static_cast<std::size_t>(i));
      set->definedVariables.set(static_cast<std::size_t>(i));
    }
    set->unconstrained = unconstrained;
    set->loopCarried = loopCarried;
    current->variableSets.push_back(set);
    return set;
  };
  // pair uses and defines two variables and is loop-carried; free has none and is unconstrained.
  Internal::Bounds::VariableSet *pair = makeSet(0, 2, false, true);
  Internal::Bounds::VariableSet *free = makeSet(1, 0, true, false);
  pair->dependencies.insert(free);
  bounds.computeBound();
  // pair contributes 2^2 = 4 and the unconstrained set it depends on adds 1, giving 5.
  EXPECT_EQ(5, current->bound) << "2^2 plus the unconstrained set it depends on";

  // Sets that are not loop-carried are deleted, and dependencies on them are removed.
  bounds.keepLoopCarriedSets();
  ASSERT_EQ(1u, current->variableSets.size());
  EXPECT_EQ(pair, current->variableSets[0]);
  EXPECT_TRUE(pair->dependencies.empty()) << "no dependency on a deleted set";
  // depth is reset to 0 before each recomputation below.
  pair->depth = 0;
  bounds.computeBound();
  EXPECT_EQ(4, current->bound);

  Internal::Bounds::VariableSet *cyclic = makeSet(2, 0, false, true);
  pair->depth = 0;
  pair->dependencies.insert(cyclic);
  cyclic->dependencies.insert(pair);
  // A dependency cycle between two sets makes computeBound throw.
  EXPECT_THROW(bounds.computeBound(), std::runtime_error);

  // The function is in SSA form: its guard-free statements hold versions only.
  IST::Symbol *plain = HB::local(loop.f, "plain");
  // A base symbol here fails a cast, since only version symbols are expected; a constant contains
  // no variable and passes.
  EXPECT_THROW(bounds.checkAllVariables(HB::var(plain)), std::bad_cast);
  EXPECT_NO_THROW(bounds.checkAllVariables(IST::constTrue()));
  IST::ASTAssume assume(loop.f, nullptr, HB::var(plain));
  EXPECT_NO_THROW(bounds.checkAssumption(assume)) << "a head without phi functions checks nothing";
  // current points into bounds' own loop list, and it is cleared before the fixture goes away.
  bounds.current = nullptr;
}

TEST(AmpleSetsOlderVariants, CurrentAccessesOnly) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g");
  IST::Symbol *h = p.global("h");
  IST::ASTFunction *f = p.function();
  IST::ASTBase *writeG = HB::assign(f, {{g, IST::constTrue()}});
  IST::ASTBase *readG = HB::assign(f, {{h, HB::var(g)}});
  IST::ASTBase *writeH = HB::assign(f, {{h, IST::constFalse()}});
  IST::ASTBase *check = HB::assertion(f, HB::var(g));
  IST::ASTBase *idle = HB::skip(f);
  HB::ret(f);
  // Bit 0 stands for g and bit 1 for h.
  auto sets = [](IST::ASTBase *s, std::vector<int> read, std::vector<int> write) {
    s->read.resize(2);
    s->write.resize(2);
    for (int i : read)
      s->read.set(static_cast<std::size_t>(i));
    for (int i : write)
      s->write.set(static_cast<std::size_t>(i));
  };
  sets(writeG, {}, {0});
  sets(readG, {0}, {1});
  sets(writeH, {}, {1});
  sets(check, {0}, {});
  sets(idle, {}, {});

  Internal::Concurrent::AmpleSets ample;
  std::ostringstream report;
  struct Case {
    const char *name;
    Internal::Concurrent::StatementVector statements;
    // Thread lists start as 0..n-1 and are reduced in place by each variant.
    Internal::Concurrent::ThreadList first, second; // expected lists after each variant
    std::string report;
  };
  // Each case gives the lists both variants should leave behind and the report the second one
  // should print.
  const std::vector<Case> cases = {
      {"one thread", {idle}, {0}, {0}, ""},
      {"a skip is picked in pass 1", {writeG, idle}, {1}, {1}, ""},
      {"no conflict with the other current step",
       {writeG, writeH},
       {0},
       {0, 1},
       "thread 0 writes...\nthread 1 writes...\n"},
      {"write-read conflict", {writeG, readG}, {0, 1}, {0, 1}, "thread 0 writes...\nthread 1 writes...\n"},
      {"assertions are skipped", {check, writeH}, {1}, {0, 1}, "thread 1 writes...\n"},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.name);
    Internal::Concurrent::ThreadList threads;
    for (std::size_t i = 0; i < entry.statements.size(); ++i)
      threads.push_back(static_cast<int>(i));
    Internal::Concurrent::ThreadList first = threads;
    ample.computeFromCurrentAccesses(entry.statements, first);
    EXPECT_EQ(entry.first, first);
    Internal::Concurrent::ThreadList second = threads;
    std::ostringstream text;
    ample.computeFromCurrentReads(entry.statements, second, text);
    EXPECT_EQ(entry.second, second);
    EXPECT_EQ(entry.report, text.str());
  }

  // A reader whose variable another thread writes is refused with the sets.
  IST::ASTBase *readOnly = HB::assign(f, {{h, HB::var(g)}});
  sets(readOnly, {0}, {});
  Internal::Concurrent::ThreadList threads{0, 1};
  std::ostringstream text;
  EXPECT_FALSE(ample.computeFromCurrentReads({readOnly, writeG}, threads, text));
  EXPECT_EQ("someone else writes threads 0 read variables...\nothers_write=01, stmt._read=01\nthread 1 writes...\n",
            text.str());

  std::ostringstream block;
  // A light block prints each statement number followed by a comma.
  Internal::Concurrent::printLightBlock(block, {writeG, readG});
  EXPECT_EQ("[LightBlock] {0,1,}", block.str());
}

} // namespace
