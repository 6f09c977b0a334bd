// The middle of a run: parse and check the input, build the internal
// program, inline it on request and hand it to the runner of the chosen
// algorithm.

#include "driver/Vorn.h"
#include "support/StandardOutput.h"

#include "support/ModelCheckingOptions.h"
#include "frontend/ParseProgram.h"
#include "frontend/Parser.tab.h"
#include "frontend/SemanticAnalyzer.h"
#include "ir/InternalASTBuilder.h"
#include "ir/InternalSymbolTable.h"
#include "ir/ProgramMetrics.h"
#include "sat/SatExpressionChecker.h"
#include "transform/InlineFunctionVisitor.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace {
// Closes the input however the parser ends, exceptions included.
class InputCloser {
public:
  // Copying is disabled so that exactly one object calls fclose on the stream.
  explicit InputCloser(std::FILE *input) : input(input) {}
  InputCloser(const InputCloser &) = delete;
  InputCloser &operator=(const InputCloser &) = delete;
  ~InputCloser() { std::fclose(input); }

private:
  std::FILE *input;
};
} // namespace

// Returns 1 after a failed parse, 0 after a semantic check only, and -1 once dispatch has
// returned.
int Vorn::checkAndRun(std::FILE *input) {
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  ParseProgram &parseProgram = ParseProgram::instance();

  std::cout << "Parsing <" << options.inputFile << "> " << flushForTerminal;
  int parseResult;
  {
    // The closer's scope ends before the parse result is tested, so the file is closed on success,
    // on failure or when the parser throws.
    InputCloser closer(input);
    // The scanner is reset to this input before bpparse reads from it.
    resetScanner(input);
    parseResult = bpparse();
  }
  if (parseResult != 0) {
    std::cerr << "error during parse!" << endLine;
    return 1;
  }

  std::cout << "done.\n"
            << "Semantic check... " << flushForTerminal;
  SemanticAnalyzer analyzer(parseProgram);
  analyzer.analyze();
  std::cout << " ok.\n" << flushForTerminal;
  // With semanticCheck set the run ends here with 0, before anything is built.
  if (options.semanticCheck)
    return 0;

  std::cout << "Transforming program for model-checker... " << flushForTerminal;
  Sat::SatExpressionChecker::install();
  Internal::InternalASTBuilder builder(&parseProgram);
  builder.build();
  std::cout << "done.\n"
            << "Configuration:\n"
            << "Eliminate dead variables: " << (options.deadVariableElimination ? "yes" : "no")
            << " (will be computed anyway)" << endLine;
  // Shared ownership keeps the current program alive until checkAndRun returns, which is after
  // dispatch and its engine have finished; inlining replaces it with the inliner's program.
  std::shared_ptr<Internal::InternalSymbolTable> program = builder.getProgram();

  // Inlining needs more than one parsed function as well as the option; a single-function program
  // goes on unchanged.
  if (parseProgram.functions.size() > 1 && options.inlineFunctions) {
    std::cout << "Inlining all functions...\n" << flushForTerminal;
    Internal::InlineFunctionVisitor inliner(*program);
    inliner.inlineAll();
    program = inliner.getProgram();
  }

  // Prints the parse-level program, not the internal one.
  if (options.printSymbolTable)
    parseProgram.print(std::cout);

  dispatch(program.get());
  return -1;
}

void Vorn::dispatch(Internal::InternalSymbolTable *program) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  switch (options.algorithm) {
  // The default picks by program metrics: threads lead to concurrent SAT; otherwise parallel == 1
  // selects summarization and any other value the hybrid BDD engine, so a sequential program run
  // with parallel 2 goes to runHybrid.
  case ModelCheckingOptions::ALGO_DEFAULT: {
    Internal::ProgramMetrics metrics;
    metrics.compute(*program);
    if (metrics.hasThreads)
      runConcurrentSat(program);
    else if (options.parallel == 1)
      runSummarizing(program);
    else
      runHybrid(program);
    break;
  }
  case ModelCheckingOptions::ALGO_SUMQBF:
    runSummarizing(program);
    break;
  case ModelCheckingOptions::ALGO_BMC:
    runBounded(program);
    break;
  case ModelCheckingOptions::ALGO_CONCSAT:
    runConcurrentSat(program);
    break;
  case ModelCheckingOptions::ALGO_IND:
    runInductive(program);
    break;
  case ModelCheckingOptions::ALGO_BDD:
    runSingleBdd(program);
    break;
  case ModelCheckingOptions::ALGO_HYBDD:
    // POR_CAR selects the Cartesian variant here, as it does in runConcurrentSat.
    if (options.porMode == ModelCheckingOptions::POR_CAR)
      runHybridCartesian(program);
    else
      runHybrid(program);
    break;
  case ModelCheckingOptions::ALGO_TM:
    runThreadModular(program);
    break;
  case ModelCheckingOptions::ALGO_SPLIT:
    runSplitHybrid(program);
    break;
  case ModelCheckingOptions::ALGO_COMPACT_CMC:
    runCompactCounter(program);
    break;
  case ModelCheckingOptions::ALGO_SPLITGLOBALSCMC:
    runSplitGlobalsCounter(program);
    // An algorithm value without a case runs no engine, and checkAndRun still returns -1.
    break;
  }
}
