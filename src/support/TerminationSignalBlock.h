#ifndef VORN_SUPPORT_TERMINATIONSIGNALBLOCK_H
#define VORN_SUPPORT_TERMINATIONSIGNALBLOCK_H

#include <pthread.h>

#include <csignal>

// Blocks the signals that end the process for the calling thread while it
// lives, so that none of them is handled half-way through a fork: not in the
// child before it set up its own handling, not in the parent before it
// registered the child.
class TerminationSignalBlock {
public:
  TerminationSignalBlock() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  }
  TerminationSignalBlock(const TerminationSignalBlock &) = delete;
  TerminationSignalBlock &operator=(const TerminationSignalBlock &) = delete;
  ~TerminationSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

private:
  sigset_t previous;
};

#endif
