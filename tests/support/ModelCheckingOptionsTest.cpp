/*
 * Tests the command-line parser of ModelCheckingOptions. Each case parses into a fresh record with
 * standard output and error captured. The tests then check the parsed fields, values derived from
 * several options together, each enumeration's words, the Boost program_options errors for
 * rejected lines, and the text of options that stop the run. parse returns whether the run goes
 * on, and errors reach the test as exceptions.
 */
#include "support/ModelCheckingOptions.h"

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A fresh record per case; the process-wide one can be parsed only once.
struct FreshOptions : ModelCheckingOptions {};

// Parses the arguments, capturing standard output and error.
struct ParseResult {
  // False for --version, --help and --header, true when model checking should proceed.
  bool goOn = false;
  std::string out;
  std::string err;
};

// Prepends "vorn" as the program name; the argv pointers point into the by-value copy of
// arguments, which is not changed again, so they stay valid through parse. The trailing nullptr is
// not counted in argc.
ParseResult parseArguments(FreshOptions &options, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vorn");
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  std::ostringstream out, err;
  // The global streams are redirected by swapping buffers; the old ones are restored on both the
  // normal and the exception path, and the exception is rethrown so RejectedCommandLines can
  // inspect it.
  std::streambuf *oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
  ParseResult result;
  try {
    result.goOn = options.parse(static_cast<int>(arguments.size()), argv.data());
  } catch (...) {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    throw;
  }
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// With only an input file, parse prints nothing and every field keeps its default, such as
// maxThreads 10 and summaryMode 1.
TEST(ModelCheckingOptionsTest, DefaultsOfARecordWithOnlyAnInputFile) {
  FreshOptions options;
  const ParseResult result = parseArguments(options, {"prog.bp"});
  ASSERT_TRUE(result.goOn);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(options.inputFile, "prog.bp");
  EXPECT_EQ(options.algorithm, ModelCheckingOptions::ALGO_DEFAULT);
  EXPECT_EQ(options.qbfSolver, ModelCheckingOptions::QBF_SKIZZO);
  EXPECT_EQ(options.porMode, ModelCheckingOptions::POR_NONE);
  EXPECT_EQ(options.skizzo, "sKizzo");
  EXPECT_EQ(options.bmcDepth, 0u);
  EXPECT_EQ(options.maxThreads, 10u);
  EXPECT_EQ(options.parallel, 1u);
  EXPECT_EQ(options.traceMode, 0);
  EXPECT_EQ(options.summaryMode, 1);
  EXPECT_TRUE(options.optimize);
  EXPECT_TRUE(options.statistics);
  EXPECT_TRUE(options.universalSummaries);
  EXPECT_TRUE(options.deadVariableElimination);
  EXPECT_TRUE(options.merge);
  EXPECT_TRUE(options.qbfCache);
  EXPECT_TRUE(options.countThreadStates);
  EXPECT_FALSE(options.unboundedThreads);
  EXPECT_FALSE(options.semanticCheck);
  EXPECT_TRUE(options.label.empty());
  EXPECT_TRUE(options.tempPath.empty());
  EXPECT_EQ(options.qbfStatisticsFile, "");
}

TEST(ModelCheckingOptionsTest, FieldsComputedFromTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    int traceMode;
    int summaryMode;
    bool universalSummaries;
    bool warning;
  };
  // traceMode: --trace alone gives 2, with --bebop (or -t -f) 1, with --trace-with-line-numbers 3,
  // and --bebop alone 0. summaryMode: default 1, --lazy 2, --eager --lazy 0,
  // --no-nondet-universal-summaries --eager 3. With sumqbf and a trace, universal summaries are
  // turned off, summaryMode becomes 3 even after --lazy, and the warning is printed. Turning them
  // off explicitly keeps --lazy at 2 and prints nothing.
  const Case cases[] = {
      {{"x.bp", "--trace", "--bebop"}, 1, 1, true, false},
      {{"x.bp", "-t", "-f"}, 1, 1, true, false},
      {{"x.bp", "--trace"}, 2, 1, true, false},
      {{"x.bp", "--trace-with-line-numbers", "--trace", "--bebop"}, 3, 1, true, false},
      {{"x.bp", "--bebop"}, 0, 1, true, false},
      {{"x.bp", "--eager", "--lazy"}, 0, 0, true, false},
      {{"x.bp", "--lazy"}, 0, 2, true, false},
      {{"x.bp", "--no-nondet-universal-summaries", "--eager"}, 0, 3, true, false},
      {{"x.bp", "--algo", "sumqbf", "--trace"}, 2, 3, false, true},
      {{"x.bp", "--algo=sumqbf", "--trace-with-line-numbers", "--lazy"}, 3, 3, false, true},
      {{"x.bp", "--algo", "default", "--trace"}, 2, 1, true, false},
      {{"x.bp", "--algo", "concsat", "--trace"}, 2, 1, true, false},
      {{"x.bp", "--algo", "sumqbf", "--trace", "--no-universal-summaries", "--lazy"}, 2, 2, false, false},
      // Only the Cartesian SAT engine refuses --assume-guarantee.
      {{"x.bp", "--assume-guarantee", "--por", "car-ample"}, 0, 1, true, false},
      {{"x.bp", "--algo", "hybdd", "--por", "car", "--assume-guarantee"}, 0, 1, true, false},
  };
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &argument : c.arguments)
      joined += argument + " ";
    SCOPED_TRACE(joined);
    FreshOptions options;
    const ParseResult result = parseArguments(options, c.arguments);
    ASSERT_TRUE(result.goOn);
    EXPECT_EQ(options.traceMode, c.traceMode);
    EXPECT_EQ(options.summaryMode, c.summaryMode);
    EXPECT_EQ(options.universalSummaries, c.universalSummaries);
    EXPECT_EQ(result.out, c.warning ? "Warning: Universal summaries and trace computation not supported!\n"
                                      "Please contact author!\n"
                                    : "");
  }
}

