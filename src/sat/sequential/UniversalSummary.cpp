// Printed form of a universal summary.
#include "sat/sequential/UniversalSummary.h"

#include "sat/Formula.h"

#include <ostream>

namespace Sat {
namespace Sequential {

std::ostream &operator<<(std::ostream &os, const UniversalSummary &summary) {
  os << "[UniversalSummary]\n";
  os << "guard=" << *summary.guard << "\n";
  os << "assertions={";
  for (size_t i = 0; i < summary.assertions.size(); ++i)
    os << (i ? "," : "") << *summary.assertions[i].second;
  os << "}\n";
  os << "globals:\n";
  for (size_t g = 0; g < summary.globals.size(); ++g)
    if (summary.globals[g])
      os << "\tv" << g << "=" << *summary.globals[g] << "\n";
  os << "return values:\n";
  for (size_t i = 0; i < summary.returnValues.size(); ++i)
    os << "\tr" << i << "=" << *summary.returnValues[i] << "\n";
  return os;
}

} // namespace Sequential
} // namespace Sat
