#ifndef VORN_ANALYSIS_SETCYCLEINFORMATION_H
#define VORN_ANALYSIS_SETCYCLEINFORMATION_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Sets `onCycle` on every statement that lies on a cycle of its own
// function's statement graph (calls and thread starts do not lead into the
// started code). Flags are only ever set, never cleared.
class SetCycleInformation {
public:
  explicit SetCycleInformation(InternalSymbolTable &program);
  virtual ~SetCycleInformation();

  void run();

private:
  void runFunction(InternalSymbolTable::ASTFunction &function);

  InternalSymbolTable &program;
};

} // namespace Internal

#endif
