// Instance sets and measurements for bench/qelim-vs-depqbf.sh:
//   qbf_bench write-instances   writes VORN_QBF_GEN_COUNT generated instances
//                               (seeds from VORN_QBF_GEN_SEED, at most
//                               VORN_QBF_GEN_MAXVARS variables, family
//                               VORN_QBF_GEN_FAMILY) into VORN_QBF_GEN_DIR;
//   qbf_bench counted-memory    the built-in solver's peak counted memory and
//   qbf_bench in-process        both libraries' CPU times in this process, over
//                               the files named in VORN_QBF_BENCH_LIST.
// Without a word it runs the last two.
#include "qbf/QbfInstanceGenerator.h"
#include "qbf/QbfSolvers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char *environment(const char *name, const char *fallback) {
  const char *value = std::getenv(name);
  return value ? value : fallback;
}

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

// Family random: k-CNF; chain: equivalences; gates; parity; messy:
// duplicates and units; universals: 3-CNF with 9 to 12 universals in a block.
// No family: every instance of the random generator.
int writeInstances() {
  const char *dir = std::getenv("VORN_QBF_GEN_DIR");
  if (!dir) {
    std::fprintf(stderr, "VORN_QBF_GEN_DIR not set\n");
    return 2;
  }
  const int count = std::atoi(environment("VORN_QBF_GEN_COUNT", "100"));
  const long seed = std::atol(environment("VORN_QBF_GEN_SEED", "1"));
  const int maxVariables = std::atoi(environment("VORN_QBF_GEN_MAXVARS", "40"));
  const std::string family = environment("VORN_QBF_GEN_FAMILY", "");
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
    std::snprintf(name, sizeof name, "/q%06d.qdimacs", written++);
    std::ofstream out(std::string(dir) + name);
    out << q.qdimacs();
    if (!out.good()) {
      std::fprintf(stderr, "cannot write into %s\n", dir);
      return 1;
    }
  }
  return 0;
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

// The files named (one per line) in VORN_QBF_BENCH_LIST; false when unset.
bool listedFiles(std::vector<std::string> &paths) {
  const char *list = std::getenv("VORN_QBF_BENCH_LIST");
  if (!list) {
    std::fprintf(stderr, "VORN_QBF_BENCH_LIST not set\n");
    return false;
  }
  std::ifstream in(list);
  std::string path;
  while (std::getline(in, path))
    paths.push_back(path);
  return true;
}

// Prints the largest and the mean peak of counted bytes over the listed files.
int countedMemory() {
  std::vector<std::string> paths;
  if (!listedFiles(paths))
    return 2;
  size_t largest = 0, total = 0;
  for (const std::string &path : paths) {
    size_t peak = 0;
    QbfTest::solveWithQelim(readInstance(path), &peak);
    largest = std::max(largest, peak);
    total += peak;
  }
  std::printf("qelim counted memory: %zu files, largest peak %zu bytes, mean peak %zu bytes\n", paths.size(), largest,
              paths.empty() ? 0 : total / paths.size());
  return 0;
}

// Solves the listed files with both libraries and prints their CPU times (no
// process start-up in the numbers); a "Failure" line for each answer that
// differs.
int inProcessCpuTimes() {
  std::vector<std::string> paths;
  if (!listedFiles(paths))
    return 2;
  QbfTest::Qdpll depqbf;
  if (!depqbf.usable()) {
    std::fprintf(stderr, "libqdpll not loadable\n");
    return 2;
  }
  std::vector<QbfTest::QbfInstance> instances;
  for (const std::string &path : paths)
    instances.push_back(readInstance(path));
  // Best of three alternating rounds: the first round of either solver also
  // pays for growing the heap.
  std::vector<int> qelimAnswers, depqbfAnswers;
  double qelimTime = 0, depqbfTime = 0;
  for (int round = 0; round < 3; round++) {
    qelimAnswers.clear();
    depqbfAnswers.clear();
    double start = cpuSeconds();
    for (const auto &q : instances)
      qelimAnswers.push_back(QbfTest::solveWithQelim(q));
    const double qelimRound = cpuSeconds() - start;
    start = cpuSeconds();
    for (const auto &q : instances)
      depqbfAnswers.push_back(depqbf.solve(q));
    const double depqbfRound = cpuSeconds() - start;
    qelimTime = round == 0 ? qelimRound : std::min(qelimTime, qelimRound);
    depqbfTime = round == 0 ? depqbfRound : std::min(depqbfTime, depqbfRound);
  }
  std::printf("in-process cpu time on %zu instances: qelim %.3f s, depqbf (libqdpll) %.3f s\n", instances.size(),
              qelimTime, depqbfTime);
  int status = 0;
  for (size_t i = 0; i < instances.size(); i++)
    if (qelimAnswers[i] != depqbfAnswers[i]) {
      std::printf("Failure: qelim %d, depqbf %d on %s\n", qelimAnswers[i], depqbfAnswers[i], paths[i].c_str());
      status = 1;
    }
  return status;
}

} // namespace

int main(int argc, char **argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only == "write-instances")
    return writeInstances();
  if (only == "counted-memory")
    return countedMemory();
  if (only == "in-process")
    return inProcessCpuTimes();
  if (!only.empty()) {
    std::fprintf(stderr, "usage: qbf_bench [write-instances | counted-memory | in-process]\n");
    return 2;
  }
  const int memory = countedMemory();
  const int times = inProcessCpuTimes();
  return memory != 0 ? memory : times;
}
