/*
 * Parses the command line with Boost.Program_options into the ModelCheckingOptions singleton,
 * which serves as the variables map the parser stores into. An OptionTable builds the help
 * sections and binds the three enumeration options and the sKizzo name straight to fields; custom
 * validate overloads turn words and unsigned numbers into values and reject everything else. parse
 * stores and notifies, copies the unsigned values, handles the options that stop the run early,
 * then sets the remaining fields from which flags are present and checks combinations of options.
 * printHelp builds the same table only to print it below the banner.
 */
#include "support/ModelCheckingOptions.h"
#include "support/StandardOutput.h"

#include "support/ProblemStatistics.h"

#include <boost/lexical_cast.hpp>
#include <boost/program_options/errors.hpp>
#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/positional_options.hpp>
#include <boost/program_options/value_semantic.hpp>

#include <iostream>
#include <ostream>
#include <string>
#include <utility>

namespace po = boost::program_options;

namespace {

// Unsigned option values. The library's own unsigned parsing wraps "-1"
// around to the largest value; this type rejects any sign.
struct UnsignedOption {
  unsigned value = 0;
};

// The library prints default values in the help text, so it needs this operator for the defaults
// given to the unsigned options.
std::ostream &operator<<(std::ostream &out, const UnsignedOption &option) { return out << option.value; }

// Found by argument-dependent lookup because it shares the anonymous namespace with
// UnsignedOption. Empty text and any leading '-', "-0" included, are rejected before conversion;
// text that is not a whole unsigned number, such as "12a", fails the cast and is reported as an
// invalid value.
void validate(boost::any &value, const std::vector<std::string> &tokens, UnsignedOption *, int) {
  // Giving the same option twice is an error here, not a silent overwrite.
  po::validators::check_first_occurrence(value);
  const std::string &text = po::validators::get_single_string(tokens);
  if (text.empty() || text[0] == '-')
    boost::throw_exception(po::invalid_option_value(text));
  try {
    value = boost::any(UnsignedOption{boost::lexical_cast<unsigned>(text)});
  } catch (const boost::bad_lexical_cast &) {
    boost::throw_exception(po::invalid_option_value(text));
  }
}

// Matching is exact and case-sensitive: "bmc" is accepted, "BMC" and "bmc " are rejected with the
// given message.
template <typename Enum, size_t N>
void validateEnum(boost::any &value, const std::vector<std::string> &tokens,
                  const std::pair<const char *, Enum> (&words)[N], const char *message) {
  po::validators::check_first_occurrence(value);
  const std::string &text = po::validators::get_single_string(tokens);
  for (const auto &word : words) {
    if (text == word.first) {
      value = boost::any(word.second);
      return;
    }
  }
  po::validation_error error(po::validation_error::invalid_option_value);
  // The message replaces the library's default template; since it has no placeholders, the error
  // reads exactly "invalid value" or "qbf solver unknown".
  error.m_error_template = message;
  boost::throw_exception(error);
}

// Each word here must also appear in the help text of its option, which is written separately in
// OptionTable.
const std::pair<const char *, ModelCheckingOptions::Algorithm_t> algorithmWords[] = {
    {"default", ModelCheckingOptions::ALGO_DEFAULT},
    {"sumqbf", ModelCheckingOptions::ALGO_SUMQBF},
    {"bmc", ModelCheckingOptions::ALGO_BMC},
    {"concsat", ModelCheckingOptions::ALGO_CONCSAT},
    {"ind", ModelCheckingOptions::ALGO_IND},
    {"bdd", ModelCheckingOptions::ALGO_BDD},
    {"hybdd", ModelCheckingOptions::ALGO_HYBDD},
    {"tm", ModelCheckingOptions::ALGO_TM},
    {"splitglobalscmc", ModelCheckingOptions::ALGO_SPLITGLOBALSCMC},
};

const std::pair<const char *, ModelCheckingOptions::QBFSolver_t> qbfSolverWords[] = {
    {"skizzo", ModelCheckingOptions::QBF_SKIZZO},
    {"skizzoorqelim", ModelCheckingOptions::QBF_SKIZZOORQELIM},
    {"qelim", ModelCheckingOptions::QBF_QELIM},
    {"qube", ModelCheckingOptions::QBF_QUBE},
};

const std::pair<const char *, ModelCheckingOptions::PorMode_t> porWords[] = {
    {"none", ModelCheckingOptions::POR_NONE}, {"ample", ModelCheckingOptions::POR_AMPLE},
    {"per", ModelCheckingOptions::POR_PER},   {"ample-per", ModelCheckingOptions::POR_AMPLE_PER},
    {"car", ModelCheckingOptions::POR_CAR},   {"car-ample", ModelCheckingOptions::POR_CAR_AMPLE},
};

// Width used to wrap the help text of all sections.
const unsigned lineLength = 80;

// The help text's sections. The enumeration options write their fields when
// the map is notified; the unsigned ones are copied afterwards.
struct OptionTable {
  // Each section is a heading in the help output; allowed gathers all four and is what the parser
  // checks against.
  po::options_description general{"General options", lineLength};
  po::options_description sat{"Special options for SAT modes", lineLength};
  po::options_description bmc{"Special options for BMC mode", lineLength};
  po::options_description concurrent{"Special options for concurrent mode", lineLength};
  po::options_description allowed{"Allowed options", lineLength};
  po::positional_options_description positional;