// Short prefixes such as --sem and = forms are accepted. A max-threads of 0 sets unboundedThreads.
// --print-ts keeps thread-state counting on despite --no-ts-count, which alone turns it off.
// --save-qbf-statistics without a value gives the file name qbf_statistics.
TEST(ModelCheckingOptionsTest, ValuesFlagsAndAbbreviations) {
  FreshOptions options;
  ASSERT_TRUE(parseArguments(options, {"--parallel",    "0",
                                       "--sem",         "--algo",
                                       "hybdd",         "--por",
                                       "car-ample",     "--qbf-solver",
                                       "qelim",         "--bmc-depth=7",
                                       "--max-threads", "0",
                                       "--no-ts-count", "--print-ts",
                                       "--temp-path",   "/tmp/q",
                                       "--label",       "L",
                                       "--depth",       "--save-qbf-statistics",
                                       "--unoptimize",  "--no-stats",
                                       "--input-file",  "in.bp"})
                  .goOn);
  EXPECT_TRUE(options.unboundedThreads);
  EXPECT_EQ(options.parallel, 0u);
  EXPECT_TRUE(options.semanticCheck);
  EXPECT_EQ(options.algorithm, ModelCheckingOptions::ALGO_HYBDD);
  EXPECT_EQ(options.porMode, ModelCheckingOptions::POR_CAR_AMPLE);
  EXPECT_EQ(options.qbfSolver, ModelCheckingOptions::QBF_QELIM);
  EXPECT_EQ(options.bmcDepth, 7u);
  EXPECT_EQ(options.maxThreads, 0u);
  EXPECT_TRUE(options.printThreadStates);
  EXPECT_TRUE(options.countThreadStates);
  EXPECT_EQ(options.tempPath.string(), "/tmp/q");
  EXPECT_EQ(options.label, "");
  EXPECT_EQ(options.qbfStatisticsFile, "qbf_statistics");
  EXPECT_FALSE(options.optimize);
  EXPECT_FALSE(options.statistics);
  EXPECT_EQ(options.inputFile, "in.bp");
  EXPECT_EQ(options.count("print"), 0u);

  FreshOptions labelled;
  ASSERT_TRUE(
      parseArguments(labelled, {"-l", "L", "--karp-miller", "--no-ts-count", "--call-graph", "cg.dot", "x.bp"}).goOn);
  EXPECT_EQ(labelled.label, "L");
  EXPECT_TRUE(labelled.unboundedThreads);
  EXPECT_FALSE(labelled.countThreadStates);
  // -l sets the label, and the --call-graph value stays readable through count and [] as in a
  // Boost variables map.
  ASSERT_EQ(labelled.count("call-graph"), 1u);
  EXPECT_EQ(labelled["call-graph"].as<std::string>(), "cg.dot");
}

