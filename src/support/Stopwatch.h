#ifndef VORN_SUPPORT_STOPWATCH_H
#define VORN_SUPPORT_STOPWATCH_H

#include <chrono>
#include <iosfwd>

// Elapsed time of an engine run, printed as hours, minutes and seconds
// ("00:01:12.000250"; the fraction only when it is not zero).
class Stopwatch {
public:
  Stopwatch();

  // Freezes the printed time; stopping again moves the stop time.
  void stop();
  std::ostream &print(std::ostream &out) const;

  // Writes a duration in the stopwatch's format.
  static std::ostream &printDuration(std::ostream &out, std::chrono::microseconds duration);

private:
  // A steady clock, so that changes of the wall clock do not distort times.
  using Clock = std::chrono::steady_clock;
  Clock::time_point startTime;
  Clock::time_point stopTime;
  bool stopped = false;
};

std::ostream &operator<<(std::ostream &out, const Stopwatch &stopwatch);

#endif
