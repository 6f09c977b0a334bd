#ifndef VORN_ANALYSIS_LOOPVARIABLEDEPENDENCEDOTTYWRITER_H
#define VORN_ANALYSIS_LOOPVARIABLEDEPENDENCEDOTTYWRITER_H

#include <fstream>
#include <string>

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Writes, per function, the variable nodes of every loop and their dependence edges
// as recorded by the function's loop bounds. Never converted to PDF. Needs the
// functions' control-flow graphs.
class LoopVariableDependenceDottyWriter {
public:
  LoopVariableDependenceDottyWriter(InternalSymbolTable &program, const std::string &fileName);
  LoopVariableDependenceDottyWriter(const LoopVariableDependenceDottyWriter &) = delete;
  LoopVariableDependenceDottyWriter &operator=(const LoopVariableDependenceDottyWriter &) = delete;
  virtual ~LoopVariableDependenceDottyWriter();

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