  explicit OptionTable(ModelCheckingOptions &options);
};

// po::value with a field pointer writes that field when the map is notified; the options parsed as
// UnsignedOption have no field and are read from the map afterwards. printHelp also binds the
// table to the singleton, but without notify nothing is written.
OptionTable::OptionTable(ModelCheckingOptions &options) {
  general.add_options()("version", "Print version")("help", "Displays this message")(
      "symboltable", "Print Symboltable.")("semanticcheck", "Perform a semantic check only.")(
      "header", "Print statistic header only.")("bebop,f", "Triggers Bebop emulation mode")(
      "label,l", po::value<std::string>(), "Check if <label> can be reached.")(
      "input-file", po::value<std::string>(), "Input file name.")("unoptimize", "Turn optimizations off.")(
      "inline", "Inline all function calls before model check run.")("call-graph", po::value<std::string>(),
                                                                     "Print call graph to <file> in dotty-format.")(
      "print", po::value<std::string>(), "Print program to <file> dotty-format..")(
      "pretty-print", po::value<std::string>(),
      "Save optimized boolean program to <file> before model check run(bebop-format)")(
      "states", po::value<std::string>(), "Save states to <file>...")("depth", "Compute depth for loops.")(
      "loops", "Figure out if program has loops.")("every-step", "Check fixpoint after every step.")(
      "pretend", "Stop before running actual modelchecker.")("no-universal-summaries",
                                                             "Disables building of universal summaries for functions.")(
      "no-nondet-universal-summaries", "Disables building of nondeterministic universal summaries for functions.")(
      "eager", "Eager usage of universal summaries for functions.")("lazy",
                                                                    "Lazy usage of universal summaries for functions.")(
      "disable-alive", "Disables life-variable analysis (also hampers POR!).")(
      "no-assertion", "Ignore any assertions: full state space exploration.")(
      "no-rebalance", "Do not rebalance paths (only bmc/k-ind).")(
      "no-pruning", "Do not prune unreachable paths (i.e. don't run SAT-solver).")("dfs", "Do dfs instead of bfs.")(
      "temp-path", po::value<std::string>(), "Path for temporary files.")("trace,t", "Print trace.")(
      "trace-with-line-numbers", "Print a trace with line numbers (eclipse plugin).")("quiet", "Report only errors.")(
      "init-zero", "Initialize all variables to 0.")("no-merging", "Do not merge states.")("no-stats",
                                                                                           "Don't print statistics.")(
      "algo",
      po::value<ModelCheckingOptions::Algorithm_t>(&options.algorithm)
          ->default_value(ModelCheckingOptions::ALGO_DEFAULT),
      "Model checking algorithm.\n\tdefault:\n\t  Select automatically.\n\tsumqbf:\n"
      "\t  Sequential summarization + QBF fixpoint.\n\tconcsat:\n\t  Concurrent SAT/QBF algorithm.\n"
      "\tbmc:\n\t  Sequential bounded model checking\n\t  (no fixpoint computation).\n\tind:\n"
      "\t  Sequential bounded model checking with\n\t  inductive fixpoint.\n\tbdd:\n"
      "\t  Concurrent BDD algorithm.\n\thybdd:\n\t  Concurrent hybrid-BDD approach\n"
      "\t  (explicit PC).\n\ttm:\n\t  Thread modular model checking with\n"
      "\t  unbounded threads (FMCAD 2006).\n\tsplitglobalscmc:\n"
      "\t  Concurrent hybrid-BDD counter abstraction\n\t  (with splitted BDDs / explicit PC).");

  sat.add_options()("varsets", "Print variable sets.")("dom-tree", po::value<std::string>(),
                                                       "Print dominator tree to <file>.")(
      "block-tree", po::value<std::string>(), "Print call graph (ssa form, blocks, phi functions) to <file>.")(
      "control", "Add control dependence information to dotty graph.")("var-tree", po::value<std::string>(),
                                                                       "Print a variable dependence tree to <file>.")(
      "var-set", po::value<std::string>(), "Print a variable sets to <file>.")("show-nondet",
                                                                               "Show nondeterministic values as '*'.")(
      "distinc-paths", "Print all distinct paths found to console.")("max-unroll", po::value<UnsignedOption>(),
                                                                     "Maximum number of unrollings.")(
      "initial-max-recursion", po::value<UnsignedOption>(),
      "Inital maximum recursion depth.")("ignore-qbf-error", "Ignore errors from qelim / skizzo and treat as unsat.")(
      "save-qbf-statistics", "Save statistics about qbf formulas in files.")(
      "qbf-benchmarks", po::value<std::string>(), "Stores all qbf fixpoint instances in <directory>.")(
      "single-formula", "Use only one formula for fp analysis.")("skizzo-vs-qelim", "Run skizzo vs qelim benchmarks.")(
      "qbf-solver",
      po::value<ModelCheckingOptions::QBFSolver_t>(&options.qbfSolver)->default_value(ModelCheckingOptions::QBF_SKIZZO),
      "Selects QBF solver.\n\tskizzo:\n\t  sKizzo (external, add to path).\n\tskizzoorqelim:\n"
      "\t  heuristics selects between sKizzo / Qelim .\n\tqelim:\n\t  Qelim 3.0 (built-in).\n"
      "\tqube:\n\t  QuBE (external, add to path).\n")(
      "skizzo", po::value<std::string>(&options.skizzo)->default_value("sKizzo"),
      "Name of sKizzo executable.")("no-qbf-cache", "Disable caching of qbf formulas.")(
      "verify-trace", po::value<std::string>(), "Write Boolean program into <file> to verify trace with Mirsk.");

  // 0 means no bound on the search depth.
  bmc.add_options()("bmc-depth", po::value<UnsignedOption>()->default_value(UnsignedOption{0}),
                    "Depth of bmc search. (0=infinite)");

  // Defaults: 10 threads (0 for no bound) and one parallel main thread; parallel 0 later makes
  // threads unbounded.
  concurrent.add_options()("max-threads", po::value<UnsignedOption>()->default_value(UnsignedOption{10}),
                           "Max. number of allowed threads. (0=infinite)")(
      "assume-guarantee", "Use assume guarantee reasoning and allow infinite number of threads.")(
      "por",
      po::value<ModelCheckingOptions::PorMode_t>(&options.porMode)->default_value(ModelCheckingOptions::POR_NONE),
      "Partial order reduction method.\n\tnone:\n\t  No partial order reduction.\n\tample:\n"
      "\t  Ample sets (invsible transitions).\n\tper:\n\t  Persistent sets (independent threads).\n"
      "\tample-per:\n\t  Ample + persistent sets.\n\tcar:\n\t  Cartesian partial order reduction.\n"
      "\tcar-ample:\n\t  Cartesian partial order reduction + ample sets.")(
      "parallel", po::value<UnsignedOption>()->default_value(UnsignedOption{1}),
      "Run multiple instances of main thread in parallel.")(
      "karp-miller", "Allow inifinitely many threads\n\t(= Karp-Miller coverability tree).")(
      "print-ts", "Print all reached thread states.")("no-ts-count", "Do not count thread states (faster).")(
      "local-fp", "Compute and show local fixpoint (only QBF).")("print-queues",
                                                                 "Print reached and next state queue after each step.");

  allowed.add(general).add(sat).add(bmc).add(concurrent);
  // The first bare word on the command line is the input file; the library rejects a second one.
  positional.add("input-file", 1);
}

// Frames one banner line: 58 characters of text between "* *" and "* *".
std::string framed(const std::string &text) {
  // resize pads or cuts the line to 61 characters, so text over 58 is cut; with 26 spaces before
  // "VORN 1.7" the line is 37 characters before padding, 64 with the closing frame.
  std::string line = "* *" + text;
  line.resize(3 + 58, ' ');
  return line + "* *\n";
}

std::string banner() {
  std::string text = "\n";
  // The version also appears in parse's --version output, so both places change together.
  text += framed(std::string(26, ' ') + "VORN 1.7");
  text += framed(std::string(12, ' ') + "compiled on " + __DATE__ + " @ " + __TIME__);
  text += framed("      Model checking of concurrent Boolean programs");
  text += framed("      Provided as is, without warranty of any kind.");
  text += framed("      Report problems to the maintainers of your copy.");
  text += "\n";
  return text;
}

} // namespace

