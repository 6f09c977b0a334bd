#ifndef VORN_DRIVER_VORN_H
#define VORN_DRIVER_VORN_H

#include <cstdio>
#include <string>

namespace Internal {
class InternalSymbolTable;
}

// The program object: one run from command line to exit code, the engine
// pipelines (runners) and the driver's output writers. Holds no data.
class Vorn {
public:
  Vorn() = default;
  Vorn(const Vorn &) = delete;
  Vorn &operator=(const Vorn &) = delete;
  virtual ~Vorn();

  // 0 after a completed run (whatever the verdict) or a semantic check only;
  // 1 for every other ending.
  int run(int argc, char **argv);

  // Engine pipelines; each prepares the program, builds its engine's
  // representation and runs the engine once.
  void runSummarizing(Internal::InternalSymbolTable *program);
  void runBounded(Internal::InternalSymbolTable *program);
  void runConcurrentSat(Internal::InternalSymbolTable *program);
  void runInductive(Internal::InternalSymbolTable *program);
  void runSingleBdd(Internal::InternalSymbolTable *program);
  void runHybrid(Internal::InternalSymbolTable *program);
  void runHybridCartesian(Internal::InternalSymbolTable *program);
  void runThreadModular(Internal::InternalSymbolTable *program);
  void runSplitHybrid(Internal::InternalSymbolTable *program);
  void runCompactCounter(Internal::InternalSymbolTable *program);
  void runSplitGlobalsCounter(Internal::InternalSymbolTable *program);
  void runConstantPropagation(Internal::InternalSymbolTable *program);
  void runConstantPropagationDump(Internal::InternalSymbolTable *program);

  // Output writers; each acts only when its option is given.
  void writeCallGraph(Internal::InternalSymbolTable *program);
  void writeProgramDotty(Internal::InternalSymbolTable *program);
  void writeBebopProgram(Internal::InternalSymbolTable *program);
  void writeAnalysisGraphs(Internal::InternalSymbolTable *program);
  // Turns the Graphviz file name.pdf into a PDF (via name.ps); other names
  // are left alone.
  void convertDottyToPdf(const std::string &name);

private:
  // Parse, check, build, inline and dispatch on the open input (closed
  // here). Returns the exit code when the run ends early, -1 when it ran.
  int checkAndRun(std::FILE *input);
  void dispatch(Internal::InternalSymbolTable *program);
};

#endif
