#include "support/SignalHandler.h"

#include "support/ChildProcesses.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <pthread.h>
#include <streambuf>
#include <unistd.h>

namespace {

// Recursive, so that the main thread can hold it from closeSignalHandling()
// on and still write during exit. Never destroyed.
pthread_mutex_t outputGate = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// The first error of a write to standard output (0: none so far).
std::atomic<int> outputError{0};

void writeError(const char *text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void reportOutputError(int error) {
  writeError("error: couldn't write standard output: ");
  writeError(std::strerror(error));
  writeError("\n");
}

// Called with the gate held after a failed write. A closed pipe will take
// nothing more: the run ends at once, as it would by SIGPIPE, but with the
// child groups ended and the private folders removed.
void noteOutputFailure(int error) {
  int expected = 0;
  outputError.compare_exchange_strong(expected, error ? error : EIO);
  if (error != EPIPE)
    return;
  terminateChildProcessGroups();
  runExitCleanups();
  reportOutputError(error);
  _exit(1);
}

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
    const int saved = errno;
    errno = 0;
    const int_type result = target->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(result, traits_type::eof()))
      noteOutputFailure(errno);
    errno = saved;
    pthread_mutex_unlock(&outputGate);
    return result;
  }
  std::streamsize xsputn(const char *text, std::streamsize count) override {
    pthread_mutex_lock(&outputGate);
    const int saved = errno;
    errno = 0;
    const std::streamsize result = target->sputn(text, count);
    if (result < count)
      noteOutputFailure(errno);
    errno = saved;
    pthread_mutex_unlock(&outputGate);
    return result;
  }
  int sync() override {
    pthread_mutex_lock(&outputGate);
    const int saved = errno;
    errno = 0;
    const int result = target->pubsync();
    if (result != 0)
      noteOutputFailure(errno);
    errno = saved;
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
  // A closed output pipe shows as a failed write (see noteOutputFailure);
  // dying by SIGPIPE would skip ending child groups and removing folders.
  std::signal(SIGPIPE, SIG_IGN);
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

bool finishStandardOutput() {
  pthread_mutex_lock(&outputGate);
  std::cout.flush();
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int expected = 0;
    outputError.compare_exchange_strong(expected, errno ? errno : EIO);
  }
  const int error = outputError.load();
  pthread_mutex_unlock(&outputGate);
  if (error == 0)
    return true;
  reportOutputError(error);
  return false;
}

void closeSignalHandling() {
  pthread_mutex_lock(&outputGate);
}
