// The analyses on programs that went through the front end and the builder.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/AmpleSets.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/PersistentSets.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "frontend/ParseProgram.h"
#include "support/ProgramText.h"

namespace {

// IST abbreviates the internal symbol table type, whose nested types name the functions,
// statements and statement kinds below.
typedef Internal::InternalSymbolTable IST;
using Internal::Concurrent::StatementVector;
using Internal::Concurrent::ThreadList;

// Each test parses its own Boolean program text, so the built program and the parser's shared
// instance are both dropped after every test.
class ParsedProgramTest : public ::testing::Test {
protected:
  void TearDown() override {
    program.reset();
    // The parser is a single shared instance; resetting it here keeps parse state from one test
    // out of the next.
    ParseProgram::instance().reset();
  }

  // Parses, checks and builds the text, then runs the runners' analyses in
  // their order; answers what they printed.
  std::string analyse(const std::string &source) {
    // Releasing the old program first means a second call to analyse in one test never holds two
    // programs at once.
    program.reset();
    program = TestSupport::buildProgram(source);
    // Stdout is captured because the analyses print progress lines; the first test compares them
    // word for word.
    testing::internal::CaptureStdout();
    // The order matters: recursion and cycle flags come first, then basic blocks, and the
    // live-variable pass runs last on those blocks.
    Internal::RecursiveFunctionsVisitor(*program).run();
    Internal::SetCycleInformation(*program).run();
    Internal::BlockBuilderVisitor().build(*program);
    Internal::LiveVariableAnalysis(*program).run();
    return testing::internal::GetCapturedStdout();
  }

  IST::ASTFunction &function(const std::string &name) {
    // findFunction answers null for an unknown name; throwing makes a misspelt name fail the test
    // instead of dereferencing null.
    IST::ASTFunction *found = program->findFunction(name);
    if (!found)
      throw std::runtime_error("no function " + name);
    return *found;
  }

  // The first statement of the function whose kind is `kind`.
  IST::ASTBase *first(const std::string &name, int kind) {
    // Statements are scanned in function order, so the earliest statement of that kind wins;
    // throws when the function has none.
    for (IST::ASTBase *s : function(name).statements)
      if (s->kind == kind)
        return s;
    throw std::runtime_error("no such statement");
  }

  std::shared_ptr<IST> program;
};

// Checks the function order after analysis, recursion flags, which functions can reach an
// assertion, and the mod and access sets.
TEST_F(ParsedProgramTest, RecursionOrderAndAssertionUse) {
  const std::string output = analyse("decl g;\n"
                                     "void leaf() begin assert(g); end\n"
                                     "void loop() begin loop(); leaf(); end\n"
                                     "void quiet() begin g := T; end\n"
                                     "void main() begin quiet(); loop(); end\n");
  // Four progress lines are printed by the four analyses.
  EXPECT_EQ(output, "Phase 1... done.\nPhase 2... done.\nComputing mod-ref-sets... done.\n"
                    "Computing read-write-sets... done.\n");
  std::vector<std::string> order;
  for (const IST::ASTFunction *f : program->functions)
    order.push_back(f->getName());
  EXPECT_EQ(order.front(), "main");
  // main comes first even though it is declared last, and each function appears once.
  EXPECT_EQ(order, std::vector<std::string>({"main", "loop", "quiet", "leaf"}));
  // loop calls itself, so it is marked recursive; main only calls it and is not.
  EXPECT_TRUE(function("loop").inRecursion);
  EXPECT_FALSE(function("main").inRecursion);
  // main reaches leaf's assertion through loop, while quiet calls nothing and asserts nothing, so
  // it alone is false.
  EXPECT_TRUE(function("main").assertionUse);
  EXPECT_TRUE(function("loop").assertionUse);
  EXPECT_TRUE(function("leaf").assertionUse);
  EXPECT_FALSE(function("quiet").assertionUse);
  // quiet changes g; main's accesses reach into its callees.
  EXPECT_TRUE(function("quiet").mod.test(0));
  // Bit 0 is g; main's first statement is the call to quiet, whose write of g shows up in the
  // call's future writes.
  EXPECT_TRUE(function("main").statements.front()->writeInfty.test(0));
}

// Thread 0 (main) is stuck at assume F, thread 1 reads h and thread 2 writes g; the statements are
// indexed by thread number.
TEST_F(ParsedProgramTest, AmpleSetSkipsAThreadBlockedAtAssumeFalse) {
  analyse("decl g, h;\n"
          "void reader() begin decl r; r := h; end_thread; end\n"
          "void writer() begin g := T; end_thread; end\n"
          "void main() begin start_thread reader(); start_thread writer(); assume F; end_thread; end\n");
  IST::ASTBase *blocked = first("main", IST::ASSUME);
  IST::ASTBase *read = first("reader", IST::ASSIGN);
  IST::ASTBase *write = first("writer", IST::ASSIGN);
  // The starts carry the started threads' future accesses.
  IST::ASTBase *start = first("main", IST::THREAD_START);
  // Bits 0 and 1 are g and h; only reader reads h here, so the start statement of main picks up
  // the reader's future read.
  EXPECT_TRUE(start->readInfty.test(0) && start->readInfty.test(1));

  StatementVector statements = {blocked, read, write};
  ThreadList threads = {0, 1, 2};
  // The blocked assume of thread 0 is passed over and the list is narrowed in place to the reader
  // alone.
  EXPECT_TRUE(Internal::Concurrent::AmpleSets().compute(statements, threads));
  EXPECT_EQ(threads, ThreadList({1}));
  auto groups = Internal::Concurrent::PersistentSets().compute(statements, ThreadList{0, 1, 2});
  // One group per enabled thread; each pair holds the group's threads, then the threads left out.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1].first, ThreadList({1}));
  EXPECT_EQ(groups[1].second, ThreadList({0, 2}));
}

TEST_F(ParsedProgramTest, WhileLoopsAreCycles) {
  analyse("decl g;\n"
          "void main() begin decl x; x := *; while x do x := !x; od assert(g); end\n");
  // Counts the statements of main that the cycle pass marked as lying on a loop.
  int flagged = 0;
  for (const IST::ASTBase *s : function("main").statements)
    flagged += s->onCycle ? 1 : 0;
  // The while test and its body form a cycle, so at least two statements are flagged; x := *
  // before the loop is not.
  EXPECT_GE(flagged, 2);
  EXPECT_FALSE(function("main").statements.front()->onCycle);
}

// The callee runs before the call assigns its return target: a global that
// the callee reads stays live (and is not dead) before the call.
TEST_F(ParsedProgramTest, CallTargetReadByTheCalleeStaysLive) {
  analyse("decl g, h;\n"
          "bool f() begin return g; end\n"
          "void main() begin h := T; g := f(); assert(g & h); end\n");
  IST::ASTBase *call = first("main", IST::CALL);
  // Bit 0 is g, bit 1 is h; the call defines g through its return target.
  EXPECT_TRUE(call->def.test(0));
  EXPECT_TRUE(call->localLiveIn.test(0));
  EXPECT_TRUE(call->liveIn.test(0));
  EXPECT_FALSE(call->deadIn.test(0));
  // h is read by the assertion after the call, so it is live across it as well.
  EXPECT_TRUE(call->liveIn.test(1));
}

} // namespace
