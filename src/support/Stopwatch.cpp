/*
 * Takes the steady-clock start at construction; printing measures to the stop time once stop was
 * called, otherwise to now, truncated to microseconds and written by Boost's time duration output.
 */
#include "support/Stopwatch.h"

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>

#include <ostream>

Stopwatch::Stopwatch() : startTime(Clock::now()) {}

void Stopwatch::stop() {
  stopTime = Clock::now();
  stopped = true;
}

std::ostream &Stopwatch::print(std::ostream &out) const {
  // Until stop is called, each print shows a later time.
  const Clock::time_point end = stopped ? stopTime : Clock::now();
  return printDuration(out, std::chrono::duration_cast<std::chrono::microseconds>(end - startTime));
}

std::ostream &Stopwatch::printDuration(std::ostream &out, std::chrono::microseconds duration) {
  return out << boost::posix_time::microseconds(duration.count());
}

std::ostream &operator<<(std::ostream &out, const Stopwatch &stopwatch) { return stopwatch.print(out); }
