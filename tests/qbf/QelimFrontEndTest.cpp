// Stand-alone front end: answers and value lines, dumps, usage, option and
// environment errors, QDIMACS parse errors and compressed input.

#include "qbf/qelim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// One row of the table-driven front-end tests: the input file contents, the command line, the
// exact stdout expected and the value `qelim_command_line` must return.
struct FrontEndCase {
  const char *name;
  const char *input;             // QDIMACS text written to the input file, nullptr for none
  std::vector<std::string> args; // "@" stands for the input file
  std::string expected;          // "@" stands for the input file name
  // Across the tables, 0 follows informational output, 1 follows any error, 10 follows TRUE or
  // SATISFIABLE and 20 follows FALSE or UNSATISFIABLE.
  int exitCode;
};

// The next search starts after the inserted text, so a replacement that itself contains `what` is
// not scanned again. For example, "@" replaced by "/x@" stops after one pass.
std::string replaceAll(std::string text, const std::string &what, const std::string &with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// TMPDIR is used only when it is set and non-empty. The process id keeps parallel test processes
// from sharing a file. The suffix matters because a ".gz" name makes the front end gunzip its
// input.
std::string tempPath(const char *suffix) {
  const char *t = getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/qelim-frontend-" + std::to_string(getpid()) + suffix;
}

// Builds a main-style argv with "qelim" as argv[0]. The pointers point into `owned`, which must
// outlive the call. Stdout is captured, so both answers and "*** qelim:" error lines end up in
// `output`.
int runFrontEnd(const std::vector<std::string> &args, std::string &output) {
  std::vector<std::string> owned = {"qelim"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : owned)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int code = qelim_command_line(static_cast<int>(owned.size()), argv.data());
  output = testing::internal::GetCapturedStdout();
  return code;
}

// Compared verbatim with the output of -h and --help.
const std::string usage = "usage: qelim [<option> ...] [ <in-file> ]\n"
                          "\n"
                          "where <option> is one of the following\n"
                          "\n"
                          "  -h | --help               print this command line summary\n"
                          "  --version                 print version information\n"
                          "  --copyright               print copyright information\n"
                          "  --configuration           print configuration options\n"
                          "  --id                      print RCS id string\n"
                          "  -v[<inc>]                 increase verbosity level (default <inc>=1)\n"
                          "  -q                        parse only\n"
                          "  -p                        pretty print only\n"
                          "  -n                        do not print assignment\n"
                          "  -d                        dump SAT problem after simplification\n"
                          "  -s                        quit after simplification\n"
                          "  -o <out-file>             set output file\n"
                          "  --<solver>                specify SAT solver for propositional part\n"
                          "  --list-sat-solvers        list valid SAT solver names\n"
                          "  --undocumented            list undocumented command line options\n"
                          "  -D<name>=<val>            set environment variable <name> to <val>\n"
                          "\n"
                          "Default input file is <stdin> and is overwritten with <in-file> if\n"
                          "specified.  The input is expected to be in QDIMACS format.  Default\n"
                          "output file is <stdout> and can be overwritten with '-o <out-file>'.\n";

// Returns a prefix-free formula of n unit clauses "i 0", so every variable 1..n is forced true and
// appears positive in the value lines.
std::string units(int n) {
  std::ostringstream out;
  out << "p cnf " << n << " " << n << "\n";
  for (int i = 1; i <= n; i++)
    out << i << " 0\n";
  return out.str();
}

void expectCases(const std::vector<FrontEndCase> &cases) {
  const std::string path = tempPath(".qdimacs");
  for (const FrontEndCase &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.input)
      std::ofstream(path) << c.input;
    std::vector<std::string> args;
    for (const std::string &a : c.args)
      args.push_back(a == "@" ? path : a);
    std::string output;
    int code = runFrontEnd(args, output);
    EXPECT_EQ(code, c.exitCode);
    // The --undocumented listing is matched line by line in UndocumentedOptionList, so only the
    // exit code is checked here.
    if (c.expected.empty() && !c.args.empty() && c.args.back() == "--undocumented")
      continue; // checked separately
    EXPECT_EQ(output, replaceAll(c.expected, "@", path));
    // All cases run in this one process, so a -D definition left in the environment would leak
    // into later cases. This check shows that -D settings are undone after each call.
    EXPECT_EQ(getenv("QELIM_NOSUCH"), nullptr); // -D settings are undone
  }
  // Removed once, after the last case, because every case reuses the same path.
  unlink(path.c_str());
}

