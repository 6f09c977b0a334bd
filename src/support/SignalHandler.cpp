#include "support/SignalHandler.h"

#include "support/ChildProcesses.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <pthread.h>
#include <streambuf>
#include <unistd.h>

namespace {

// Recursive, so that the main thread can hold it from closeSignalHandling()
// on and still write during exit. Never destroyed.
pthread_mutex_t outputGate = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// Unbuffered forwarding of std::cout to its original buffer under the gate.
class GatedStreamBuffer : public std::streambuf {
public:
  explicit GatedStreamBuffer(std::streambuf *target) : target(target) {}
  std::streambuf *original() const { return target; }

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    pthread_mutex_lock(&outputGate);
    const int_type result = target->sputc(traits_type::to_char_type(c));
    pthread_mutex_unlock(&outputGate);
    return result;
  }
  std::streamsize xsputn(const char *text, std::streamsize count) override {
    pthread_mutex_lock(&outputGate);
    const std::streamsize result = target->sputn(text, count);
    pthread_mutex_unlock(&outputGate);
    return result;
  }
  int sync() override {
    pthread_mutex_lock(&outputGate);
    const int result = target->pubsync();
    pthread_mutex_unlock(&outputGate);
    return result;
  }

private:
  std::streambuf *target;
};

GatedStreamBuffer *gatedOutput = nullptr;

sigset_t handledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

void *waitForSignal(void *) {
  const sigset_t signals = handledSignals();
  int signo = 0;
  while (sigwait(&signals, &signo) != 0) {
  }
  handleSignal(signo);
}

} // namespace

void installSignalHandlers() {
  const sigset_t signals = handledSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!gatedOutput) {
    // Deliberately never freed: std::cout may be written until the very end.
    gatedOutput = new GatedStreamBuffer(std::cout.rdbuf());
    std::cout.rdbuf(gatedOutput);
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, waitForSignal, nullptr) == 0)
    pthread_detach(thread);
}

void handleSignal(int signo) {
  pthread_mutex_lock(&outputGate);
  std::ostream out(gatedOutput ? gatedOutput->original() : std::cout.rdbuf());
  out << "\nInterrupted...\n";
  if (ModelCheckingOptions::instance().statistics)
    ProblemStatistics::instance->print(out);
  out.flush();
  // External solvers run in groups of their own, out of reach of a terminal
  // interrupt: end them on every handled signal.
  terminateChildProcessGroups();
  runExitCleanups();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(signo);
}

void closeSignalHandling() {
  pthread_mutex_lock(&outputGate);
}
