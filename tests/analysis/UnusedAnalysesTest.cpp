#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/AssertionReachableVisitor.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ComputeRwSetVisitor.h"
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
  IST::ASTBase *first = HB::skip(f);                          // 0
  IST::ASTThreadStart *fork = HB::start(f, nullptr, nullptr); // 1
  IST::ASTGoto *branch = HB::jump(f, HB::var(c));             // 2
  IST::ASTBase *end = HB::ret(f);                             // 3
  IST::ASTBase *afterReturn = HB::skip(f);                    // 4, nothing leads here
  IST::ASTBase *threadBody = HB::skip(f);                     // 5, only the thread start leads here
  HB::ret(f);                                                 // 6
  fork->target = threadBody;
  branch->targets = {end, end};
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
  f->enforce = IST::makeOr(HB::var(g2), HB::var(l));
  IST::ASTBase *check = HB::assertion(f, IST::makeAnd(HB::var(g0), HB::var(l)));
  IST::ASTBase *local = HB::assign(f, {{l, HB::var(g0)}}, IST::makeEq(HB::var(g1), HB::var(l, true)));
  IST::ASTBase *global = HB::assign(f, {{g3, HB::var(g0)}});
  IST::ASTBase *assume = HB::assume(f, HB::var(g1));
  IST::ASTBase *atomic = HB::atomicBegin(f);
  IST::ASTGoto *plain = HB::jump(f);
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
    EXPECT_EQ(4u, entry.statement->read.size());
  }
}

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
  IST::ASTBase *callChecks = HB::call(main, checks);
  HB::call(main, quiet); // after the assertion: reaches none
  IST::ASTBase *mainEnd = HB::ret(main);
  HB::assertion(checks, HB::var(g));
  HB::ret(checks);
  HB::assign(quiet, {{g, IST::constTrue()}});
  HB::ret(quiet);
  HB::skip(orphan);
  IST::ASTBase *orphanEnd = HB::ret(orphan);

  const std::string output = runAssertionReachability(*p.program);
  EXPECT_EQ(0u, output.find("checking static reachability of assertion...phase 1..."));
  EXPECT_NE(std::string::npos, output.find(" done.\nphase 2... done.\n"));
  EXPECT_TRUE(main->assertionUse);
  EXPECT_TRUE(checks->assertionUse);
  EXPECT_FALSE(quiet->assertionUse);
  EXPECT_FALSE(orphan->assertionUse);
  EXPECT_TRUE(orphanEnd->assertionDeadOut);
  EXPECT_FALSE(mainEnd->assertionLiveIn);
  // Phase 2: the call of the asserting function may reach an assertion.
  EXPECT_TRUE(callChecks->assertionLiveOut);
  EXPECT_TRUE(callChecks->assertionLiveIn);
  EXPECT_TRUE(main->statements[0]->assertionLiveIn);
  EXPECT_TRUE(checks->statements[0]->assertionLiveIn);
  EXPECT_FALSE(quiet->statements[0]->assertionLiveIn);
}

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
  HB::assign(f, {{x, IST::makeAnd(HB::var(y), HB::var(z))}});
  HB::assign(f, {{w, HB::var(v)}});
  IST::ASTGoto *branch = HB::jump(f, HB::var(c));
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
  HB::assign(f, {{u, IST::makeAnd(HB::var(y), HB::var(w))}});
  HB::ret(f);
  const std::string text = printSets(*p.program, f);
  EXPECT_NE(std::string::npos, text.find("number of independent variable sets: 1\n")) << text;
  EXPECT_NE(std::string::npos, text.find("size of biggest set: 6\n")) << text;
}

TEST(VdsetBuilder, EmptyFunction) {
  HandBuiltProgram p;
  IST::ASTFunction *f = p.function();
  HB::ret(f);
  EXPECT_EQ("ssa sets:\n"
            "number of independent variable sets: 0\n"
            "de-ssa sets:\n"
            "size of biggest set: 0\n",
            printSets(*p.program, f));
}

} // namespace
