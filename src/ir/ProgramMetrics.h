#ifndef VORN_IR_PROGRAMMETRICS_H
#define VORN_IR_PROGRAMMETRICS_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Measures an internal program for the automatic engine choice. The flags
// are defined only after compute().
class ProgramMetrics {
public:
  ProgramMetrics() = default;
  virtual ~ProgramMetrics();
  void compute(const InternalSymbolTable &program);

  bool hasCalls = false;
  // A thread start or thread end statement; atomic sections do not count.
  bool hasThreads = false;
};

} // namespace Internal

#endif
