/*
 * Runs one engine in process and collects its verdict and counters. setRunOptions clears the
 * options singleton and fills it from a word list. runExplicitEngine then builds the program,
 * redirects standard output while the chosen runner works, and scans the captured text.
 * maskVolatile blanks the values that change from run to run. Options have to be set before the
 * runner is chosen, because that choice reads porMode from the singleton.
 */
#include "driver/ExplicitEngineRuns.h"

#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "driver/Vorn.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProgramText.h"

void setRunOptions(std::vector<std::string> words) {
  // The parser takes argv[0] as the program name and needs an input file, so a leading program
  // word and a trailing file name are added; e.g. {"--parallel","2"} becomes vorn --parallel 2
  // program.bp.
  words.insert(words.begin(), "vorn");
  words.push_back("program.bp");
  std::vector<char *> argv;
  // These pointers point into words, which nothing resizes after this loop and which lives until
  // the parse ends.
  for (std::string &word : words)
    argv.push_back(&word[0]);
  std::ostringstream ignored;
  // Anything the option parser prints goes to a discarded stream, and the saved buffer is put back
  // after the parse.
  std::streambuf *saved = std::cout.rdbuf(ignored.rdbuf());
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  options.clear(); // stored values would otherwise survive into this run
  options.parse(static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(saved);
}

// Returns capture group 1 of the last match, or "" when nothing matches; e.g. two step lines with
// counts 3 and then 7 give "7".
static std::string lastMatch(const std::string &text, const std::regex &pattern) {
  std::string found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found = (*it)[1].str();
  return found;
}

ExplicitRun runExplicitEngine(const std::string &engine, const std::vector<std::string> &options,
                              const std::string &programText) {
  std::vector<std::string> words = options;
  // split and compact have no algorithm word, so only other engines get one. The pair is inserted
  // in reverse to land at the front, e.g. cartesian gives --algo hybdd followed by the given
  // options.
  if (engine != "split" && engine != "compact") {
    words.insert(words.begin(), engine == "cartesian" ? "hybdd" : engine);
    words.insert(words.begin(), "--algo");
  }
  setRunOptions(words);
  ExplicitRun run;
  std::shared_ptr<Internal::InternalSymbolTable> program = TestSupport::buildProgram(programText);
  std::ostringstream captured;
  std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
  try {
    Vorn vorn;
    const ModelCheckingOptions &current = ModelCheckingOptions::instance();
    if (engine == "split")
      vorn.runSplitHybrid(program.get());
    else if (engine == "compact")
      vorn.runCompactCounter(program.get());
    else if (engine == "bdd")
      vorn.runSingleBdd(program.get());
    else if (engine == "tm")
      vorn.runThreadModular(program.get());
    else if (engine == "splitglobalscmc")
      vorn.runSplitGlobalsCounter(program.get());
    else if (engine == "cartesian" || current.porMode == ModelCheckingOptions::POR_CAR)
      vorn.runHybridCartesian(program.get());
    else
      vorn.runHybrid(program.get());
  } catch (const std::runtime_error &e) {
    // A runtime error marks the run unsupported instead of aborting the test; the output printed
    // up to that point is still scanned below.
    run.unsupported = true;
    run.error = e.what();
  }
  std::cout.rdbuf(saved);
  program.reset();
  run.output = captured.str();
  run.failed = run.output.find("VERIFICATION FAILED") != std::string::npos;
  run.reachedStates = lastMatch(run.output, std::regex("Step [0-9]+: reached states = ([0-9]+)"));
  run.reachedThreadStates = lastMatch(run.output, std::regex("reached thread states = ([0-9]+), new"));
  return run;
}

std::string maskVolatile(const std::string &text) {
  // Each pattern keeps its prefix through $1 and replaces only the number; e.g. "Elapsed time:
  // 0:01.5" becomes "Elapsed time: TIME" and "nodeCount=42" becomes "nodeCount=N".
  std::string masked = std::regex_replace(text, std::regex("([Ee]lapsed time: )[0-9:.]+"), "$1TIME");
  masked = std::regex_replace(masked, std::regex("(peakNodeCount = |nodeCount = |nodeCount=)[0-9]+"), "$1N");
  return std::regex_replace(masked, std::regex("( @ )[0-9:.]+"), "$1TIME");
}
