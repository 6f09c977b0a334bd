#ifndef VORN_SUPPORT_MODELCHECKINGOPTIONS_H
#define VORN_SUPPORT_MODELCHECKINGOPTIONS_H

#include <boost/any.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/program_options/variables_map.hpp>

#include <iosfwd>
#include <string>
#include <vector>

// The process-wide record of the command line. It is also the option
// library's variables map, so writers may look options up by long name.
// Filled once by parse(); read-only afterwards.
class ModelCheckingOptions : public boost::program_options::variables_map {
public:
  // The numbers are compared by the dispatch and the engines.
  enum Algorithm_t : int {
    ALGO_DEFAULT = 0,
    ALGO_SUMQBF = 1,
    ALGO_BMC = 2,
    ALGO_CONCSAT = 3,
    ALGO_IND = 4,
    ALGO_BDD = 5,
    ALGO_HYBDD = 6,
    ALGO_TM = 7,
    ALGO_SPLIT = 8,       // no option word
    ALGO_COMPACT_CMC = 9, // no option word
    ALGO_SPLITGLOBALSCMC = 10
  };

  enum QBFSolver_t : int { QBF_SKIZZO = 0, QBF_SKIZZOORQELIM = 1, QBF_QELIM = 2, QBF_QUBE = 3 };

  enum PorMode_t : int { POR_NONE = 0, POR_AMPLE = 1, POR_PER = 2, POR_AMPLE_PER = 3, POR_CAR = 4, POR_CAR_AMPLE = 5 };

  static ModelCheckingOptions &instance();

  // Returns false when the run is to end at once (help, version, header row,
  // no input file). Command-line errors leave as the option library's
  // exceptions (boost::program_options::error).
  bool parse(int argc, char **argv);

  // Writes the banner and the "Allowed options" description (help text).
  static void printHelp(std::ostream &out);

  bool semanticCheck = false;
  bool printSymbolTable = false;
  bool pretend = false;
  boost::filesystem::path tempPath;
  std::string label;
  bool optimize = false;
  std::string inputFile;
  // 0 no trace, 1 trace with --bebop, 2 trace, 3 trace with line numbers.
  int traceMode = 0;
  boost::filesystem::path qbfBenchmarks;
  bool skizzoVsQelim = false;
  QBFSolver_t qbfSolver = QBF_SKIZZO;
  std::string skizzo;
  bool dfs = false;
  Algorithm_t algorithm = ALGO_DEFAULT;
  bool everyStep = false;
  bool universalSummaries = false;
  bool inlineFunctions = false;
  bool quiet = false;
  bool localFixpoint = false;
  bool statistics = false;
  bool deadVariableElimination = false;
  // Base name of the CSV statistics of QBF calls; empty when not asked for.
  std::string qbfStatisticsFile;
  bool ignoreQbfError = false;
  // 0 eager, 1 normal, 2 lazy, 3 no nondeterministic universal summaries.
  int summaryMode = 0;
  bool initZero = false;
  bool merge = false;
  bool qbfCache = false;
  unsigned bmcDepth = 0;   // 0 = unbounded
  unsigned maxThreads = 0; // 0 = no limit
  bool assumeGuarantee = false;
  PorMode_t porMode = POR_NONE;
  unsigned parallel = 0;
  bool noAssertion = false;
  bool noRebalance = false;
  bool noPruning = false;
  bool printThreadStates = false;
  bool countThreadStates = false;
  bool printQueues = false;
  bool unboundedThreads = false;

protected:
  // Only the singleton (and test fixtures) create records.
  ModelCheckingOptions() = default;
};

// Validators for the option library's user-defined value types.
void validate(boost::any &value, const std::vector<std::string> &tokens, ModelCheckingOptions::Algorithm_t *, int);
void validate(boost::any &value, const std::vector<std::string> &tokens, ModelCheckingOptions::QBFSolver_t *, int);
void validate(boost::any &value, const std::vector<std::string> &tokens, ModelCheckingOptions::PorMode_t *, int);

#endif
