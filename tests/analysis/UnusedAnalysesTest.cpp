/*
 * Tests analyses that the main flow does not exercise: statement reachability, read/write sets of
 * globals, assertion reachability across calls, sets of dependent SSA variables, and printing of
 * the control flow graph and of regions. Each test assembles a tiny program with HandBuiltProgram
 * and runs one analysis on it. Then it checks the flags, bit sets or printed text the analysis
 * leaves behind. Tests that need blocks or SSA build them first and discard what that prints.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/AssertionReachableVisitor.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/BlockDottyVisitor.h"
#include "analysis/ComputeRwSetVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/SSA.h"
#include "analysis/StmtReachabilityVisitor.h"
#include "analysis/VdsetBuilder.h"

using namespace AnalysisTest;
typedef AnalysisTest::HandBuiltProgram HB;

namespace {

TEST(StmtReachabilityVisitor, FollowsSuccessorsTargetsAndThreadStarts) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *c = HB::local(f, "c");
  // Reachability is searched forward from the function's first statement along next links, goto
  // targets and thread start targets.
  IST::ASTBase *first = HB::skip(f);                          // 0
  IST::ASTThreadStart *fork = HB::start(f, nullptr, nullptr); // 1
  IST::ASTGoto *branch = HB::jump(f, HB::var(c));             // 2
  IST::ASTBase *end = HB::ret(f);                             // 3
  // Statement 4 follows a return, and nothing jumps to it.
  IST::ASTBase *afterReturn = HB::skip(f);                    // 4, nothing leads here
  IST::ASTBase *threadBody = HB::skip(f);                     // 5, only the thread start leads here
  HB::ret(f);                                                 // 6
  fork->target = threadBody;
  // Both targets name the same statement; the duplicate must not matter.
  branch->targets = {end, end};
  // afterReturn leads to end, but that does not make afterReturn reachable: only paths into a
  // statement count.
  afterReturn->setNext(end);

  Internal::StmtReachabilityVisitor visitor;
  EXPECT_TRUE(visitor.isReachable(*first));
  EXPECT_TRUE(visitor.isReachable(*end));
  EXPECT_TRUE(visitor.isReachable(*threadBody));
  EXPECT_FALSE(visitor.isReachable(*afterReturn));
  // A second question starts afresh.
  EXPECT_TRUE(visitor.isReachable(*fork));
}

TEST(ComputeRwSetVisitor, SetsFromExpressionsWidenedByEnforce) {
  HandBuiltProgram p;
  IST::Symbol *g0 = p.global("g0");
  IST::Symbol *g1 = p.global("g1");
  IST::Symbol *g2 = p.global("g2");
  IST::Symbol *g3 = p.global("g3");
  IST::ASTFunction *f = p.function();
  IST::Symbol *l = HB::local(f, "l");
  // The bits below index globals in creation order, g0 to g3 as 0 to 3; the local l never gets a
  // bit.
  f->enforce = IST::makeOr(HB::var(g2), HB::var(l));
  IST::ASTBase *check = HB::assertion(f, IST::makeAnd(HB::var(g0), HB::var(l)));
  // Read set: g0 from the right-hand side and g1 from the constraint.
  IST::ASTBase *local = HB::assign(f, {{l, HB::var(g0)}}, IST::makeEq(HB::var(g1), HB::var(l, true)));
  IST::ASTBase *global = HB::assign(f, {{g3, HB::var(g0)}});
  // Assuming a condition on g1 counts as both reading and writing it.
  IST::ASTBase *assume = HB::assume(f, HB::var(g1));
  // An atomic begin reads and writes every global.
  IST::ASTBase *atomic = HB::atomicBegin(f);
  IST::ASTGoto *plain = HB::jump(f);
  // Returning g3 reads it.
  IST::ASTBase *end = HB::ret(f, {HB::var(g3)});
  plain->targets = {end};

  Internal::ComputeRwSetVisitor(*p.program).run();
  struct Case {
    IST::ASTBase *statement;
    std::vector<int> read;
    std::vector<int> write;
  };
  const std::vector<Case> cases = {
      {check, {0}, {}},
      // The write set meets the enforce variables (l), so g2 joins it.
      {local, {0, 1}, {1, 2}},
      {global, {0}, {3}},
      {assume, {1}, {1}},
      {atomic, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {plain, {}, {}},
      {end, {3}, {}},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.statement->number);
    EXPECT_EQ(entry.read, HB::bits(entry.statement->read));
    EXPECT_EQ(entry.write, HB::bits(entry.statement->write));
    // Every set is sized to the four globals, even when empty.
    EXPECT_EQ(4u, entry.statement->read.size());
  }
}

// The whole program's blocks are built before the visitor runs, and the captured text is returned
// for checks.
std::string runAssertionReachability(IST &program) {
  testing::internal::CaptureStdout();
  Internal::BlockBuilderVisitor().build(program);
  Internal::AssertionReachableVisitor(program).run();
  return testing::internal::GetCapturedStdout();
}

TEST(AssertionReachableVisitor, UsesFollowCallsIntoAssertingFunctions) {
  HandBuiltProgram p;
  IST::Symbol *g = p.global("g");
  IST::ASTFunction *main = p.function();
  IST::ASTFunction *checks = p.function();
  IST::ASTFunction *quiet = p.function();
  IST::ASTFunction *orphan = p.function();
  // main calls checks first, and checks holds the only assertion.
  IST::ASTBase *callChecks = HB::call(main, checks);
  // quiet only assigns, so neither it nor its call leads to an assertion.
  HB::call(main, quiet); // after the assertion: reaches none
  IST::ASTBase *mainEnd = HB::ret(main);
  HB::assertion(checks, HB::var(g));
  HB::ret(checks);
  HB::assign(quiet, {{g, IST::constTrue()}});
  HB::ret(quiet);
  // orphan is never called and contains no assertion.
  HB::skip(orphan);
  IST::ASTBase *orphanEnd = HB::ret(orphan);

  const std::string output = runAssertionReachability(*p.program);
  EXPECT_EQ(0u, output.find("checking static reachability of assertion...phase 1..."));
  EXPECT_NE(std::string::npos, output.find(" done.\nphase 2... done.\n"));
  // assertionUse is set on a function that asserts or calls one that does: main through checks,
  // checks directly.
  EXPECT_TRUE(main->assertionUse);
  EXPECT_TRUE(checks->assertionUse);
  EXPECT_FALSE(quiet->assertionUse);
  EXPECT_FALSE(orphan->assertionUse);
  // A statement that can reach no assertion is marked dead on exit.
  EXPECT_TRUE(orphanEnd->assertionDeadOut);
  EXPECT_FALSE(mainEnd->assertionLiveIn);
  // Phase 2: the call of the asserting function may reach an assertion.
  EXPECT_TRUE(callChecks->assertionLiveOut);
  EXPECT_TRUE(callChecks->assertionLiveIn);
  EXPECT_TRUE(main->statements[0]->assertionLiveIn);
  EXPECT_TRUE(checks->statements[0]->assertionLiveIn);
  EXPECT_FALSE(quiet->statements[0]->assertionLiveIn);
}

// SSA must be in place before VdsetBuilder runs; the build output is thrown away and only the
// builder's printout is returned.
std::string printSets(IST &program, IST::ASTFunction *function) {
  testing::internal::CaptureStdout();
  Internal::BlockBuilderVisitor().buildFunction(*function);
  function->ssa->build();
  testing::internal::GetCapturedStdout();
  Internal::VdsetBuilder builder(program);
  builder.build();
  std::ostringstream text;
  builder.print(text);
  return text.str();
}

TEST(VdsetBuilder, AssignmentsAndPhiFunctionsJoinVersions) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HB::local(f, "x");
  IST::Symbol *y = HB::local(f, "y");
  IST::Symbol *z = HB::local(f, "z");
  IST::Symbol *v = HB::local(f, "v");
  IST::Symbol *w = HB::local(f, "w");
  IST::Symbol *c = HB::local(f, "c");
  // An assignment puts the version it defines in one set with the versions it reads, here x_1 with
  // y_0 and z_0.
  HB::assign(f, {{x, IST::makeAnd(HB::var(y), HB::var(z))}});
  HB::assign(f, {{w, HB::var(v)}});
  IST::ASTGoto *branch = HB::jump(f, HB::var(c));
  // The two assignments to c meet in a phi at the return, which joins c_1, c_2 and c_3.
  IST::ASTBase *left = HB::assign(f, {{c, IST::constTrue()}});
  IST::ASTGoto *skipElse = HB::jump(f);
  IST::ASTBase *right = HB::assign(f, {{c, IST::constFalse()}});
  IST::ASTBase *join = HB::ret(f);
  branch->targets = {left, right};
  skipElse->targets = {join};

  EXPECT_EQ("ssa sets:\n"
            "{x_1, y_0, z_0}\n"
            "{v_0, w_1}\n"
            "{c_1, c_2, c_3}\n"
            "number of independent variable sets: 3\n"
            "de-ssa sets:\n"
            "{x_1, y_0, z_0} size: 3\n"
            "{v_0, w_1} size: 2\n"
            "{c_1, c_2, c_3} size: 3\n"
            "size of biggest set: 3\n",
            printSets(*p.program, f));
}

TEST(VdsetBuilder, ALaterAssignmentMergesSets) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HB::local(f, "x");
  IST::Symbol *y = HB::local(f, "y");
  IST::Symbol *z = HB::local(f, "z");
  IST::Symbol *v = HB::local(f, "v");
  IST::Symbol *w = HB::local(f, "w");
  IST::Symbol *u = HB::local(f, "u");
  HB::assign(f, {{x, IST::makeAnd(HB::var(y), HB::var(z))}});
  HB::assign(f, {{w, HB::var(v)}});
  // u reads y and w, linking {x, y, z} and {v, w} with itself into one set of six versions.
  HB::assign(f, {{u, IST::makeAnd(HB::var(y), HB::var(w))}});
  HB::ret(f);
  const std::string text = printSets(*p.program, f);
  EXPECT_NE(std::string::npos, text.find("number of independent variable sets: 1\n")) << text;
  EXPECT_NE(std::string::npos, text.find("size of biggest set: 6\n")) << text;
}

TEST(VdsetBuilder, EmptyFunction) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  // A function with only a return yields no sets, and the biggest size is 0.
  HB::ret(f);
  EXPECT_EQ("ssa sets:\n"
            "number of independent variable sets: 0\n"
            "de-ssa sets:\n"
            "size of biggest set: 0\n",
            printSets(*p.program, f));
}

// A diamond in SSA form: the join's phi, the versions each block sees (the
// entry and exit blocks too) and the dominator fields; post-dominators are
// not built here.
TEST(ControlFlowGraph, PrintsEveryBlock) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  IST::Symbol *x = HB::local(f, "x");
  // This jump has no guard; its two targets below make the diamond.
  IST::ASTGoto *branch = HB::jump(f);                            // block 2
  IST::ASTBase *left = HB::assign(f, {{x, IST::constTrue()}});   // block 3
  IST::ASTBase *right = HB::assign(f, {{x, IST::constFalse()}}); // block 4
  IST::ASTBase *check = HB::assertion(f, HB::var(x));            // block 5
  HB::ret(f);                                                    // block 6
  branch->targets = {left, right};
  // Left is redirected straight to check, so right is reached only from the branch.
  left->setNext(check);
  testing::internal::CaptureStdout();
  Internal::BlockBuilderVisitor().buildFunction(*f);
  f->ssa->build();
  testing::internal::GetCapturedStdout();

  std::ostringstream text;
  f->controlFlowGraph->print(text);
  // Blocks 0 and 1 are entry and exit, statements follow from block 2, and block 5 holds the phi
  // for x.
  EXPECT_EQ("Blocks:\n"
            "[BLOCK @P] (num=0 weight=0 succ=2 pred= postOrder=6 postOrderReversed=0 iDom=0 iPostDom=<none> df= cd= "
            "def= uses= phi= pre-vars={x_0} post-vars={x_0})\n"
            "[BLOCK @P] (num=1 weight=0 succ= pred=6 postOrder=0 postOrderReversed=0 iDom=6 iPostDom=<none> df= cd= "
            "def= uses= phi= pre-vars={x_3} post-vars={x_3})\n"
            "[BLOCK @P] (num=2 weight=0 succ=3,4 pred=0 postOrder=5 postOrderReversed=0 iDom=0 iPostDom=<none> df= "
            "cd= def= uses= phi= pre-vars={x_0} post-vars={x_0})\n"
            "[BLOCK @P] (num=3 weight=0 succ=5 pred=2 postOrder=3 postOrderReversed=0 iDom=2 iPostDom=<none> df=5 "
            "cd= def=x uses= phi= pre-vars={x_0} post-vars={x_1})\n"
            "[BLOCK @P] (num=4 weight=0 succ=5 pred=2 postOrder=4 postOrderReversed=0 iDom=2 iPostDom=<none> df=5 "
            "cd= def=x uses= phi= pre-vars={x_0} post-vars={x_2})\n"
            "[BLOCK @P] (num=5 weight=0 succ=6 pred=3,4 postOrder=2 postOrderReversed=0 iDom=2 iPostDom=<none> df= "
            "cd= def= uses=x phi=x_3=phi(x_1,x_2) pre-vars={x_3} post-vars={x_3})\n"
            "[BLOCK @P] (num=6 weight=0 succ=1 pred=5 postOrder=1 postOrderReversed=0 iDom=5 iPostDom=<none> df= "
            "cd= def= uses= phi= pre-vars={x_3} post-vars={x_3})\n",
            std::regex_replace(text.str(), std::regex("@0x[0-9a-f]+\\]"), "@P]"));
}

TEST(BlockDottyVisitor, RegionPrintsItsRangeAndVariables) {
  // A region is printed as its first and last bound and the set bits of its variables.
  Internal::Region region;
  region.first = 2;
  region.last = 5;
  std::ostringstream empty;
  Internal::printRegion(empty, region);
  EXPECT_EQ("[REGION] (first=2, last=5, {})", empty.str());
  region.variables.resize(8);
  // Bits 1 and 6 of eight print as {1,6}.
  region.variables.set(1);
  region.variables.set(6);
  std::ostringstream filled;
  Internal::printRegion(filled, region);
  EXPECT_EQ("[REGION] (first=2, last=5, {1,6})", filled.str());
}

} // namespace
