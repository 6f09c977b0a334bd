// Compares the built-in QBF solver with DepQBF on generated fully quantified
// instances, under the default tuning and with the optional techniques on.

#include "qbf/QbfInstanceGenerator.h"
#include "qbf/QbfSolvers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Falls back to /tmp when TMPDIR is unset or empty.
std::string tempDir() {
  const char *t = getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// Runs depqbf on a file (argument vector, no shell); returns its exit code or -1.
int runDepqbf(const std::string &path) {
  pid_t pid = fork();
  if (pid < 0)
    return -1;
  // In the child, stdout and stderr go to /dev/null. `execlp` searches PATH, and 127 is the exit
  // code when the exec fails.
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("depqbf", "depqbf", path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  // A signal or a failed wait gives -1 and never a valid answer.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

bool haveDepqbf() {
  // The probe runs once per process; -1 means not yet probed.
  static int known = -1;
  if (known < 0) {
    std::string path = tempDir() + "/qelim-probe-" + std::to_string(getpid()) + ".qdimacs";
    // One existential variable with a unit clause is true, so a working depqbf exits with 10.
    std::ofstream(path) << "p cnf 1 1\ne 1 0\n1 0\n";
    known = runDepqbf(path) == 10 ? 1 : 0;
    unlink(path.c_str());
  }
  return known == 1;
}

struct Setting {
  const char *name;
  std::vector<std::pair<const char *, const char *>> environment;
};

const std::vector<Setting> settings = {
    {"defaults", {}},
    {"equivalences", {{"QELIM_EQUIVALENCES", "1"}}},
    {"gates", {{"QELIM_EQUIVALENCES", "1"}, {"QELIM_FUNCTIONS", "1"}, {"QELIM_FUNCTION_RESOLUTION", "1"}}},
    {"no-subsume-no-reduce",
     {{"QELIM_BACKWARD_SUBSUME", "0"}, {"QELIM_FORWARD_SUBSUME", "0"}, {"QELIM_REDUCE_SCOPE", "0"}}},
    {"expand-first", {{"QELIM_HARD_EXISTS_LIMIT", "0"}, {"QELIM_TRIVIAL_TRUTH", "1"}}},
    {"resolve-only", {{"QELIM_FORALL", "0"}, {"QELIM_RECYCLE_INDICES", "0"}}},
};

class ScopedEnvironment {
public:
  // Each variable is set with overwrite on. The destructor unsets it rather than restoring any
  // earlier value, and `setting` refers to entries of the static `settings` vector.
  explicit ScopedEnvironment(const Setting &s) : setting(s) {
    for (const auto &e : setting.environment)
      setenv(e.first, e.second, 1);
  }
  ~ScopedEnvironment() {
    for (const auto &e : setting.environment)
      unsetenv(e.first);
  }

private:
  const Setting &setting;
};

TEST(QelimDifferential, AgreesWithDepqbfOnGeneratedInstances) {
  // DepQBF's library when it loads (fast), else the depqbf program on a file
  static const QbfTest::Qdpll library;
  bool inProcess = library.usable();
  if (!inProcess && !haveDepqbf())
    GTEST_SKIP() << "depqbf not installed";
  std::string path = tempDir() + "/qelim-diff-" + std::to_string(getpid()) + ".qdimacs";
  // The in-process library is fast enough for many more seeds than spawning a process per
  // instance.
  const uint64_t seeds = inProcess ? 400 : 30;
  for (const Setting &setting : settings) {
    ScopedEnvironment environment(setting);
    for (uint64_t seed = 1; seed <= seeds; seed++) {
      QbfTest::QbfInstance q = QbfTest::randomInstance(seed * 7919, 24);
      int expected;
      if (inProcess) {
        expected = library.solve(q);
      } else {
        std::ofstream(path) << q.qdimacs();
        expected = runDepqbf(path);
      }
      ASSERT_TRUE(expected == 10 || expected == 20) << "depqbf failed on seed " << seed;
      // The trace is added after the depqbf check, so solver mismatches carry the setting, the
      // seed and the instance text.
      SCOPED_TRACE(std::string(setting.name) + " seed " + std::to_string(seed) + "\n" + q.qdimacs());
      ASSERT_EQ(QbfTest::solveWithQelim(q), expected);
    }
  }
  unlink(path.c_str());
}

// Three blocks with 9 to 12 universals in the middle: the shape that
// counterexample-guided expansion decides before any copy is made.
TEST(QelimDifferential, AgreesWithDepqbfOnManyUniversals) {
  static const QbfTest::Qdpll library;
  if (!library.usable())
    GTEST_SKIP() << "libqdpll not loadable";
  int answers[2] = {0, 0};
  for (uint64_t seed = 1; seed <= 150; seed++) {
    QbfTest::QbfInstance q = QbfTest::manyUniversalsInstance(seed * 104729);
    int expected = library.solve(q);
    ASSERT_TRUE(expected == 10 || expected == 20) << "depqbf failed on seed " << seed;
    // Index 1 counts true answers (10) and index 0 false ones. The two checks below require the
    // generator to have produced both.
    answers[expected == 10]++;
    ASSERT_EQ(QbfTest::solveWithQelim(q), expected) << "seed " << seed << "\n" << q.qdimacs();
  }
  EXPECT_GT(answers[0], 0);
  EXPECT_GT(answers[1], 0);
}

} // namespace
