#include "support/FixpointTracker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The diagnosis text up to its time.
std::string diagnosis(FixpointTracker &tracker, int stabilizedOffset) {
  std::ostringstream out;
  tracker.printDiagnosis(out, stabilizedOffset);
  const std::string text = out.str();
  return text.substr(0, text.find(" @ "));
}

// Layers from `firstLayer` on, one letter each: 'n' new thread states, '-'
// none. The three depth rules of the engines on the same runs.
TEST(FixpointTrackerTest, StatusDepthAndIntervals) {
  const struct {
    const char *name;
    FixpointTracker::DepthRule_t rule;
    unsigned firstLayer;
    const char *layers;
    int stabilizedOffset;
    const char *text;
    const char *modelType;
    int depth;
    const char *intervals;
  } cases[] = {
      // Unchanged in layers 4 and 5, new in 6, unchanged from 7 on.
      {"hybrid anomaly", FixpointTracker::ANOMALY_AND_CLOSING, 1, "nnn--n--", 1, "Anomaly after depth 7", "anomaly", 7,
       "4-5/"},
      {"single-BDD anomaly", FixpointTracker::ANOMALY_LAYER, 1, "nnn--n--", 0, "Anomaly after depth 6", "anomaly", 6,
       "4-5/"},
      {"SAT anomaly", FixpointTracker::CANDIDATE_ONLY, 1, "nnn--n--", 0, "Anomaly after depth 4", "anomaly", 4, "4-5/"},
      // Unchanged from layer 5 to the end.
      {"hybrid stabilized", FixpointTracker::ANOMALY_AND_CLOSING, 1, "nnnn--", 1, "Stabilized at depth 4", "stabilized",
       5, ""},
      {"single-BDD stabilized", FixpointTracker::ANOMALY_LAYER, 0, "nnnnn--", 0, "Stabilized at depth 5", "stabilized",
       5, ""},
      // Only the last layer without new thread states.
      {"undecided", FixpointTracker::ANOMALY_AND_CLOSING, 1, "nnn-", 1, "Undecided", "undecided", 4, ""},
      {"never unchanged", FixpointTracker::CANDIDATE_ONLY, 0, "nnn", 0, "Undecided", "undecided", 0, ""},
      // Step 0 never opens an interval; the anomaly stays final.
      {"step 0 candidate", FixpointTracker::CANDIDATE_ONLY, 0, "-n--n-", 0, "Anomaly after depth 0", "anomaly", 0,
       "2-3/"},
      {"closing after anomaly", FixpointTracker::ANOMALY_AND_CLOSING, 1, "-n-n--n", 1, "Anomaly after depth 8",
       "anomaly", 8, "1-1/3-3/5-6/"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FixpointTracker tracker(c.rule);
    unsigned layer = c.firstLayer;
    for (const char *letter = c.layers; *letter; ++letter)
      tracker.update(layer++, /*noNewThreadStates=*/*letter == '-');
    EXPECT_EQ(c.text, diagnosis(tracker, c.stabilizedOffset));
    EXPECT_EQ(c.modelType, tracker.modelType());
    EXPECT_EQ(c.depth, tracker.depth);
    EXPECT_EQ(c.intervals, tracker.intervals);
  }
}

} // namespace
