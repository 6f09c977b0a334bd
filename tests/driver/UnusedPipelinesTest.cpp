// The two constant-propagation pipelines, which no algorithm value reaches:
// their lines, the graph files they write and the propagated constant.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "driver/ExplicitEngineRuns.h"
#include "driver/Vorn.h"
#include "ir/InternalSymbolTable.h"
#include "support/ProgramText.h"

namespace {

// Reads only the first line. A missing file yields "", so the check below fails and shows the file
// name.
std::string firstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(UnusedPipelines, ConstantPropagationLinesFilesAndResult) {
  const char *tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp rewrites the XXXXXX suffix in place, which is why the
  // string's own buffer is passed.
  std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-pipelines-XXXXXX";
  ASSERT_NE(mkdtemp(&directory[0]), nullptr);
  const std::string blocks = directory + "/blocks.dot";
  const std::string dumpBlocks = directory + "/dump-blocks.dot";
  const std::string statements = directory + "/statements.dot";
  struct Case {
    const char *name;
    // Pointer to member function, so one loop body drives both pipelines through
    // (vorn.*c.pipeline).
    void (Vorn::*pipeline)(Internal::InternalSymbolTable *);
    std::vector<std::string> options;
    std::string output;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"runConstantPropagation",
       &Vorn::runConstantPropagation,
       {"--block-tree", blocks},
       "optimizing program...\nrenumbering statements...\nbuilding ssa-form...\npropagating constants...\n"
       "building blocks...\nwriting dotty file...\ndone.\n",
       {blocks}},
      // The statement graph goes to the call-graph file; the block graph is
      // written without building blocks first.
      {"runConstantPropagationDump",
       &Vorn::runConstantPropagationDump,
       {"--call-graph", statements, "--block-tree", dumpBlocks},
       "Optimizing program...\nwriting dotty file...\ndone.\nbuilding ssa-form...\npropagating constants...\n"
       "writing dotty file...\ndone.\n",
       {statements, dumpBlocks}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // setRunOptions clears the singleton first, so the first case's --block-tree path does not
    // carry into the second case.
    setRunOptions(c.options);
    // Each case builds a fresh program, because the pipeline changes it in place and the assertion
    // check below reads the changed tree.
    std::shared_ptr<Internal::InternalSymbolTable> program =
        TestSupport::buildProgram("decl g;\nvoid main() begin decl x; x := T; g := x; assert(g); end\n");
    std::ostringstream captured;
    std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
    Vorn vorn;
    (vorn.*c.pipeline)(program.get());
    std::cout.rdbuf(saved);
    // Exact comparison, so the expected text also fixes the order of the printed phases.
    EXPECT_EQ(c.output, captured.str());
    for (const std::string &file : c.files)
      EXPECT_EQ("digraph G {", firstLine(file)) << file;
    // The constant reaches the assertion through x and g.
    std::string condition;
    // Scans the front function's statements and keeps the last assert's condition; with no assert
    // the string stays empty and the check fails.
    for (const Internal::InternalSymbolTable::ASTBase *statement : program->functions.front()->statements)
      if (const Internal::InternalSymbolTable::ASTAssert *assertion = statement->asAssert()) {
        std::ostringstream text;
        assertion->condition->print(text);
        condition = text.str();
      }
    EXPECT_EQ("T", condition);
  }
  // Cleanup runs after all cases. rmdir only succeeds once the files are gone, so they are removed
  // first.
  for (const std::string &file : {blocks, dumpBlocks, statements})
    std::remove(file.c_str());
  rmdir(directory.c_str());
}

} // namespace
