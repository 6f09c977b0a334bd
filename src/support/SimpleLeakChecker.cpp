#include "support/SimpleLeakChecker.h"

long SimpleLeakChecker::liveCount = 0;

SimpleLeakChecker::SimpleLeakChecker() { ++liveCount; }

// A copy is one more live instance, so the count stays balanced.
SimpleLeakChecker::SimpleLeakChecker(const SimpleLeakChecker &) { ++liveCount; }

SimpleLeakChecker::~SimpleLeakChecker() { --liveCount; }
