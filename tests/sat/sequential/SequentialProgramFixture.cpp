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

BuiltProgram::BuiltProgram(const std::string &text) {
  static int serial = 0;
  const std::string path = ::testing::TempDir() + "sequential_fixture_" + std::to_string(++serial) + ".bp";
  std::ofstream(path) << text;
  {
    CapturedOutput quiet;
    program = loadProgram(path);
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

std::string withoutLines(const std::string &text, const std::string &dropped) {
  std::istringstream in(text);
  std::string result;
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, dropped.size(), dropped) != 0)
      result += line + "\n";
  return result;
}
