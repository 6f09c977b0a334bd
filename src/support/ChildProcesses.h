#ifndef VORN_SUPPORT_CHILDPROCESSES_H
#define VORN_SUPPORT_CHILDPROCESSES_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// External programs (QBF solvers, Graphviz) run in process groups of their
// own. The groups registered here are the ones that receive SIGTERM when the
// checker itself is terminated; nothing else of the session is signalled.

// Records a child's process group (its leader's pid). Answers false when the
// registry is full (the group then is not signalled on termination).
bool registerChildProcessGroup(pid_t group);
void unregisterChildProcessGroup(pid_t group);
// Sends SIGTERM to every registered group. Async-signal-safe.
void terminateChildProcessGroups();

// Work to do when the checker is ended by a signal, where no static
// destructor runs (removing private temporary files). Called from the signal
// thread, in registration order, before the process exits.
void registerExitCleanup(void (*cleanup)());
// Ends with the registry locked for good: a thread that later tries to
// register or to run withExitCleanupsHeld waits until the process exits.
void runExitCleanups();
// Runs work with the registry locked, so that making a resource and
// registering its cleanup leave no moment in which a signal could end the
// process without removing it.
void withExitCleanupsHeld(const std::function<void()> &work);

// To be called in a forked child before exec: puts it into a process group of
// its own and unblocks the signals the checker keeps blocked. Async-signal-safe.
void prepareChildProcess();

// Runs arguments[0] (looked up on PATH) with the given arguments, no shell
// involved, in a registered process group of its own, and waits for it.
// Standard input is /dev/null; with a non-empty outputFile, standard output
// and standard error go to that file (truncated). Answers the exit status, or
// -1 when it could not be started (a message on standard error) or ended by
// a signal.
int runExternalProgram(const std::vector<std::string> &arguments, const std::string &outputFile = "");

#endif
