// Compares the built-in QBF solver with DepQBF on generated fully quantified
// instances, under the default tuning and with the optional techniques on.
// The same executable writes instance sets and measures counted memory for
// bench/qelim-vs-depqbf.sh (tests skipped unless VORN_QBF_* variables are set).

#include "qbf/qelim.h"

#include "qbf/QbfInstanceGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string tempDir() {
  const char *t = getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// Runs depqbf on a file (argument vector, no shell); returns its exit code or -1.
int runDepqbf(const std::string &path) {
  pid_t pid = fork();
  if (pid < 0)
    return -1;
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
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

bool haveDepqbf() {
  static int known = -1;
  if (known < 0) {
    std::string path = tempDir() + "/qelim-probe-" + std::to_string(getpid()) + ".qdimacs";
    std::ofstream(path) << "p cnf 1 1\ne 1 0\n1 0\n";
    known = runDepqbf(path) == 10 ? 1 : 0;
    unlink(path.c_str());
  }
  return known == 1;
}

// Feeds an instance through the call interface; returns the answer, or -1 on an error text.
int solveWithQelim(const QbfTest::QbfInstance &q, size_t *peak = nullptr) {
  QelimHandle *h = qelim_create();
  int answer = -1;
  bool ok = true;
  for (const auto &block : q.prefix) {
    for (int v : block.second) {
      ok = ok && !qelim_open_scope(h, block.first == 'a' ? 1 : 0);
      ok = ok && !qelim_add_literal(h, v);
      ok = ok && !qelim_add_literal(h, 0);
    }
  }
  for (const auto &c : q.clauses) {
    for (int l : c)
      ok = ok && !qelim_add_literal(h, l);
    ok = ok && !qelim_add_literal(h, 0);
  }
  if (ok)
    answer = qelim_solve(h);
  if (peak)
    *peak = qelim_peak_bytes(h);
  qelim_destroy(h);
  return answer;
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

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

// DepQBF's library, loaded at run time so that the build does not depend on it.
struct Qdpll {
  void *library = dlopen("libqdpll.so.1.0", RTLD_NOW);
  void *(*create)() = nullptr;
  void (*destroy)(void *) = nullptr;
  unsigned (*newScope)(void *, int) = nullptr;
  void (*add)(void *, int) = nullptr;
  int (*sat)(void *) = nullptr;
  Qdpll() {
    if (!library)
      return;
    create = reinterpret_cast<void *(*)()>(dlsym(library, "qdpll_create"));
    destroy = reinterpret_cast<void (*)(void *)>(dlsym(library, "qdpll_delete"));
    newScope = reinterpret_cast<unsigned (*)(void *, int)>(dlsym(library, "qdpll_new_scope"));
    add = reinterpret_cast<void (*)(void *, int)>(dlsym(library, "qdpll_add"));
    sat = reinterpret_cast<int (*)(void *)>(dlsym(library, "qdpll_sat"));
  }
  bool usable() const { return create && destroy && newScope && add && sat; }
  int solve(const QbfTest::QbfInstance &q) const {
    void *d = create();
    // Consecutive blocks of one quantifier form one block, as in the solver
    // stand-ins: DepQBF is much slower when every variable has a block of its own.
    for (size_t i = 0; i < q.prefix.size(); ++i) {
      if (i == 0 || q.prefix[i].first != q.prefix[i - 1].first) {
        if (i > 0)
          add(d, 0);
        newScope(d, q.prefix[i].first == 'a' ? 1 : -1);
      }
      for (int v : q.prefix[i].second)
        add(d, v);
    }
    if (!q.prefix.empty())
      add(d, 0);
    for (const auto &c : q.clauses) {
      for (int l : c)
        add(d, l);
      add(d, 0);
    }
    int answer = sat(d);
    destroy(d);
    return answer;
  }
};

TEST(QelimDifferential, AgreesWithDepqbfOnGeneratedInstances) {
  // DepQBF's library when it loads (fast), else the depqbf program on a file
  static const Qdpll library;
  bool inProcess = library.usable();
  if (!inProcess && !haveDepqbf())
    GTEST_SKIP() << "depqbf not installed";
  std::string path = tempDir() + "/qelim-diff-" + std::to_string(getpid()) + ".qdimacs";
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
      SCOPED_TRACE(std::string(setting.name) + " seed " + std::to_string(seed) + "\n" + q.qdimacs());
      ASSERT_EQ(solveWithQelim(q), expected);
    }
  }
  unlink(path.c_str());
}

// Three blocks with 9 to 12 universals in the middle: the shape that
// counterexample-guided expansion decides before any copy is made.
TEST(QelimDifferential, AgreesWithDepqbfOnManyUniversals) {
  static const Qdpll library;
  if (!library.usable())
    GTEST_SKIP() << "libqdpll not loadable";
  int answers[2] = {0, 0};
  for (uint64_t seed = 1; seed <= 150; seed++) {
    QbfTest::QbfInstance q = QbfTest::manyUniversalsInstance(seed * 104729);
    int expected = library.solve(q);
    ASSERT_TRUE(expected == 10 || expected == 20) << "depqbf failed on seed " << seed;
    answers[expected == 10]++;
    ASSERT_EQ(solveWithQelim(q), expected) << "seed " << seed << "\n" << q.qdimacs();
  }
  EXPECT_GT(answers[0], 0);
  EXPECT_GT(answers[1], 0);
}

