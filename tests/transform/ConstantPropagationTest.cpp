/*
 * Parses Bebop text, builds blocks and SSA form for main, then runs
 * ConstantVariablePropagationVisitor over main's control flow graph. The results are read back as
 * the printed right-hand sides of assignments and the number of phi entries left for a variable.
 * TearDown resets each function's SSA while the program still exists, then drops the program and
 * resets the parser singleton. Because of that, one test can call it between cases and parse again
 * from a clean state.
 */
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/SSA.h"
#include "frontend/ParseProgram.h"
#include "transform/ConstantVariablePropagationVisitor.h"
#include "support/ProgramText.h"

namespace {

typedef Internal::InternalSymbolTable IST;

class ConstantPropagationTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (program)
      for (IST::ASTFunction *function : program->functions)
        if (function->ssa)
          function->ssa->reset();
    program.reset();
    ParseProgram::instance().reset();
  }

  // Builds the program, puts main into SSA form and propagates.
  IST::ASTFunction &propagate(const std::string &source) {
    program = TestSupport::buildProgram(source);
    Internal::BlockBuilderVisitor blocks;
    blocks.build(*program);
    // Each source here defines only main, so it is the first function.
    IST::ASTFunction &main = *program->functions.front();
    main.ssa->build();
    Internal::ConstantVariablePropagationVisitor propagation(main.controlFlowGraph);
    propagation.propagate();
    return main;
  }

  // Gives "name=value" for the first assignment of each assign statement, in statement order.
  static std::vector<std::string> assignedValues(const IST::ASTFunction &function) {
    std::vector<std::string> values;
    for (const IST::ASTBase *statement : function.statements)
      if (const IST::ASTAssign *assign = statement->asAssign()) {
        std::ostringstream out;
        out << assign->assignments[0].first->getName() << "=";
        assign->assignments[0].second->print(out);
        values.push_back(out.str());
      }
    return values;
  }

  // Counts, over all blocks, the phi entries whose variable's symbol has the given name.
  static size_t phiCount(const IST::ASTFunction &function, const std::string &variable) {
    size_t count = 0;
    for (const Internal::Block *block : function.controlFlowGraph->blocks)
      for (const auto &entry : block->phi)
        if (entry.second->variable->getSymbol()->getName() == variable)
          ++count;
    return count;
  }

  std::shared_ptr<IST> program;
};

// x := T flows through y and z, and w := z & y folds T & T to T. Only the text from '=' on is
// compared.
TEST_F(ConstantPropagationTest, PropagatesThroughChains) {
  IST::ASTFunction &main = propagate("void main() begin decl x, y, z, w;\n"
                                     "  x := T; y := x; z := y; w := z & y;\n"
                                     "end\n");
  std::vector<std::string> values = assignedValues(main);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[1].substr(values[1].find('=')), "=T");
  EXPECT_EQ(values[2].substr(values[2].find('=')), "=T");
  EXPECT_EQ(values[3].substr(values[3].find('=')), "=T");
}

// The loop head merges x from entry with the F assigned in the body. The phi goes only when both
// are the same constant: F on entry removes it, while T or an unknown value keeps it.
TEST_F(ConstantPropagationTest, LoopPhiNeedsConstantOperands) {
  struct Case {
    const char *name;
    const char *before;
    size_t phisLeft;
  };
  std::vector<Case> cases = {
      {"same constant on both edges", "x := F;", 0},
      {"other constant on entry", "x := T;", 1},
      // The value on entry is unknown, so the phi stays.
      {"value on entry", "skip;", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's program and parser state before the next parse; the fixture's own
    // TearDown still runs at the end.
    TearDown();
    IST::ASTFunction &main = propagate(std::string("decl c;\nvoid main() begin decl x;\n") + c.before +
                                       "\n while (c) do x := F; od\n assert(x);\nend\n");
    EXPECT_EQ(phiCount(main, "x"), c.phisLeft);
  }
}

} // namespace
