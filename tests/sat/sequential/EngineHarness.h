#ifndef VORN_TESTS_SAT_SEQUENTIAL_ENGINEHARNESS_H
#define VORN_TESTS_SAT_SEQUENTIAL_ENGINEHARNESS_H

#include <memory>
#include <string>
#include <vector>

namespace Internal {
class InternalSymbolTable;
}

// Sets the process-wide options from a command line (program file last).
void setOptions(const std::vector<std::string> &arguments);

struct EngineResult {
  bool failed = false;
  // Empty when the trace replays (or there is none); else the reason.
  std::string replayProblem;
  std::string output; // the engine's standard output
};

// The internal program of `path` as the SAT runners prepare it: optimisation
// (or renumbering with --unoptimize), recursion, cycles, blocks, liveness.
std::shared_ptr<Internal::InternalSymbolTable> loadPreparedProgram(const std::string &path);

// Runs the summarising engine on `path` as the summarising runner prepares it
// (optimisation, recursion, cycles, blocks, liveness), with the options set
// last. With `replay`, a failing verdict's trace is replayed by the reference
// checker on the program the engine ran on.
EngineResult runEngine(const std::string &path, bool replay);

// Reference verdict: true when some assertion can fail.
bool referenceVerdict(const std::string &path);

#endif