// Writes VORN_QBF_GEN_COUNT instances (seeds from VORN_QBF_GEN_SEED, at most
// VORN_QBF_GEN_MAXVARS variables) into the folder VORN_QBF_GEN_DIR.
TEST(QbfBenchTools, WriteInstances) {
  const char *dir = getenv("VORN_QBF_GEN_DIR");
  if (!dir)
    GTEST_SKIP() << "VORN_QBF_GEN_DIR not set";
  int count = atoi(getenv("VORN_QBF_GEN_COUNT") ? getenv("VORN_QBF_GEN_COUNT") : "100");
  long seed = atol(getenv("VORN_QBF_GEN_SEED") ? getenv("VORN_QBF_GEN_SEED") : "1");
  int maxVariables = atoi(getenv("VORN_QBF_GEN_MAXVARS") ? getenv("VORN_QBF_GEN_MAXVARS") : "40");
  // VORN_QBF_GEN_FAMILY: random (k-CNF), chain (equivalences), gates, parity,
  // messy (duplicates, units), universals (3-CNF, 9 to 12 universals in a block).
  const std::string family = getenv("VORN_QBF_GEN_FAMILY") ? getenv("VORN_QBF_GEN_FAMILY") : "";
  const std::vector<std::pair<std::string, std::pair<int, int>>> families = {
      {"random", {0, 5}}, {"chain", {6, 6}}, {"gates", {7, 7}}, {"parity", {8, 8}}, {"messy", {9, 9}}};
  int written = 0;
  for (long s = seed; written < count; s++) {
    QbfTest::QbfInstance q;
    if (family == "universals") {
      q = QbfTest::manyUniversalsInstance(static_cast<uint64_t>(s));
    } else {
      q = QbfTest::randomInstance(static_cast<uint64_t>(s), maxVariables);
      bool wanted = family.empty();
      for (const auto &f : families)
        if (f.first == family && q.family >= f.second.first && q.family <= f.second.second)
          wanted = true;
      if (!wanted)
        continue;
    }
    char name[64];
    snprintf(name, sizeof name, "/q%06d.qdimacs", written++);
    std::ofstream out(std::string(dir) + name);
    out << q.qdimacs();
    ASSERT_TRUE(out.good()) << "cannot write into " << dir;
  }
}

// Reads a generated QDIMACS file (one block or clause per line).
QbfTest::QbfInstance readInstance(const std::string &path) {
  QbfTest::QbfInstance q;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first == "c")
      continue;
    if (first == "p") {
      std::string cnf;
      fields >> cnf >> q.variables;
      continue;
    }
    std::vector<int> items;
    bool block = first == "a" || first == "e";
    if (!block)
      items.push_back(std::stoi(first));
    int x;
    while (fields >> x)
      items.push_back(x);
    if (!items.empty() && items.back() == 0)
      items.pop_back();
    if (block)
      q.prefix.push_back({first[0], items});
    else
      q.clauses.push_back(items);
  }
  return q;
}

// Prints the largest and the summed peak of counted bytes over the files named
// (one per line) in VORN_QBF_BENCH_LIST.
TEST(QbfBenchTools, CountedMemory) {
  const char *list = getenv("VORN_QBF_BENCH_LIST");
  if (!list)
    GTEST_SKIP() << "VORN_QBF_BENCH_LIST not set";
  std::ifstream in(list);
  std::string path;
  size_t largest = 0, total = 0, files = 0;
  while (std::getline(in, path)) {
    size_t peak = 0;
    solveWithQelim(readInstance(path), &peak);
    largest = std::max(largest, peak);
    total += peak;
    files++;
  }
  printf("qelim counted memory: %zu files, largest peak %zu bytes, mean peak %zu bytes\n", files, largest,
         files ? total / files : 0);
}

// Solves the files named in VORN_QBF_BENCH_LIST in this process with both
// libraries and prints their CPU times (no process start-up in the numbers).
TEST(QbfBenchTools, InProcessCpuTimes) {
  const char *list = getenv("VORN_QBF_BENCH_LIST");
  if (!list)
    GTEST_SKIP() << "VORN_QBF_BENCH_LIST not set";
  Qdpll depqbf;
  if (!depqbf.usable())
    GTEST_SKIP() << "libqdpll not loadable";
  std::vector<QbfTest::QbfInstance> instances;
  std::vector<std::string> paths;
  std::ifstream in(list);
  std::string path;
  while (std::getline(in, path)) {
    instances.push_back(readInstance(path));
    paths.push_back(path);
  }
  // Best of three alternating rounds: the first round of either solver also
  // pays for growing the heap.
  std::vector<int> qelimAnswers, depqbfAnswers;
  double qelimTime = 0, depqbfTime = 0;
  for (int round = 0; round < 3; round++) {
    qelimAnswers.clear();
    depqbfAnswers.clear();
    double start = cpuSeconds();
    for (const auto &q : instances)
      qelimAnswers.push_back(solveWithQelim(q));
    const double qelimRound = cpuSeconds() - start;
    start = cpuSeconds();
    for (const auto &q : instances)
      depqbfAnswers.push_back(depqbf.solve(q));
    const double depqbfRound = cpuSeconds() - start;
    qelimTime = round == 0 ? qelimRound : std::min(qelimTime, qelimRound);
    depqbfTime = round == 0 ? depqbfRound : std::min(depqbfTime, depqbfRound);
  }
  printf("in-process cpu time on %zu instances: qelim %.3f s, depqbf (libqdpll) %.3f s\n", instances.size(), qelimTime,
         depqbfTime);
  for (size_t i = 0; i < instances.size(); i++)
    EXPECT_EQ(qelimAnswers[i], depqbfAnswers[i]) << paths[i];
}

} // namespace