TEST(QelimFrontEnd, Outputs) {
  // With 40 unit clauses, the first value line ends at 29: "v 1 … 29" is 79 characters, and adding
  // " 30" would pass 80 columns. So 30..40 and the terminating 0 go on a second "v" line.
  const std::string forty = units(40);
  // Order matters in some rows: -h is handled before a later invalid -x is reported. An unknown
  // QELIM_ tuning variable is harmless with --version, but it is rejected once an input file is to
  // be read.
  const std::vector<FrontEndCase> cases = {
      {"usage", nullptr, {"-h"}, usage, 0},
      {"usage wins over later errors", nullptr, {"--help", "-x"}, usage, 0},
      {"version", nullptr, {"--version"}, "3.0\n", 0},
      {"sat solver list", nullptr, {"--list-sat-solvers"}, "picosat\n", 0},
      {"unknown option", nullptr, {"-x"}, "*** qelim: invalid option '-x' (try '-h')\n", 1},
      {"unknown sat solver", nullptr, {"--minisat"}, "*** qelim: invalid option '--minisat' (try '-h')\n", 1},
      {"missing output file", nullptr, {"-o"}, "*** qelim: argument to '-o' missing (try '-h')\n", 1},
      {"bad option value", nullptr, {"--verbose=x"}, "*** qelim: invalid argument to '--verbose=' (try '-h')\n", 1},
      {"define without equals", nullptr, {"-Dfoo"}, "*** qelim: '=' missing in '-Dfoo'\n", 1},
      {"define without value",
       nullptr,
       {"-DQELIM_VERBOSE="},
       "*** qelim: value missing after '=' in '-DQELIM_VERBOSE='\n",
       1},
      {"define of an unknown tuning variable", nullptr, {"-DQELIM_NOSUCH=1", "--version"}, "3.0\n", 0},
      {"define of an unknown tuning variable checked before reading",
       "p cnf 0 0\n",
       {"-DQELIM_NOSUCH=1", "@"},
       "*** qelim: invalid environment 'QELIM_NOSUCH=1'\n",
       1},
      {"define sets a tuning value", nullptr, {"-DQELIM_SOFT_EXISTS_LIMIT=7", "--undocumented"}, "", 0},
      {"verbosity increment", nullptr, {"-v3", "-v", "--undocumented"}, "", 0},
      {"missing input", nullptr, {"/nonexistent/x.qdimacs"}, "*** qelim: could not read '/nonexistent/x.qdimacs'\n", 1},
      {"folder as input", nullptr, {"."}, "*** qelim: could not read '.': Is a directory\n", 1},
      {"missing compressed input",
       nullptr,
       {"/nonexistent/x.qdimacs.gz"},
       "*** qelim: could not gunzip '/nonexistent/x.qdimacs.gz'\n",
       1},
      {"false by universal reduction", "p cnf 2 1\ne 1 0\na 2 0\n2 0\n", {"@"}, "s FALSE\n", 20},
      {"true without exported variables",
       "p cnf 2 2\na 1 0\ne 2 0\n1 -2 0\n-1 2 0\n",
       {"@"},
       "s TRUE\nc qel (no variables exported)\n",
       10},
      {"true with exported variables",
       "p cnf 3 3\ne 1 0\na 2 0\ne 3 0\n1 2 3 0\n1 -2 -3 0\n-1 3 2 0\n",
       {"@"},
       "s TRUE\nc qel (assignment to exported variables follows)\nv -1 0\n",
       10},
      {"satisfiable without prefix",
       "p cnf 3 2\n1 2 0\n-1 3 0\n",
       {"@"},
       "s SATISFIABLE\nc qel (assignment to exported variables follows)\nv -1 2 3 0\n",
       10},
      {"no assignment", "p cnf 3 2\n1 2 0\n-1 3 0\n", {"-n", "@"}, "s SATISFIABLE\n", 10},
      {"unsatisfiable without prefix", "p cnf 2 4\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n", {"@"}, "s UNSATISFIABLE\n", 20},
      {"value lines split at 80 columns",
       forty.c_str(),
       {"@"},
       "s SATISFIABLE\nc qel (assignment to exported variables follows)\n"
       "v 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29\n"
       "v 30 31 32 33 34 35 36 37 38 39 40 0\n",
       10},
      {"pretty print",
       "c comment\np cnf 3 2\na 1 0\ne 2 3 0\n1 2 0\n-1 3 0\n",
       {"-p", "@"},
       "p cnf 3 2\na 1 0\ne 2 3 0\n1 2 0\n-1 3 0\n",
       0},
      {"pretty print without universals",
       "p cnf 3 2\ne 1 2 3 0\n1 2 0\n-1 3 0\n",
       {"-p", "@"},
       "p cnf 3 2\n1 2 0\n-1 3 0\n",
       0},
      {"dump after elimination of a false formula",
       "p cnf 2 1\ne 1 0\na 2 0\n2 0\n",
       {"-d", "@"},
       "p cnf 0 1\n0\n",
       20},
      {"simplify only", "p cnf 2 2\na 1 0\ne 2 0\n1 -2 0\n-1 2 0\n", {"-s", "@"}, "", 10},
      {"parse only", "garbage", {"-q", "@"}, "", 0},
      {"clause count differs", "p cnf 1 2\n1 0\n", {"@"}, "@:3: specified and actual number of clauses differ\n", 1},
      {"unquantified variable", "p cnf 2 1\ne 1 0\n1 2 0\n", {"@"}, "@:4: unquantified variable in QBF instance\n", 1},
      {"invalid character", "p cnf 1 1\nx 1 0\n", {"@"}, "@:2: invalid character\n", 1},
      {"invalid literal", "p cnf 1 1\n- 1 0\n", {"@"}, "@:2: invalid literal\n", 1},
      {"multiple headers", "p cnf 1 1\np cnf 1 1\n", {"@"}, "@:2: multiple 'p' found\n", 1},
      {"misplaced header", "1 0\np cnf 1 1\n", {"@"}, "@:2: misplaced 'p'\n", 1},
      {"malformed header", "p cnf x\n", {"@"}, "@:1: malformend 'p cnf ...'\n", 1},
      {"missing header", "1 0\n", {"@"}, "@:2: 'p cnf ...' missing\n", 1},
      {"too many variables", "p cnf 1 1\n2 0\n", {"@"}, "@:2: more variables found than specified\n", 1},
      {"missing zero", "p cnf 1 1\n1\n", {"@"}, "@:3: '0' missing\n", 1},
      {"scope error", "p cnf 2 1\n1 0\ne 2 0\n", {"@"}, "@:3: misplaced quantifier prefix\n", 1},
      {"negative quantified variable", "p cnf 2 1\ne -2 0\n", {"@"}, "@:2: negative quantified variable\n", 1},
      {"variable quantified twice",
       "p cnf 2 1\ne 1 0\na 1 0\n",
       {"@"},
       "@:4: variable already quantified earlier\n",
       1},
  };
  // Each row is checked for both exit code and exact output.
  expectCases(cases);
}

