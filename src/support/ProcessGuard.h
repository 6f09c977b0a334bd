#ifndef VORN_SUPPORT_PROCESSGUARD_H
#define VORN_SUPPORT_PROCESSGUARD_H

#include <sys/types.h>

#include <string>

// The guard is a small process of the checker's own that ends what the
// checker leaves behind when it dies without cleaning up (SIGKILL): the
// process groups of its children, with whatever they started, and its private
// directories. It waits on a socket whose other end only the checker holds;
// when that end closes, however the checker ended, it sends SIGTERM to the
// groups it still knows, SIGKILL to those left after a short grace, removes
// its directories and exits. In a normal run it has nothing left to do and
// ends a moment after the checker.
//
// Without a guard (it could not be started) everything below still works,
// only without that protection.

// Starts the guard unless it runs; answers whether a guard runs. Called when
// there is first something to guard (a child process, a private directory),
// so that a run with neither never forks one: the guard is a fork that never
// execs, and every page it shares costs the checker a copy when written.
bool startProcessGuard();

// Tells the guard about a child's process group. For a forked child before
// exec, so that the group is known before anything in it can start a
// process of its own. Async-signal-safe; does nothing without a guard.
void guardProcessGroup(pid_t group);
// The group's leader has been waited for: the guard forgets the group.
void releaseProcessGroup(pid_t group);

// Creates a fresh directory, `prefix` followed by random characters, mode
// 0700. The guard creates it, so no moment exists in which it is on disk
// unknown to the guard. Answers its path, or "" with errno telling why.
// Without a guard the checker creates it itself.
std::string makeGuardedDirectory(const std::string &prefix);
// The checker has removed the directory itself: the guard forgets it, so
// that it never removes a later directory of the same name.
void releaseGuardedDirectory(const std::string &path);

#endif
