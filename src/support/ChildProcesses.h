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
// Forgets the group, here and in the process guard (support/ProcessGuard.h).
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

// To be called in a forked child before exec, with the pid the parent had
// before forking: puts the child into a process group of its own, has it
// killed when the forking thread ends (however the checker ends, even by
// SIGKILL), tells the process guard about its group (which the guard ends
// when the checker dies first), restores the default action of the signals
// the checker handles or ignores and unblocks them. Ends the child at once
// when the parent is already gone. Async-signal-safe.
void prepareChildProcess(pid_t parent);

// Starts arguments[0] (looked up on PATH unless it contains a '/') with the
// given arguments, no shell involved, prepared as above and in a registered
// process group (starting the process guard first unless it runs).
// Standard input is /dev/null; standard output and error go to outputFd
// unless it is -1. Answers the pid, or -1 with the reason (an errno value)
// in `error`.
pid_t startChildProcess(const std::vector<std::string> &arguments, int outputFd, int &error);
// Waits for a child of startChildProcess, kills what it left running in its
// group and unregisters the group. Answers its wait status, or -1 with the
// reason in errno.
int waitForChildProcess(pid_t pid);

// Runs arguments[0] as startChildProcess does and waits for it. With a
// non-empty outputFile, standard output and standard error go to that file
// (truncated). Answers the exit status, or -1 when it could not be started
// (a message on standard error) or ended by a signal.
int runExternalProgram(const std::vector<std::string> &arguments, const std::string &outputFile = "");

#endif
