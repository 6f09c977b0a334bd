// In-process SAT-side programs and output capture for the engine unit tests.
#include "SequentialProgramFixture.h"

#include "EngineHarness.h"
#include "ReferenceChecker.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "support/ModelCheckingOptions.h"
#include "transform/OptimizeControlFlowVisitor2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

// Each program is written to its own temporary file. The file name carries an increasing serial,
// so several programs built in one process never overwrite each other. The file is removed once
// the program is built.
BuiltProgram::BuiltProgram(const std::string &text) {
  static int serial = 0;
  const std::string path = ::testing::TempDir() + "sequential_fixture_" + std::to_string(++serial) + ".bp";
  // The temporary stream is flushed and closed at the end of this statement, before loadProgram
  // reads the file.
  std::ofstream(path) << text;
  {
    // Everything the loader and the passes print is captured here and then discarded.
    CapturedOutput quiet;
    program = loadProgram(path);
    // The passes run in a fixed order: control-flow optimisation (returns rewritten), recursion,
    // cycles, blocks and then liveness. Only after that is the SAT-side table built from the
    // result.
    Internal::OptimizeControlFlowVisitor2 optimizer(program.get());
    optimizer.optimize(/*rewriteReturns=*/true, ModelCheckingOptions::instance().label);
    Internal::RecursiveFunctionsVisitor(*program).run();
    Internal::SetCycleInformation(*program).run();
    Internal::BlockBuilderVisitor().build(*program);
    Internal::LiveVariableAnalysis(*program).run();
    formulaFactory = std::make_shared<Sat::FormulaFactory>();
    builder = std::make_unique<Sat::SatASTBuilder>(program.get(), formulaFactory, /*ssaMode=*/false);
    builder->build();
  }
  std::remove(path.c_str());
}

// Searches the functions linearly and uses the first one whose name matches. A bad statement index
// throws std::out_of_range from at(), and an unknown name throws std::runtime_error.
Sat::SatSymbolTable::ASTBase *BuiltProgram::statement(const std::string &function, int number) {
  for (Sat::SatSymbolTable::Function *candidate : table()->functions)
    if (candidate->getName() == function)
      return candidate->statements.at(number);
  throw std::runtime_error("no function " + function);
}

void setEngineOptions(std::vector<std::string> arguments) {
  arguments.push_back("unused.bp");
  setOptions(arguments);
}

// Lines are compared by prefix, and every kept line gets a newline appended. For example,
// "a\nRunning x\nb" with the prefix "Running" gives "a\nb\n". An empty prefix matches every line,
// so the result is then empty.
std::string withoutLines(const std::string &text, const std::string &dropped) {
  std::istringstream in(text);
  std::string result;
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, dropped.size(), dropped) != 0)
      result += line + "\n";
  return result;
}

// Unlike BuiltProgram, this skips the control-flow optimiser, captures no output and leaves the
// file in place. The file stays because tests reuse `path` when they set the options again.
void SmallSatProgramFixture::prepare(const std::string &fileName, std::vector<std::string> arguments) {
  path = ::testing::TempDir() + fileName;
  std::ofstream(path) << "decl g;\nvoid f() begin L0: skip; L9: return; end\n"
                         "void main()\nbegin\n  decl x;\n  L1: x := g;\n  L2: if g then L3: x := !x; fi\n"
                         "  L4: f();\n  L5: assert(x | g);\n  L6: return;\nend\n";
  arguments.push_back(path);
  // The options are set before the program is loaded, and the program path is the last argument.
  setOptions(arguments);
  program = loadProgram(path);
  Internal::RecursiveFunctionsVisitor(*program).run();
  Internal::SetCycleInformation(*program).run();
  Internal::BlockBuilderVisitor().build(*program);
  Internal::LiveVariableAnalysis(*program).run();
  factory = std::make_shared<Sat::FormulaFactory>();
  builder.reset(new Sat::SatASTBuilder(program.get(), factory, /*ssaMode=*/false));
  builder->build();
  table = builder->getTable();
  // `main` is looked up through the internal function, and at() throws if the table has no entry
  // for it.
  main = table->functionMap.at(program->findFunction("main"));
}

// The values are copied into a new vector owned by the state. The guard is stored exactly as given
// and may be null.
Sat::Sequential::SatStatePtr SmallSatProgramFixture::stateAt(Sat::SatSymbolTable::ASTBase *at,
                                                             std::vector<Sat::Formula_nodet *> values,
                                                             Sat::Formula_nodet *guard) {
  auto state = std::make_shared<Sat::Sequential::SatState>(at);
  state->variables = std::make_shared<Sat::Sequential::SatState::Variables>(values);
  state->guard = guard;
  return state;
}
