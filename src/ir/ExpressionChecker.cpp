/*
 * Keeps the one process-wide expression checker as a plain pointer that `install` replaces and
 * `installed` reads; nothing here owns or deletes it.
 */
#include "ir/ExpressionChecker.h"

namespace Internal {

static const ExpressionChecker *installedChecker = nullptr;

ExpressionChecker::~ExpressionChecker() = default;

void ExpressionChecker::install(const ExpressionChecker *checker) { installedChecker = checker; }

const ExpressionChecker *ExpressionChecker::installed() { return installedChecker; }

} // namespace Internal