// Indices and option values at the edge of int: a clear error or a correct
// answer in the original numbering, never a crash.
TEST(QelimFrontEnd, HostileIndicesAndValues) {
  // 2147483647 is the largest int and 2147483648 is one beyond it. Indices up to the maximum must
  // be solved and printed in their input numbering. Anything beyond the maximum, or a -v total
  // that would pass it (2147483647 plus 1), must give a parse or option error. In the sparse dump
  // row, the clause "5 -2000000000 70000" is absent from the expected output because "5 70000"
  // subsumes it. The other clause is expected with its literals in ascending index order.
  const std::vector<FrontEndCase> cases = {
      {"largest index",
       "p cnf 2147483647 1\ne 2147483647 0\n2147483647 0\n",
       {"@"},
       "s TRUE\nc qel (assignment to exported variables follows)\nv 2147483647 0\n",
       10},
      {"largest negative literal",
       "p cnf 2147483647 1\n-2147483647 0\n",
       {"@"},
       "s SATISFIABLE\nc qel (assignment to exported variables follows)\nv -2147483647 0\n",
       10},
      {"largest index above the header",
       "p cnf 5 1\ne 2147483647 0\n2147483647 0\n",
       {"@"},
       "@:2: more variables found than specified\n",
       1},
      {"index above the header before a missing zero",
       "p cnf 1 1\n1 3\n",
       {"@"},
       "@:3: more variables found than specified\n",
       1},
      {"index beyond int", "p cnf 1 1\n2147483648 0\n", {"@"}, "@:2: invalid literal\n", 1},
      {"header count beyond int", "p cnf 2147483648 1\n1 0\n", {"@"}, "@:1: malformend 'p cnf ...'\n", 1},
      {"sparse indices keep their numbers",
       "p cnf 100000000 2\n100000000 -3 0\n-100000000 0\n",
       {"@"},
       "s SATISFIABLE\nc qel (assignment to exported variables follows)\nv -3 -100000000 0\n",
       10},
      {"sparse indices in a dump",
       "p cnf 2000000000 3\na 2000000000 0\ne 5 70000 0\n5 -2000000000 70000 0\n-5 2000000000 -70000 0\n5 70000 0\n",
       {"-p", "@"},
       "p cnf 2000000000 2\na 2000000000 0\ne 5 70000 0\n-5 -70000 2000000000 0\n5 70000 0\n",
       0},
      {"sparse universal reduction",
       "p cnf 2000000000 2\ne 9 0\na 2000000000 0\n9 2000000000 0\n-9 0\n",
       {"@"},
       "s FALSE\n",
       20},
      {"verbosity overflow", nullptr, {"-v2147483647", "-v1"}, "*** qelim: invalid argument to '-v' (try '-h')\n", 1},
      {"verbosity beyond int",
       nullptr,
       {"-v99999999999999999999"},
       "*** qelim: invalid argument to '-v' (try '-h')\n",
       1},
      {"option value beyond int",
       nullptr,
       {"--verbose=2147483648"},
       "*** qelim: invalid argument to '--verbose=' (try '-h')\n",
       1},
  };
  // Same shared-file runner as the Outputs table.
  expectCases(cases);
}

