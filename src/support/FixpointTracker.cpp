// The thread-local fixpoint diagnosis of the concurrent engines: a status
// machine over the layers (none, candidate, stabilized, anomaly) with its
// depth and stable intervals, and its texts.

#include "support/FixpointTracker.h"

#include <ostream>

// Status only moves forward: the first layer without new thread states makes it CANDIDATE with
// that layer as depth, the next such layer makes it STABILIZED, and a layer with new states after
// either makes it ANOMALY, which no later layer leaves; the watch stops on reaching STABILIZED or
// ANOMALY.
void FixpointTracker::update(unsigned layer, bool noNew) {
  const int k = static_cast<int>(layer);
  if (status != ANOMALY) {
    if (!noNew && (status == CANDIDATE || status == STABILIZED)) {
      watch.stop();
      status = ANOMALY;
      if (depthRule != CANDIDATE_ONLY)
        depth = k;
    } else if (noNew && status == NONE) {
      status = CANDIDATE;
      depth = k;
    } else if (noNew && status == CANDIDATE) {
      watch.stop();
      status = STABILIZED;
    }
  }
  if (noNew) {
    intervalEnd = layer;
    if (intervalStart == 0)
      intervalStart = intervalEnd = layer;
  } else if (intervalStart != 0) {
    // Example: quiet layers 2 and 3, then new states at 4: intervals gains "2-3/", and the depth
    // ends at 5, replacing the 4 the anomaly has just set.
    if (depthRule == ANOMALY_AND_CLOSING)
      depth = k + 1;
    intervals += std::to_string(intervalStart) + "-" + std::to_string(intervalEnd) + "/";
    intervalStart = intervalEnd = 0;
  } else {
    intervalEnd = 0;
  }
}

std::ostream &FixpointTracker::printDiagnosis(std::ostream &os, int stabilizedOffset) {
  switch (status) {
  case STABILIZED:
    os << "Stabilized at depth " << (depth - stabilizedOffset);
    break;
  case ANOMALY:
    os << "Anomaly after depth " << depth;
    break;
  case NONE:
  case CANDIDATE:
    // An undecided diagnosis stops the watch here, so the time printed runs until printing.
    watch.stop();
    os << "Undecided";
    break;
  }
  return os << " @ " << watch;
}

std::string FixpointTracker::modelType() const {
  switch (status) {
  case STABILIZED:
    return "stabilized";
  case ANOMALY:
    return "anomaly";
  case NONE:
  case CANDIDATE:
    break;
  }
  return "undecided";
}
