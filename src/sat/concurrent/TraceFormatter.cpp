/*
 * Defines the out-of-line virtual destructors of the trace formatter and its exception.
 */
#include "sat/concurrent/TraceFormatter.h"

namespace Sat {

TraceFormatterException::~TraceFormatterException() = default;

TraceFormatter::~TraceFormatter() = default;

} // namespace Sat