// A table indexed by the largest index would need 800 MB here.
TEST(QelimFrontEnd, MemoryFollowsTheVariablesUsed) {
  // 100000000 variables at 8 bytes each is the 800 MB the comment above refers to. The solver runs
  // in a forked child so that its peak resident size can be read from wait4 apart from the test
  // process.
  const std::string path = tempPath(".qdimacs");
  std::ofstream(path) << "p cnf 100000000 1\n100000000 -3 0\n";
  struct rusage own;
  // The parent's own peak, taken before the fork, is the baseline for the limit checked below.
  getrusage(RUSAGE_SELF, &own);
  // Flushes stdio buffers before forking, so pending output is not written twice, once by each
  // process.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child discards the answer on stdout. If that fails, it exits with 99, which fails the
    // exit-code check.
    if (!freopen("/dev/null", "w", stdout))
      _exit(99);
    std::string file = path;
    char name[] = "qelim";
    char *argv[] = {name, &file[0], nullptr};
    // `_exit` ends the child without running the test framework's exit handlers that it inherited
    // from the parent.
    _exit(qelim_command_line(2, argv));
  }
  int status = 0;
  struct rusage used;
  ASSERT_EQ(wait4(child, &status, 0, &used), child);
  unlink(path.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 10 shows the child really solved the formula rather than failing early.
  EXPECT_EQ(WEXITSTATUS(status), 10);
  // ru_maxrss is in kilobytes, so the child may exceed the parent's peak by at most 200 MB, a
  // quarter of what a dense table would need.
  EXPECT_LT(used.ru_maxrss, own.ru_maxrss + 200 * 1024); // kilobytes
}

TEST(QelimFrontEnd, UndocumentedOptionList) {
  std::string output;
  // "-v3" then "-v" must show up as --verbose=4, so increments add. The -D value must show up in
  // the listing and still be removed from the environment afterwards.
  ASSERT_EQ(runFrontEnd({"-v3", "-v", "-DQELIM_SOFT_EXISTS_LIMIT=7", "--undocumented"}, output), 0);
  for (const char *line :
       {"--backward-processing=1\n", "--forall-bias=1.1\n", "--literals-per-clause-factor=1.01\n",
        "--literals-per-clause-limit=4.0\n", "--space-limit=-1.0\n", "--soft-exists-limit=7\n", "--verbose=4\n"})
    EXPECT_NE(output.find(line), std::string::npos) << line;
  // The 24 characters are exactly "--backward-processing=1\n", so this option is listed first.
  EXPECT_EQ(output.substr(0, 24), "--backward-processing=1\n");
  EXPECT_EQ(getenv("QELIM_SOFT_EXISTS_LIMIT"), nullptr);
}

// Writes a gzip file with a ".gz" name, so the front end must decompress it. "-o" sends the answer
// to a file, leaving captured stdout empty. "-n" drops the assignment, leaving just "s TRUE".
TEST(QelimFrontEnd, CompressedInputAndOutputFile) {
  const std::string gz = tempPath(".qdimacs.gz");
  const std::string out = tempPath(".out");
  gzFile file = gzopen(gz.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  gzputs(file, "p cnf 2 2\na 1 0\ne 2 0\n1 -2 0\n-1 2 0\n");
  gzclose(file);
  std::string output;
  EXPECT_EQ(runFrontEnd({"-o", out, "-n", gz}, output), 10);
  EXPECT_EQ(output, "");
  std::ifstream written(out);
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_EQ(text.str(), "s TRUE\n");
  // An output path in a directory that does not exist gives exit code 1, with the error still
  // printed to stdout.
  EXPECT_EQ(runFrontEnd({"-o", "/nonexistent/dir/out", gz}, output), 1);
  EXPECT_EQ(output, "*** qelim: could not write to '/nonexistent/dir/out'\n");
  unlink(gz.c_str());
  unlink(out.c_str());
}

// An environment value that does not parse as an int is reported even for --version, which
// otherwise needs no input.
TEST(QelimFrontEnd, BadEnvironmentValueIsAnError) {
  setenv("QELIM_VERBOSE", "x", 1);
  std::string output;
  int code = runFrontEnd({"--version"}, output);
  // Unset before the expectations so that later tests never see the bad value, whatever the
  // outcome here.
  unsetenv("QELIM_VERBOSE");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(output, "*** qelim: QELIM_VERBOSE=x but expected <int>\n");
}

} // namespace
