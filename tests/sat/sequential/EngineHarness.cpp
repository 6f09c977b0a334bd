// In-process runs of the summarising engine for the agreement tests.
#include "EngineHarness.h"

#include "ReferenceChecker.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "support/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/sequential/SummarizingModelChecker.h"
#include "transform/EnumerateStatements.h"
#include "transform/OptimizeControlFlowVisitor2.h"

#include <iostream>
#include <memory>
#include <sstream>

// "vorn" goes first because `parse` reads the words as a command line whose first word is the
// program name.
void setOptions(const std::vector<std::string> &arguments) {
  std::vector<std::string> words{"vorn"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(&word[0]);
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // Clearing first stops options from an earlier call from carrying into this one.
  options.clear();
  std::ostringstream ignored;
  // Anything `parse` prints is thrown away; `cout` is restored on the normal path and before an
  // exception is rethrown.
  std::streambuf *saved = std::cout.rdbuf(ignored.rdbuf());
  try {
    options.parse(static_cast<int>(argv.size()), argv.data());
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
}

std::shared_ptr<Internal::InternalSymbolTable> loadPreparedProgram(const std::string &path) {
  std::shared_ptr<Internal::InternalSymbolTable> program = loadProgram(path);
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // When not optimising, the statements are still numbered, so the passes that follow see numbered
  // statements either way.
  if (options.optimize) {
    Internal::OptimizeControlFlowVisitor2 optimizer(program.get());
    optimizer.optimize(/*rewriteReturns=*/true, options.label);
  } else {
    Internal::EnumerateStatements().enumerate(*program);
  }
  Internal::RecursiveFunctionsVisitor(*program).run();
  Internal::SetCycleInformation(*program).run();
  Internal::BlockBuilderVisitor().build(*program);
  Internal::LiveVariableAnalysis(*program).run();
  return program;
}

EngineResult runEngine(const std::string &path, bool replay) {
  EngineResult result;
  std::ostringstream captured;
  // Output is captured from loading onwards, so `result.output` holds whatever the preparation
  // passes print as well as the engine's lines.
  std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
  try {
    std::shared_ptr<Internal::InternalSymbolTable> program = loadPreparedProgram(path);
    auto factory = std::make_shared<Sat::FormulaFactory>();
    Sat::SatASTBuilder builder(program.get(), factory, /*ssaMode=*/false);
    builder.build();
    Sat::Sequential::SummarizingModelChecker checker(builder.getTable());
    checker.check();
    result.failed = checker.hasFailed();
    // The trace is replayed on `program`, the prepared table the engine's table was built from. If
    // the run did not fail, or no replay was asked for, `replayProblem` stays empty.
    if (replay && result.failed)
      result.replayProblem = ReferenceChecker(*program).replay(checker.buildTrace());
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  // The captured text is read only after `cout` is restored.
  result.output = captured.str();
  return result;
}

bool referenceVerdict(const std::string &path) {
  // The reference checker gets the program as `loadProgram` returns it, without the preparation
  // passes the engine's program goes through.
  std::shared_ptr<Internal::InternalSymbolTable> program = loadProgram(path);
  return ReferenceChecker(*program).assertionCanFail();
}
