// Call graph: recursion report on standard output, the result, and the
// Graphviz text with the recursive functions and their calls coloured.

#include <gtest/gtest.h>

#include <string>

#include "analysis/NamedProgram.h"
#include "transform/CallGraphVisitor.h"

namespace {

using namespace WriterTest;

// Holds one run's outcome: the return value of writeDotty, everything printed to standard output
// meanwhile (the recursion report), and the contents of the written file.
struct CallGraphRun {
  bool result = false;
  std::string report;
  std::string text;
};

// Every run writes the same file name under the test temp directory, so each call replaces the
// previous run's graph before reading it back.
CallGraphRun callGraph(IST &program) {
  const std::string file = ::testing::TempDir() + "/vorn_callgraph.dot";
  CallGraphRun run;
  ::testing::internal::CaptureStdout();
  {
    // The visitor lives in its own block so that it is destroyed before capture stops; output
    // printed during its destruction would still land in the report.
    Internal::CallGraphVisitor visitor(program);
    run.result = visitor.writeDotty(file);
  }
  run.report = ::testing::internal::GetCapturedStdout();
  run.text = readFile(file);
  return run;
}

// Fixed preamble that precedes the nodes; the tests compare whole files as this text plus the
// expected nodes and edges.
const std::string header = "digraph G {\ncolor=black;orientation=portrait;size=\"7.5,10\";fontsize=20;\n";

// Two functions with no calls: writeDotty returns false, prints no report, and the file lists each
// function as a plain node with no edges, in function-list order.
TEST(CallGraphVisitorTest, NoCallsNoRecursion) {
  NamedProgram p;
  HB::ret(p.function("main"));
  HB::ret(p.function("worker"));
  const CallGraphRun run = callGraph(p.program());
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(run.text, header + "main [shape=Mrecord,fontsize=22,label=\"main\"];\n"
                               "worker [shape=Mrecord,fontsize=22,label=\"worker\"];\n"
                               "}\n");
}

// Recursive components here are {self} and {even, odd}. main calls leaf twice but gets one edge,
// and the thread start from main to thread adds no edge. Recursive nodes are coloured orangered.
// An edge is coloured only when both ends are recursive: even -> self is coloured across
// components, while main -> even and odd -> leaf are not.
TEST(CallGraphVisitorTest, ComponentsColoursAndSingleEdges) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::ASTFunction *even = p.function("even");
  IST::ASTFunction *odd = p.function("odd");
  IST::ASTFunction *self = p.function("self", 2);
  IST::ASTFunction *leaf = p.function("leaf");
  IST::ASTFunction *thread = p.function("thread");
  HB::local(self, "a", IST::FORMAL);
  HB::local(self, "b", IST::FORMAL);
  HB::local(self, "c");
  HB::local(self, "d");
  HB::local(self, "e");
  p.call(main, even);
  p.call(main, self);
  p.call(main, leaf);
  p.call(main, leaf);
  HB::start(main, thread, nullptr);
  HB::ret(main);
  p.call(even, odd);
  p.call(even, self);
  HB::ret(even);
  p.call(odd, even);
  p.call(odd, leaf);
  HB::ret(odd);
  p.call(self, self);
  HB::ret(self);
  HB::ret(leaf);
  HB::ret(thread);

  // True because at least one recursive component exists; the report counts the symbols of each
  // member, so self shows its 2 formals plus 3 locals as 5.
  const CallGraphRun run = callGraph(p.program());
  EXPECT_TRUE(run.result);
  // Completion order: the component of self before that of even and odd,
  // whose members come in function-list order.
  EXPECT_EQ(run.report, "found recursion of 1 functions\n"
                        "\tself: #locals: 5\n"
                        "found recursion of 2 functions\n"
                        "\teven: #locals: 0\n"
                        "\todd: #locals: 0\n");
  EXPECT_EQ(run.text, header + "main [shape=Mrecord,fontsize=22,label=\"main\"];\n"
                               "main -> even;\n"
                               "main -> self;\n"
                               "main -> leaf;\n"
                               "even [shape=Mrecord,fontsize=22,color=orangered,label=\"even\"];\n"
                               "even -> odd [color=orangered];\n"
                               "even -> self [color=orangered];\n"
                               "odd [shape=Mrecord,fontsize=22,color=orangered,label=\"odd\"];\n"
                               "odd -> even [color=orangered];\n"
                               "odd -> leaf;\n"
                               "self [shape=Mrecord,fontsize=22,color=orangered,label=\"self\"];\n"
                               "self -> self [color=orangered];\n"
                               "leaf [shape=Mrecord,fontsize=22,label=\"leaf\"];\n"
                               "thread [shape=Mrecord,fontsize=22,label=\"thread\"];\n"
                               "}\n");
}

// A function named node is written quoted, both as an edge target and as a node id, while main
// stays bare.
TEST(CallGraphVisitorTest, KeywordAndBraceNamesAreQuoted) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::ASTFunction *node = p.function("node");
  p.call(main, node);
  HB::ret(main);
  HB::ret(node);
  const CallGraphRun run = callGraph(p.program());
  EXPECT_NE(run.text.find("main -> \"node\";\n\"node\" [shape=Mrecord,fontsize=22,label=\"node\"];\n"),
            std::string::npos)
      << run.text;
}

// main calls itself, a recursion of one function. The output path lies in a directory that does
// not exist. The report is still printed and the result is still true; the failure only adds one
// line on standard error with the path and the system message.
TEST(CallGraphVisitorTest, UnwritableFileStillReports) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  p.call(main, main);
  HB::ret(main);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  bool result;
  {
    Internal::CallGraphVisitor visitor(p.program());
    result = visitor.writeDotty("/nonexistent-directory/cg.dot");
  }
  const std::string report = ::testing::internal::GetCapturedStdout();
  const std::string error = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result);
  EXPECT_EQ(report, "found recursion of 1 functions\n\tmain: #locals: 0\n");
  EXPECT_EQ(error, "couldn't write file </nonexistent-directory/cg.dot>: No such file or directory\n");
}

} // namespace
