#ifndef VORN_TESTS_SAT_QBFTESTSUPPORT_H
#define VORN_TESTS_SAT_QBFTESTSUPPORT_H

// Shared pieces of the QBF solver tests: a scratch working directory per
// test, fake solver scripts, small instances of known truth and the QBF
// option fields reset to their command-line defaults.

#include "support/ModelCheckingOptions.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverException.h"
#include "sat/QCnf.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QbfTest {

inline std::string readFile(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Standard output written while `action` runs; the capture also ends when
// `action` throws.
inline std::string captureStdout(const std::function<void()> &action) {
  ::testing::internal::CaptureStdout();
  try {
    action();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

inline void writeScript(const std::string &path, const std::string &body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

// forall x exists y: (x | !y) & (!x | y), true; `swapped` puts y outside
// x, which makes it false.
inline Sat::QCnf equivalenceInstance(bool swapped) {
  Sat::QCnf qcnf;
  const uint32_t x = qcnf.newVar();
  const uint32_t y = qcnf.newVar();
  if (swapped) {
    qcnf.addExists(y / 2);
    qcnf.addForall(x / 2);
  } else {
    qcnf.addForall(x / 2);
    qcnf.addExists(y / 2);
  }
  qcnf.addClause({x, y ^ 1u});
  qcnf.addClause({x ^ 1u, y});
  return qcnf;
}
inline Sat::QCnf trueInstance() { return equivalenceInstance(/*swapped=*/false); }
inline Sat::QCnf falseInstance() { return equivalenceInstance(/*swapped=*/true); }

// A true instance with exactly `numVars` variables and `numClauses` clauses
// (the constant clause [2] included): unit clauses on variable 2, repeated.
inline Sat::QCnf sizedInstance(uint32_t numVars, size_t numClauses) {
  Sat::QCnf qcnf;
  while (qcnf.getNumVars() < numVars)
    qcnf.newVar();
  while (qcnf.numClauses() < numClauses)
    qcnf.addClause({4});
  return qcnf;
}

// The QBF-related options as a command line without QBF options leaves them.
inline void resetQbfOptions() {
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  options.tempPath.clear();
  options.skizzoVsQelim = false;
  options.qbfSolver = ModelCheckingOptions::QBF_SKIZZO;
  options.skizzo = "sKizzo";
  options.qbfStatisticsFile.clear();
  options.ignoreQbfError = false;
  options.qbfCache = true;
}

// Runs each test in a fresh scratch directory (the working directory, where
// CSV and times files land) with the build's bin directory first on PATH.
class QbfTestBase : public ::testing::Test {
protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    previousDirectory = buffer;
    scratch = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vorn-qbf-test-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(scratch);
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    const char *path = std::getenv("PATH");
    previousPath = path ? path : "";
    setenv("PATH", (std::string(VORN_BIN_DIR) + ":" + previousPath).c_str(), 1);
    resetQbfOptions();
  }

  void TearDown() override {
    resetQbfOptions();
    setenv("PATH", previousPath.c_str(), 1);
    ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
    boost::system::error_code ignored;
    boost::filesystem::remove_all(scratch, ignored);
  }

  // A fake solver script in the scratch directory; returns its path.
  std::string fakeSolver(const std::string &name, const std::string &body) const {
    const std::string path = (scratch / name).string();
    writeScript(path, body);
    return path;
  }

  // Puts the scratch directory before everything else on PATH.
  void scratchFirstOnPath() const { setenv("PATH", (scratch.string() + ":" + std::getenv("PATH")).c_str(), 1); }

  boost::filesystem::path scratch;

private:
  std::string previousDirectory;
  std::string previousPath;
};

// Answers fixed values (or throws) and counts its calls.
class ScriptedSolver : public Sat::QBFSolver {
public:
  explicit ScriptedSolver(bool answer, int *calls = nullptr) : answer(answer), calls(calls) {}
  bool solve(const Sat::QCnf &, bool) override {
    if (calls)
      ++*calls;
    if (!failure.empty() && failAsSolverException)
      throw Sat::QBFSolverException(failure);
    if (!failure.empty())
      throw std::runtime_error(failure);
    return answer;
  }
  std::string name() const override { return "Scripted"; }

  std::string failure; // thrown when not empty
  bool failAsSolverException = false;

private:
  bool answer;
  int *calls;
};

} // namespace QbfTest

#endif
