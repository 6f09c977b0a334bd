// Reading "TRACE t=" text back onto the internal program.
#include "ir/VerifyTraceVisitor.h"
#include "frontend/ParseProgram.h"
#include "ir/InternalASTBuilder.h"

#include "frontend/ParseHelper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using IST = Internal::InternalSymbolTable;

// The replay is not written; the tests exercise the reading only.
class ReadingVisitor : public Internal::VerifyTraceVisitor {
public:
  using VerifyTraceVisitor::VerifyTraceVisitor;
  void visit(IST::ASTAssert &) override {}
  void visit(IST::ASTAssign &) override {}
  void visit(IST::ASTAssume &) override {}
  void visit(IST::ASTCall &) override {}
  void visit(IST::ASTDead &) override {}
  void visit(IST::ASTGoto &) override {}
  void visit(IST::ASTReturn &) override {}
  void visit(IST::ASTSkip &) override {}
  void visit(IST::ASTAtomicBegin &) override {}
  void visit(IST::ASTAtomicEnd &) override {}
  void visit(IST::ASTThreadStart &) override {}
  void visit(IST::ASTThreadEnd &) override {}
};

class VerifyTraceTest : public ::testing::Test {
protected:
  // `checkText` parses into the `ParseProgram` singleton and returns an empty string on success;
  // the builder then reads that singleton.
  void SetUp() override {
    ASSERT_EQ("", checkText("decl g;\nvoid main() begin\n  decl x;\nL1: x := g;\nL2: assert(x);\nend\n"));
    Internal::InternalASTBuilder builder(&ParseProgram::instance());
    builder.build();
    program = builder.getProgram();
  }
  // The singleton outlives each test, so it is reset here along with the built program.
  void TearDown() override {
    program.reset();
    ParseProgram::instance().reset();
  }

  // Every call writes to the same file name, replacing the last trace. The temporary stream is
  // closed at the end of the statement, so the file is complete when the path is returned.
  std::string writeTrace(const std::string &text) {
    std::string path = ::testing::TempDir() + "vorn_verify_trace.txt";
    std::ofstream(path) << text;
    return path;
  }

  std::shared_ptr<IST> program;
};

TEST_F(VerifyTraceTest, TraceLinesSplitIntoProgramCounterAndPairs) {
  ReadingVisitor reader(*program);
  std::ifstream in(writeTrace("TRACE t=0 PC=L3 g=1 main::x=0 TAKEN=1 LINE=12\n  a=b  c=d\nnothing here\n"));
  std::string pc;
  Internal::VerifyTraceVisitor::ValuePairs pairs;
  // The PC pair goes into `pc` instead of `pairs`. The first key keeps the text before its '=', so
  // it becomes "TRACE t".
  reader.parseLine(in, pc, pairs);
  EXPECT_EQ("L3", pc);
  Internal::VerifyTraceVisitor::ValuePairs expected = {
      {"TRACE t", "0"}, {"g", "1"}, {"main::x", "0"}, {"TAKEN", "1"}, {"LINE", "12"}};
  EXPECT_EQ(expected, pairs);
  pairs.clear();
  // Leading and repeated spaces between pairs are skipped.
  reader.parseLine(in, pc, pairs);
  expected = {{"a", "b"}, {"c", "d"}};
  EXPECT_EQ(expected, pairs);
  pairs.clear();
  reader.parseLine(in, pc, pairs);
  // A line without '=' yields no pairs.
  EXPECT_TRUE(pairs.empty());
}

TEST_F(VerifyTraceTest, ValuesReachTheNamedVariables) {
  ReadingVisitor reader(*program);
  // A bare name is looked up among the globals; a "function::name" key is looked up in that
  // function.
  reader.setValues({{"g", "1"}, {"main::x", "0"}});
  const IST::Symbol *g = program->globals.symbols.at(0);
  const IST::Symbol *x = program->findFunction("main")->symbols.at(0);
  ASSERT_NE(nullptr, reader.value(g->getUniqueNumber()));
  ASSERT_NE(nullptr, reader.value(x->getUniqueNumber()));
  // "1" reads as true and "0" as false, indexed by the symbol's unique number.
  EXPECT_TRUE(*reader.value(g->getUniqueNumber()));
  EXPECT_FALSE(*reader.value(x->getUniqueNumber()));
}

TEST_F(VerifyTraceTest, BadValuesAndUnknownNamesAreReportedWithTheLine) {
  struct Case {
    Internal::VerifyTraceVisitor::ValuePairs pairs;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"g", "*"}}, "Line 4: variable value <*> must be 0 or 1!"},
      {{{"g", "1"}, {"main::x", "2"}}, "Line 4: variable value <2> must be 0 or 1!"},
      {{{"other::x", "1"}}, "Line 4: could not find function: <other>!"},
      {{{"main::y", "1"}}, "Line 4: could not find symbol: <y>!"},
      {{{"x", "1"}}, "Line 4: could not find symbol: <x>!"},
      {{{"TRACE t", "0"}}, "Line 4: could not find symbol: <TRACE t>!"},
  };
  ReadingVisitor reader(*program);
  std::ifstream in(writeTrace("TRACE t=0 PC=L1 g=1 main::x=0\nTRACE t=0 PC=L2 g=1 main::x=1\nTRACE t=0 PC=L3\n"));
  EXPECT_EQ(1, reader.readTrace(in));
  // Three lines and the read that meets the end.
  EXPECT_EQ(4, reader.lineNumber());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    try {
      reader.setValues(c.pairs);
      ADD_FAILURE() << "no exception";
    } catch (const Internal::VerifyTraceException &error) {
      EXPECT_EQ(c.message, error.what());
      EXPECT_EQ(4, error.line);
    }
  }
}

} // namespace