TEST(ModelCheckingOptionsTest, EveryEnumerationWord) {
  struct Case {
    const char *option;
    const char *word;
    int value;
  };
  // The words map to fixed integers and the check compares ints, so renumbering an enumerator or
  // renaming a word fails its case; every run also names an input file so that parse goes on.
  const Case cases[] = {
      {"--algo", "default", 0},
      {"--algo", "sumqbf", 1},
      {"--algo", "bmc", 2},
      {"--algo", "concsat", 3},
      {"--algo", "ind", 4},
      {"--algo", "bdd", 5},
      {"--algo", "hybdd", 6},
      {"--algo", "tm", 7},
      {"--algo", "splitglobalscmc", 10},
      {"--qbf-solver", "skizzo", 0},
      {"--qbf-solver", "skizzoorqelim", 1},
      {"--qbf-solver", "qelim", 2},
      {"--qbf-solver", "qube", 3},
      {"--por", "none", 0},
      {"--por", "ample", 1},
      {"--por", "per", 2},
      {"--por", "ample-per", 3},
      {"--por", "car", 4},
      {"--por", "car-ample", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.word);
    FreshOptions options;
    ASSERT_TRUE(parseArguments(options, {c.option, c.word, "x.bp"}).goOn);
    const std::string option = c.option;
    const int value = option == "--algo"  ? int(options.algorithm)
                      : option == "--por" ? int(options.porMode)
                                          : int(options.qbfSolver);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ModelCheckingOptionsTest, RejectedCommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Unknown or wrongly cased words give "invalid value", except for the QBF solver, which has a
  // message of its own. Repeated options are refused, as are negative, non-numeric or 4294967296
  // (one past the 32-bit maximum) unsigned values, and --assume-guarantee with --por car under the
  // default and concsat engines. An empty message only requires some Boost program_options error.
  const Case cases[] = {
      {{"--algo", "foo", "x.bp"}, "invalid value"},
      {{"--algo", "SUMQBF", "x.bp"}, "invalid value"},
      {{"--por", "cartesian", "x.bp"}, "invalid value"},
      {{"--qbf-solver", "QELIM", "x.bp"}, "qbf solver unknown"},
      {{"--algo", "bmc", "--algo", "ind", "x.bp"}, "option '--algo' cannot be specified more than once"},
      {{"--trace", "--trace", "x.bp"}, "option '--trace' cannot be specified more than once"},
      {{"--parallel", "-1", "x.bp"}, "the argument ('-1') for option '--parallel' is invalid"},
      {{"--max-threads=-3", "x.bp"}, "the argument ('-3') for option '--max-threads' is invalid"},
      {{"--bmc-depth", "ten", "x.bp"}, "the argument ('ten') for option '--bmc-depth' is invalid"},
      {{"--bmc-depth", "4294967296", "x.bp"}, "the argument ('4294967296') for option '--bmc-depth' is invalid"},
      {{"--assume-guarantee", "--por", "car", "x.bp"}, "option '--assume-guarantee' cannot be used with '--por car'"},
      {{"--algo", "concsat", "--por=car", "--assume-guarantee", "x.bp"},
       "option '--assume-guarantee' cannot be used with '--por car'"},
      {{"a.bp", "b.bp"}, ""},
      {{"--frobnicate", "x.bp"}, ""},
      {{"--no", "x.bp"}, ""},
      {{"--label"}, ""},
      {{"--version=1", "x.bp"}, ""},
  };
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &argument : c.arguments)
      joined += argument + " ";
    SCOPED_TRACE(joined);
    FreshOptions options;
    try {
      // A parse that returns is reported as accepted; an exception of any other type leaves the
      // test and fails it.
      parseArguments(options, c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const boost::program_options::error &error) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(error.what()), c.message);
      }
    }
  }
}

// --version prints 1.7, stops the run and turns statistics off.
TEST(ModelCheckingOptionsTest, StopOutputs) {
  FreshOptions version;
  ParseResult result = parseArguments(version, {"--version", "x.bp"});
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.out, "1.7\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(version.statistics);

  // With --header the statistics column names go to standard error, comma separated and without a
  // line end, and nothing reaches standard output even with --help and --version given.
  FreshOptions header;
  result = parseArguments(header, {"--header", "--help", "--version"});
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("Distinct state objects found,Constructed states,", 0), 0u);
  EXPECT_EQ(result.err.back(), 'd') << "no line end after the last name";

  // Help is printed both with no arguments at all and with --help.
  for (const std::vector<std::string> &arguments : {std::vector<std::string>{}, {"--help", "x.bp"}}) {
    FreshOptions help;
    result = parseArguments(help, arguments);
    EXPECT_FALSE(result.goOn);
    EXPECT_EQ(result.err, "");
    // The banner: an empty line, five framed lines of 64 characters, an empty line.
    ASSERT_GT(result.out.size(), 327u);
    const std::string banner = result.out.substr(0, 327);
    EXPECT_EQ(banner.front(), '\n');
    EXPECT_EQ(banner.substr(325), "\n\n");
    std::istringstream lines(banner.substr(1, 325));
    std::string line;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line.size(), 64u);
      EXPECT_EQ(line.substr(0, 3), "* *");
      EXPECT_EQ(line.substr(61), "* *");
    }
    // The title line is 3 + 26 + 8 + 24 + 3 = 64 characters, and the second line starts at 66,
    // after the leading newline and the 65 of the first.
    EXPECT_EQ(banner.substr(1, 64), "* *" + std::string(26, ' ') + "VORN 1.7" + std::string(24, ' ') + "* *");
    EXPECT_EQ(banner.substr(66, 27), "* *            compiled on ");
    EXPECT_EQ(result.out.substr(327, 17), "Allowed options:\n");
    // The defaults of the enumeration options are shown as their integer values, 0.
    EXPECT_NE(result.out.find("  --algo arg (=0)"), std::string::npos);
    EXPECT_NE(result.out.find("  --qbf-solver arg (=0)"), std::string::npos);
    EXPECT_NE(result.out.find("  --por arg (=0)"), std::string::npos);
    EXPECT_NE(result.out.find("\nSpecial options for concurrent mode:\n"), std::string::npos);
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "\n\n");
  }
}

} // namespace
