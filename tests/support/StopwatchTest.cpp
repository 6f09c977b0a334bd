/*
 * Checks how Stopwatch formats durations and that a stopped stopwatch prints the same text each
 * time. Whole seconds print as hours, minutes and seconds, and any microseconds are added as a
 * six-digit fraction.
 */
#include "support/Stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>

namespace {

TEST(StopwatchTest, DurationText) {
  // Hours are not wrapped at 24, so 100 hours prints as "100". 72000250 microseconds is 72 s plus
  // 250 µs, which gives 00:01:12.000250.
  const struct {
    long long microseconds;
    const char *text;
  } cases[] = {
      {0, "00:00:00"},
      {4, "00:00:00.000004"},
      {3000000, "00:00:03"},
      {72000250, "00:01:12.000250"},
      {3600LL * 1000000 * 100 + 1, "100:00:00.000001"},
      {(3600LL * 5 + 60 * 7 + 9) * 1000000 + 500000, "05:07:09.500000"},
  };
  for (const auto &c : cases) {
    std::ostringstream out;
    Stopwatch::printDuration(out, std::chrono::microseconds(c.microseconds));
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(StopwatchTest, StoppedStopwatchPrintsTheSameText) {
  Stopwatch stopwatch;
  std::ostringstream running;
  running << stopwatch;
  EXPECT_TRUE(std::regex_match(running.str(), std::regex(R"(\d\d:\d\d:\d\d(\.\d{6})?)"))) << running.str();
  stopwatch.stop();
  std::ostringstream first, second;
  stopwatch.print(first);
  // The counter is volatile so the empty loop stays in and time passes between the two prints.
  for (volatile int i = 0; i < 1000000; ++i) {
  }
  stopwatch.print(second);
  EXPECT_EQ(first.str(), second.str());
}

} // namespace