// These overloads sit at global scope, where the enumerations' class lives, so program_options
// finds them by argument-dependent lookup when parsing --algo, --qbf-solver and --por.
void validate(boost::any &value, const std::vector<std::string> &tokens, ModelCheckingOptions::Algorithm_t *, int) {
  validateEnum(value, tokens, algorithmWords, "invalid value");
}

void validate(boost::any &value, const std::vector<std::string> &tokens, ModelCheckingOptions::QBFSolver_t *, int) {
  validateEnum(value, tokens, qbfSolverWords, "qbf solver unknown");
}

void validate(boost::any &value, const std::vector<std::string> &tokens, ModelCheckingOptions::PorMode_t *, int) {
  validateEnum(value, tokens, porWords, "invalid value");
}

// One object per process, built on first use.
ModelCheckingOptions &ModelCheckingOptions::instance() {
  static ModelCheckingOptions options;
  return options;
}

// Prints the same text as parse does for --help, without looking at any command line.
void ModelCheckingOptions::printHelp(std::ostream &out) {
  OptionTable table(instance());
  out << banner() << table.allowed << "\n";
}

bool ModelCheckingOptions::parse(int argc, char **argv) {
  OptionTable table(*this);
  // store throws a program_options error for unknown options, repeated ones or values the
  // validators reject, and that error passes out of parse; notify then writes the bound
  // enumeration fields, defaults included.
  po::store(po::command_line_parser(argc, argv).options(table.allowed).positional(table.positional).run(), *this);
  po::notify(*this);
  // Each of these options has a default, so the value is present even when the option was not
  // given.
  bmcDepth = (*this)["bmc-depth"].as<UnsignedOption>().value;
  maxThreads = (*this)["max-threads"].as<UnsignedOption>().value;
  parallel = (*this)["parallel"].as<UnsignedOption>().value;

  // The checks run in this order and each answers false, which tells the caller not to run:
  // --header wins over --version, which wins over --help; a missing input file also prints the
  // help.
  if (count("header")) {
    ProblemStatistics::instance->printHeader(std::cerr);
    return false;
  }
  if (count("version")) {
    std::cout << "1.7" << endLine;
    return false;
  }
  if (count("help") || !count("input-file")) {
    std::cout << banner() << table.allowed << "\n";
    std::cout.flush();
    return false;
  }

  // These fields are set only when the run goes on; an early return leaves them as they were.
  printSymbolTable = count("symboltable") > 0;
  semanticCheck = count("semanticcheck") > 0;
  pretend = count("pretend") > 0;
  if (count("temp-path"))
    tempPath = (*this)["temp-path"].as<std::string>();
  optimize = count("unoptimize") == 0;
  if (count("label"))
    label = (*this)["label"].as<std::string>();
  // --depth clears any label, whatever the order of the two options on the command line.
  if (count("depth"))
    label.clear();
  everyStep = count("every-step") > 0;
  // --trace-with-line-numbers overrides --trace; with --trace, Bebop mode gives 1 and otherwise 2,
  // so "-t -f" gives 1.
  if (count("trace-with-line-numbers"))
    traceMode = 3;
  else if (count("trace"))
    traceMode = count("bebop") ? 1 : 2;
  else
    traceMode = 0;
  if (count("qbf-benchmarks"))
    qbfBenchmarks = (*this)["qbf-benchmarks"].as<std::string>();
  skizzoVsQelim = count("skizzo-vs-qelim") > 0;
  qbfCache = count("no-qbf-cache") == 0;
  dfs = count("dfs") > 0;
  universalSummaries = count("no-universal-summaries") == 0;
  inlineFunctions = count("inline") > 0;
  deadVariableElimination = count("disable-alive") == 0;
  quiet = count("quiet") > 0;
  localFixpoint = count("local-fp") > 0;
  statistics = count("no-stats") == 0;
  qbfStatisticsFile = count("save-qbf-statistics") ? "qbf_statistics" : "";
  ignoreQbfError = count("ignore-qbf-error") > 0;
  // The first option present decides: --no-nondet-universal-summaries gives 3, then --eager 0,
  // then --lazy 2, else 1, so "--eager --lazy" gives 0.
  if (count("no-nondet-universal-summaries"))
    summaryMode = 3;
  else if (count("eager"))
    summaryMode = 0;
  else if (count("lazy"))
    summaryMode = 2;
  else
    summaryMode = 1;
  initZero = count("init-zero") > 0;
  merge = count("no-merging") == 0;
  assumeGuarantee = count("assume-guarantee") > 0;
  noAssertion = count("no-assertion") > 0;
  noRebalance = count("no-rebalance") > 0;
  noPruning = count("no-pruning") > 0;
  printThreadStates = count("print-ts") > 0;
  // Printing thread states needs them counted, so --print-ts overrides --no-ts-count.
  countThreadStates = printThreadStates || count("no-ts-count") == 0;
  printQueues = count("print-queues") > 0;
  // Present, since a missing input file returned above.
  inputFile = (*this)["input-file"].as<std::string>();
  // --parallel 0 is treated like --karp-miller: unbounded threads.
  unboundedThreads = count("karp-miller") > 0 || parallel == 0;

  // The Cartesian SAT engine has no environment model for threads started in
  // loops; running it would silently drop --assume-guarantee.
  if (assumeGuarantee && porMode == POR_CAR && (algorithm == ALGO_DEFAULT || algorithm == ALGO_CONCSAT))
    throw po::error("option '--assume-guarantee' cannot be used with '--por car'");

  // The summarising engine cannot rebuild traces through universal summaries.
  if (traceMode != 0 && algorithm == ALGO_SUMQBF && universalSummaries) {
    std::cout << "Warning: Universal summaries and trace computation not supported!\n"
                 "Please contact author!\n";
    // Mode 3 is the one --no-nondet-universal-summaries selects, so the forced setting matches
    // what that option would give.
    universalSummaries = false;
    summaryMode = 3;
  }
  // true: the options are complete and the check may run.
  return true;
}
