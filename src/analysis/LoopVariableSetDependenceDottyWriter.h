#ifndef VORN_ANALYSIS_LOOPVARIABLESETDEPENDENCEDOTTYWRITER_H
#define VORN_ANALYSIS_LOOPVARIABLESETDEPENDENCEDOTTYWRITER_H

#include <fstream>
#include <string>

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Writes, per function, the variable sets of every loop and the dependencies between them
// as recorded by the function's loop bounds. Never converted to PDF. Needs the
// functions' control-flow graphs.
class LoopVariableSetDependenceDottyWriter {
public:
  LoopVariableSetDependenceDottyWriter(InternalSymbolTable &program, const std::string &fileName);
  LoopVariableSetDependenceDottyWriter(const LoopVariableSetDependenceDottyWriter &) = delete;
  LoopVariableSetDependenceDottyWriter &operator=(const LoopVariableSetDependenceDottyWriter &) = delete;
  virtual ~LoopVariableSetDependenceDottyWriter();

  // Writes the whole file and closes it.
  void write();

private:
  void writeCluster(InternalSymbolTable::ASTFunction &function);

  InternalSymbolTable &program;
  std::string fileName;
  std::ofstream out;
};

} // namespace Internal

#endif
