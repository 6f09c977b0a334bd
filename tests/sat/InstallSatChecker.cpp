// Linked into every unit-test program above the SAT layer: programs built
// there drop equivalent operands with the SAT checker, as the driver's do.
#include "sat/SatExpressionChecker.h"

static const bool satCheckerInstalled = (Sat::SatExpressionChecker::install(), true);
