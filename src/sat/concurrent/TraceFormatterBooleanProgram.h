#ifndef VORN_SAT_CONCURRENT_TRACEFORMATTERBOOLEANPROGRAM_H
#define VORN_SAT_CONCURRENT_TRACEFORMATTERBOOLEANPROGRAM_H

#include "sat/concurrent/TraceFormatterShortBooleanProgram.h"

namespace Sat {

// The straight-line Boolean program with the dead, print and skip
// statements of the trace kept.
class TraceFormatterBooleanProgram : public TraceFormatterShortBooleanProgram {
public:
  using TraceFormatterShortBooleanProgram::TraceFormatterShortBooleanProgram;
  ~TraceFormatterBooleanProgram() override;

  void afterDead(NodeDead &node) override;
  void afterPrint(NodePrint &node) override;
  void afterSkip(NodeSkip &node) override;

  virtual void printGotoAsSkip(NodeStatement &node);
};

} // namespace Sat

#endif
