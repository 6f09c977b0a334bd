// In-process runs of the concurrent engines for the agreement tests.
#include "ConcurrentHarness.h"

#include "EngineHarness.h"

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "ir/MirskFormatter.h"

#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/concurrent/CartesianPartialOrderReduction.h"
#include "sat/concurrent/ConcurrentSatModelChecker.h"
#include "support/ModelCheckingOptions.h"
#include "transform/EnumerateStatements.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

// Builds the reference checker's settings from the global options, but takes the thread bound from
// the caller. A `parallel` of 0 becomes one copy, so `parallel` 0 gives 1 copy and 3 gives 3.
static ConcurrentReferenceChecker::Settings referenceSettings(unsigned maxThreads) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  ConcurrentReferenceChecker::Settings settings;
  settings.copies = options.parallel == 0 ? 1 : options.parallel;
  settings.maxThreads = maxThreads;
  settings.initZero = options.initZero;
  settings.noAssertion = options.noAssertion;
  return settings;
}

// The printed trace must end with a line of the thread that failed.
static std::string lastLineProblem(const Internal::InternalSymbolTable &program,
                                   const Internal::CounterExample::Trace &trace) {
  // Requires a non-empty trace. A negative thread on the last step means no thread to look for, so
  // the check is skipped and reports no problem.
  const int32_t failing = trace.back().executedThread;
  if (failing < 0)
    return "";
  ParseAST::CounterExample::Trace source;
  try {
    // A trace that cannot be mapped onto the source is reported as a problem text, not thrown, so
    // the caller sees it as a failed replay.
    source = Internal::CounterExample::bridgeTrace(program, trace);
  } catch (const std::exception &error) {
    return std::string("the trace does not map onto the source: ") + error.what();
  }
  std::ostringstream text;
  ParseAST::CounterExample::MirskFormatter(&source, false).format(text);
  const std::string lines = text.str();
  // Searches back from the second-to-last character so a trailing newline is skipped. For
  // "a\nTRACE t=1 x\n" (size 14), the search starts at 12, finds the newline at 1, and the last
  // line starts at 2. With no newline at all, the whole text counts as the last line.
  const size_t start = lines.rfind('\n', lines.size() >= 2 ? lines.size() - 2 : 0);
  const std::string last = lines.substr(start == std::string::npos ? 0 : start + 1);
  // The trailing space keeps thread 1 from matching a line of thread 12.
  const std::string wanted = "TRACE t=" + std::to_string(failing) + " ";
  if (last.compare(0, wanted.size(), wanted) != 0)
    return "the printed trace does not end with thread " + std::to_string(failing) + ":\n" + lines;
  return "";
}

// Runs the numbering and analysis passes in this fixed order on the given program and applies no
// optimisation.
void prepareUnoptimised(Internal::InternalSymbolTable &program) {
  Internal::EnumerateStatements().enumerate(program);
  Internal::RecursiveFunctionsVisitor(program).run();
  Internal::SetCycleInformation(program).run();
  Internal::BlockBuilderVisitor().build(program);
  Internal::LiveVariableAnalysis(program).run();
}

ConcurrentResult runConcurrentEngine(const std::string &path, bool replay) {
  ConcurrentResult result;
  std::ostringstream captured;
  // Everything the engine prints goes into `captured` until standard output is restored. Both the
  // normal path and the rethrow path restore it, so `std::cout` never keeps pointing at the local
  // buffer.
  std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
  try {
    std::shared_ptr<Internal::InternalSymbolTable> program = loadPreparedProgram(path);
    const ModelCheckingOptions &options = ModelCheckingOptions::instance();
    auto factory = std::make_shared<Sat::FormulaFactory>();
    // The builder's table feeds whichever checker is chosen below. Errors while loading or
    // building are not turned into an outcome; they reach the outer catch.
    Sat::SatASTBuilder builder(program.get(), factory, /*ssaMode=*/false);
    builder.build();
    std::unique_ptr<Sat::Concurrent::ConcurrentSatModelChecker> checker;
    try {
      // `POR_CAR` selects the Cartesian reduction, and every other mode uses the plain concurrent
      // checker. Either way `check` runs exactly once.
      if (options.porMode == ModelCheckingOptions::POR_CAR) {
        auto cartesian = std::make_unique<Sat::Concurrent::CartesianPartialOrderReduction>(builder.getTable());
        cartesian->check();
        checker = std::move(cartesian);
      } else {
        checker = std::make_unique<Sat::Concurrent::ConcurrentSatModelChecker>(builder.getTable());
        checker->check();
      }
    } catch (const std::exception &error) {
      // Only this exact message counts as reaching the thread bound; any other exception text
      // gives `OTHER_ERROR`.
      result.error = error.what();
      result.outcome = result.error == "Thread max is reached, your code probably diverges"
                           ? ConcurrentResult::THREAD_MAX
                           : ConcurrentResult::OTHER_ERROR;
    }
    // A recorded error keeps its outcome, because the verdict is read from the checker only when
    // no error was caught.
    if (checker && result.error.empty()) {
      result.outcome = checker->hasFailed() ? ConcurrentResult::FAILED : ConcurrentResult::SUCCESSFUL;
      // Replay happens only for a failing verdict. If the reference checker accepts the trace, the
      // printed trace must also end on the failing thread's line; the first problem found is kept.
      if (replay && checker->hasFailed()) {
        const Internal::CounterExample::Trace trace = checker->buildTrace();
        result.replayProblem =
            ConcurrentReferenceChecker(*program, referenceSettings(options.maxThreads)).replay(trace);
        if (result.replayProblem.empty())
          result.replayProblem = lastLineProblem(*program, trace);
      }
    }
  } catch (...) {
    // Restores output before rethrowing so a test failure is still printed.
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  result.output = captured.str();
  return result;
}

ConcurrentReferenceChecker::Verdict concurrentReferenceVerdict(const std::string &path, unsigned maxThreads,
                                                               size_t *explored) {
  // Loads with `loadProgram`, not the prepared loader the engine run uses. The reference verdict
  // is taken on that program.
  std::shared_ptr<Internal::InternalSymbolTable> program = loadProgram(path);
  ConcurrentReferenceChecker checker(*program, referenceSettings(maxThreads));
  const ConcurrentReferenceChecker::Verdict verdict = checker.check();
  // `explored` is optional; a null pointer skips reporting the state count.
  if (explored)
    *explored = checker.exploredStates();
  return verdict;
}

bool concurrentThreadBoundReachable(const std::string &path, unsigned maxThreads) {
  std::shared_ptr<Internal::InternalSymbolTable> program = loadProgram(path);
  ConcurrentReferenceChecker::Settings settings = referenceSettings(maxThreads);
  // With assertions not stopping runs, the search keeps going past failures. Its verdict is
  // discarded, and only whether any run hit the thread bound is returned.
  settings.noAssertion = true;
  ConcurrentReferenceChecker checker(*program, settings);
  checker.check();
  return checker.threadBoundHit();
}
