#ifndef VORN_SUPPORT_FIXPOINTTRACKER_H
#define VORN_SUPPORT_FIXPOINTTRACKER_H

#include <iosfwd>
#include <string>

#include "support/Stopwatch.h"

// The thread-local fixpoint diagnosis the concurrent engines share: layers
// without new thread states open a stable interval; a layer with new ones
// after a candidate or a stabilisation is an anomaly (final). The stopwatch
// runs from construction until the diagnosis is decided.
class FixpointTracker {
public:
  enum Status_t { NONE = 0, CANDIDATE = 1, STABILIZED = 2, ANOMALY = 3 };

  // Which layers move the recorded depth once the candidate layer set it.
  enum DepthRule_t {
    CANDIDATE_ONLY = 0,      // it stays at the candidate layer
    ANOMALY_LAYER = 1,       // the anomaly's layer
    ANOMALY_AND_CLOSING = 2, // also every closed interval: the layer after it
  };

  explicit FixpointTracker(DepthRule_t depthRule = ANOMALY_AND_CLOSING) : depthRule(depthRule) {}

  void update(unsigned layer, bool noNewThreadStates);
  // "Stabilized at depth D", "Anomaly after depth D" or "Undecided", then
  // " @ " and the fixpoint time. stabilizedOffset is subtracted from the
  // stabilisation depth.
  std::ostream &printDiagnosis(std::ostream &os, int stabilizedOffset = 1);
  std::string modelType() const;

  Status_t status = NONE;
  int depth = 0;
  // Closed intervals, each "start-end/"; an interval still open is left out.
  std::string intervals;
  Stopwatch watch;

private:
  DepthRule_t depthRule;
  // 0: no interval open (so layer 0 never opens one).
  unsigned intervalStart = 0;
  unsigned intervalEnd = 0;
};

#endif
