// The second universal-summary builder has no state and no operation.
#include "sat/sequential/UniversalSATSummaryBuilder2.h"

namespace Sat {
namespace Sequential {

UniversalSATSummaryBuilder2::~UniversalSATSummaryBuilder2() = default;

} // namespace Sequential
} // namespace Sat
