// The engine pipelines. Until an engine exists its runner ends with a
// runtime error instead of pretending to verify.

#include "driver/Vorn.h"

#include <stdexcept>

static void engineNotAvailable() {
  throw std::runtime_error("this engine is not available yet");
}

void Vorn::runSummarizing(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runBounded(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runConcurrentSat(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runInductive(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runSingleBdd(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runHybrid(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runHybridCartesian(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runThreadModular(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runSplitHybrid(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runCompactCounter(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runSplitGlobalsCounter(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runConstantPropagation(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::runConstantPropagationDump(Internal::InternalSymbolTable *) { engineNotAvailable(); }
void Vorn::writeCallGraph(Internal::InternalSymbolTable *) {}
void Vorn::writeProgramDotty(Internal::InternalSymbolTable *) {}
void Vorn::writeBebopProgram(Internal::InternalSymbolTable *) {}
void Vorn::writeAnalysisGraphs(Internal::InternalSymbolTable *) {}
void Vorn::convertDottyToPdf(const std::string &) {}
