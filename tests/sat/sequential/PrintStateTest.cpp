// The state printer: one line end per model of the guard, none of the solver
// for a constant guard, and the value texts of printed variables.
#include "SequentialProgramFixture.h"

#include "sat/sequential/PrintState.h"
#include "sat/sequential/SatState.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Sat::Formula_nodet;
using Sat::Sequential::PrintState;
using Sat::Sequential::SatState;
using IST = Internal::InternalSymbolTable;

class PrintStateTest : public ::testing::Test {
protected:
  void SetUp() override { setEngineOptions({"--quiet"}); }

  // Builds a state at main's first statement whose variable vector is the given formulas, indexed
  // by variable index, under the given guard.
  std::shared_ptr<SatState> state(Formula_nodet *guard, std::vector<Formula_nodet *> values) {
    auto result = std::make_shared<SatState>(built.statement("main", 0));
    result->variables = std::make_shared<SatState::Variables>(std::move(values));
    result->guard = guard;
    return result;
  }

  BuiltProgram built{R"(decl g;
void main()
begin
  decl x;
  g := x;
end
)"};
};

TEST_F(PrintStateTest, OneLineEndPerModelOfTheGuard) {
  Sat::FormulaFactory &factory = built.factory();
  Formula_nodet *a = factory.newVariable();
  Formula_nodet *b = factory.newVariable();
  struct Case {
    const char *name;
    Formula_nodet *guard;
    const char *lines;
    bool solverRuns;
  };
  // Constant guards are expected to print one line end without the solver. A one-input guard gives
  // one line, a or b gives three (one per model), and a contradiction still gives one line, with
  // the solver running in each of these three.
  const Case cases[] = {
      {"constant TRUE", factory.getTrue(), "\n", false},
      {"constant FALSE", factory.getFalse(), "\n", false},
      {"one input", a, "\n", true},
      {"a or b: three models", factory.mkOr(a, b), "\n\n\n", true},
      {"unsatisfiable", factory.mkAnd(a, factory.mkNot(a)), "\n", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto printed = state(c.guard, {a, b});
    std::ostringstream out;
    // Standard output is captured apart from out, so the solver's announcement never mixes with
    // the printed lines.
    std::string standardOutput;
    {
      CapturedOutput captured;
      PrintState(nullptr, out, *printed).print();
      standardOutput = captured.text();
    }
    EXPECT_EQ(c.lines, out.str());
    // The solver announces itself at the start of standard output, so its first 16 characters tell
    // whether it ran.
    EXPECT_EQ(c.solverRuns, standardOutput.compare(0, 16, "Running MiniSAT,") == 0) << standardOutput;
  }
}

TEST_F(PrintStateTest, PrintsVariableValues) {
  Sat::FormulaFactory &factory = built.factory();
  IST &program = built.internal();
  // These are the global g and main's local x. Their variable indices pick their slots in the
  // two-element values vector.
  IST::Symbol &global = *program.globals.symbols.at(0);
  IST::Symbol &local = *program.functions.at(0)->symbols.at(0);
  struct Case {
    const char *name;
    IST::Symbol &variable;
    Formula_nodet *value;
    const char *text;
  };
  // Expected texts: a leading space, the function-qualified name for a local, 1 or 0 for a
  // constant, and * for a fresh variable that the constant-true guard gives no model for.
  const Case cases[] = {
      {"global true", global, factory.getTrue(), " g=1"},
      {"local false", local, factory.getFalse(), " main::x=0"},
      {"input without a model", global, factory.newVariable(), " g=*"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every slot starts as FALSE, so only the case's variable carries the tested value.
    std::vector<Formula_nodet *> values{factory.getFalse(), factory.getFalse()};
    values[c.variable.getVariableIndex()] = c.value;
    auto printed = state(factory.getTrue(), values);
    std::ostringstream out;
    PrintState printer(nullptr, out, *printed);
    printer.printVariable(c.variable);
    // printLineEnd closes the line so that the whole output can be compared.
    printer.printLineEnd();
    EXPECT_EQ(std::string(c.text) + "\n", out.str());
  }
}

} // namespace
