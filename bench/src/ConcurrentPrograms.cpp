// Writes the generated threaded programs of the concurrent agreement tests
// and the reference checker's verdict on each, for the sweep script, which
// runs the engine on them with a time limit per run.
// Usage: conc_programs <directory> <first seed> <count> <jumps 0|1> <spawning 0|1> <max threads>
// Prints per program: the file, the reference verdict (SUCCESSFUL, FAILED or
// BOUND), the states it explored and its seconds.
#include "ReferenceChecker.h"
#include "support/ProgramGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 7) {
    std::cerr << "usage: conc_programs <directory> <first seed> <count> <jumps 0|1> <spawning 0|1> <max threads>\n";
    return 2;
  }
  const std::string directory = argv[1];
  const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const bool jumps = std::strtoul(argv[4], nullptr, 10) != 0;
  const bool spawning = std::strtoul(argv[5], nullptr, 10) != 0;
  ConcurrentReferenceChecker::Settings settings;
  settings.maxThreads = static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10));
  for (uint32_t seed = first; seed < first + count; ++seed) {
    const std::string text =
        TestSupport::generateProgram(seed, TestSupport::concurrentProgramShape(seed, jumps, spawning));
    if (spawning && text.find("start_thread") == std::string::npos)
      continue;
    const std::string path = directory + "/p" + std::to_string(seed) + ".bp";
    std::ofstream(path) << text;
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Internal::InternalSymbolTable> program = loadProgram(path);
    ConcurrentReferenceChecker checker(*program, settings);
    const ConcurrentReferenceChecker::Verdict verdict = checker.check();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %s %zu %.2f\n", path.c_str(),
                verdict == ConcurrentReferenceChecker::FAILED       ? "FAILED"
                : verdict == ConcurrentReferenceChecker::SUCCESSFUL ? "SUCCESSFUL"
                                                                    : "BOUND",
                checker.exploredStates(), seconds);
    std::fflush(stdout);
  }
  return 0;
}
