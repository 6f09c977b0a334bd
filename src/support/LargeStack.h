#ifndef VORN_SUPPORT_LARGESTACK_H
#define VORN_SUPPORT_LARGESTACK_H

#include <cstddef>
#include <functional>

// Runs `work` on a thread whose stack is a reservation of `bytes` of address
// space (pages are only backed once touched) and returns its result; an
// exception it throws passes out of this call. When the reservation or the
// thread cannot be had, `work` runs on the calling thread.
//
// Recursive walks over the program (printers, translators, checks) can nest
// as deeply as the input does: a chain of n binary operators is n levels. The
// process's main stack is a few megabytes; the reservation lets such walks
// reach depths in the millions.
int runOnLargeStack(const std::function<int()> &work, size_t bytes);

#endif
