#include "support/SignalHandler.h"

#include "support/ChildProcesses.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <linux/membarrier.h>
#include <ostream>
#include <pthread.h>
#include <poll.h>
#include <stdio_ext.h>
#include <streambuf>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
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

// Called inside a write (or with the gate shut) after a failed write. A closed pipe will take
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

// Who may write to the original buffer. The main thread marks each write in
// `writing`; the signal path, holding outputGate, sets `shut` and waits until
// no write is under way, so every byte written before reaches the output
// ahead of the report and none after it. The two sides pair as in Dekker's
// algorithm; with the kernel's process-wide barrier (membarrier) the heavy
// fence falls on the rare signal path and a write needs none.
std::atomic<bool> writing{false};
std::atomic<bool> shut{false};
bool processBarrier = false;

void writerFence() {
  if (processBarrier)
    std::atomic_signal_fence(std::memory_order_seq_cst);
  else
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void shutterFence() {
  if (processBarrier && syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
    return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Keeps the main thread's writes out and waits for one under way to end. The
// caller holds the output gate and lowers `shut` again when it is done.
void shutOutput() {
  shut.store(true, std::memory_order_relaxed);
  shutterFence();
  while (writing.load(std::memory_order_acquire)) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// How long collected output may wait before it is written: a reader of a
// log file or a pipe sees progress about this late at most, while large
// outputs still leave in large writes.
const long long maxHoldMilliseconds = 500;

long long coarseMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Forwards std::cout to its original buffer through the gate. When standard
// output is no terminal it collects the bytes first and writes them when the
// buffer is full or the oldest of them is older than maxHoldMilliseconds
// (checked at each write; the signal thread checks while no write comes);
// on a terminal every write goes straight through. It keeps no put area of
// std::streambuf's, so no write can bypass the gate.
class GatedStreamBuffer final : public std::streambuf {
public:
  GatedStreamBuffer(std::streambuf *target, bool collect) : target(target), capacity(collect ? sizeof pending : 0) {}
  std::streambuf *original() const { return target; }
  bool collects() const { return capacity != 0; }

  // Writes through the gate; answers how many bytes were taken.
  std::streamsize append(const char *text, std::streamsize count) {
    enter();
    if (count > static_cast<std::streamsize>(capacity - used))
      return appendAfterMovingOut(text, count);
    std::memcpy(pending + used, text, static_cast<size_t>(count));
    used += static_cast<size_t>(count);
    noteHeld();
    leave();
    return count;
  }

  // Writes out what has been held too long while the writer is silent. Runs
  // on the signal thread; skipped while the main thread holds the gate.
  void flushIfHeldTooLong() {
    const long long since = heldSince.load(std::memory_order_relaxed);
    const bool held = since != 0 && coarseMilliseconds() - since >= maxHoldMilliseconds / 2;
    // What the built-in QBF solver prints through C stdio, seen on two checks.
    const bool stdioHeld = __fpending(stdout) > 0;
    const bool stdioHeldLong = stdioHeld && stdioHeldBefore;
    stdioHeldBefore = stdioHeld && !stdioHeldLong;
    if (!held && !stdioHeldLong)
      return;
    if (pthread_mutex_trylock(&outputGate) != 0)
      return;
    shutOutput();
    flushHeld();
    shut.store(false, std::memory_order_release);
    pthread_mutex_unlock(&outputGate);
  }

  // Moves the collected bytes to the original buffer. Call inside a write
  // or with the gate shut.
  bool moveOut() {
    if (used == 0)
      return true;
    const std::streamsize count = static_cast<std::streamsize>(used);
    used = 0;
    return forward(pending, count) == count;
  }

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    return xsputn(&character, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char *text, std::streamsize count) override { return append(text, count); }
  int sync() override {
    enter();
    const int result = flushHeld() ? 0 : -1;
    leave();
    return result;
  }

private:
  static void enter() {
    for (;;) {
      writing.store(true, std::memory_order_relaxed);
      writerFence();
      if (!shut.load(std::memory_order_relaxed))
        return;
      // The signal path holds outputGate until the process ends.
      writing.store(false, std::memory_order_release);
      pthread_mutex_lock(&outputGate);
      pthread_mutex_unlock(&outputGate);
    }
  }
  static void leave() { writing.store(false, std::memory_order_release); }

  // Inside a write, after bytes were collected: stamps the first of them, or
  // writes all out when the first is old enough. The clock is read every
  // few writes only; a writer that falls silent meanwhile is the signal
  // thread's to flush.
  void noteHeld() {
    const long long since = heldSince.load(std::memory_order_relaxed);
    if (since == 0) {
      heldSince.store(coarseMilliseconds(), std::memory_order_relaxed);
      writesSinceClock = 0;
      return;
    }
    if (++writesSinceClock < writesPerClockCheck)
      return;
    writesSinceClock = 0;
    if (coarseMilliseconds() - since >= maxHoldMilliseconds)
      flushHeld();
  }

  // Moves the collected bytes out and flushes the original buffer. Call
  // inside a write or with the gate shut.
  bool flushHeld() {
    if (!moveOut())
      return false;
    const int saved = errno;
    errno = 0;
    const int result = target->pubsync();
    if (result != 0)
      noteOutputFailure(errno);
    errno = saved;
    heldSince.store(0, std::memory_order_relaxed);
    return result == 0;
  }

  // The rest of append when `text` does not fit: kept out of line, so that
  // the common case stays a copy.
  __attribute__((noinline)) std::streamsize appendAfterMovingOut(const char *text, std::streamsize count) {
    std::streamsize result = count;
    if (!moveOut()) {
      result = 0;
    } else if (count < static_cast<std::streamsize>(capacity)) {
      std::memcpy(pending, text, static_cast<size_t>(count));
      used = static_cast<size_t>(count);
    } else {
      result = forward(text, count);
    }
    // The original buffer may keep a tail of what was moved out.
    if (capacity != 0 && result > 0)
      noteHeld();
    leave();
    return result;
  }

  std::streamsize forward(const char *text, std::streamsize count) {
    const int saved = errno;
    errno = 0;
    const std::streamsize result = target->sputn(text, count);
    if (result < count)
      noteOutputFailure(errno);
    errno = saved;
    return result;
  }

  std::streambuf *target;
  const size_t capacity; // 0: no collecting
  size_t used = 0;       // bytes collected in `pending`
  // Coarse clock milliseconds when the oldest byte not yet flushed came in;
  // 0: none. Read by the signal thread.
  std::atomic<long long> heldSince{0};
  // Signal thread only: C stdio held bytes at its last check.
  bool stdioHeldBefore = false;
  static const unsigned writesPerClockCheck = 64;
  unsigned writesSinceClock = 0;
  // A megabyte: each write to a file costs the kernel far less per byte
  // than at 64 KB, and large outputs are mostly writes.
  char pending[1 << 20];
};

GatedStreamBuffer *gatedOutput = nullptr;

// What poll() reports on standard output once its reader is gone and a write
// would fail with EPIPE: POLLERR on a pipe, POLLHUP on a socket; 0 for other
// files, which are not looked at.
short readerGoneEvents = 0;

bool outputReaderGone() {
  if (readerGoneEvents == 0)
    return false;
  pollfd output{STDOUT_FILENO, 0, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & readerGoneEvents) != 0;
}

// A phase that prints nothing for long would see a closed output pipe only
// at its next write: the signal thread ends the run as that write would, at
// once. Skipped while the main thread holds the gate (its run is over).
void endIfReaderGone() {
  if (!outputReaderGone() || pthread_mutex_trylock(&outputGate) != 0)
    return;
  shutOutput();
  if (outputReaderGone())
    noteOutputFailure(EPIPE);
  shut.store(false, std::memory_order_release);
  pthread_mutex_unlock(&outputGate);
}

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
  for (;;) {
    const timespec tick{0, maxHoldMilliseconds / 2 * 1000000};
    const int signo = sigtimedwait(&signals, nullptr, &tick);
    if (signo > 0)
      handleSignal(signo);
    if (errno != EAGAIN)
      continue;
    if (gatedOutput && gatedOutput->collects())
      gatedOutput->flushIfHeldTooLong();
    endIfReaderGone();
  }
}

} // namespace

void installSignalHandlers() {
  // A closed output pipe shows as a failed write (see noteOutputFailure);
  // dying by SIGPIPE would skip ending child groups and removing folders.
  std::signal(SIGPIPE, SIG_IGN);
  struct stat output;
  if (fstat(STDOUT_FILENO, &output) == 0)
    readerGoneEvents = S_ISFIFO(output.st_mode) ? POLLERR : S_ISSOCK(output.st_mode) ? POLLHUP : 0;
  const sigset_t signals = handledSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!gatedOutput) {
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    processBarrier = commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
                     syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    // Deliberately never freed: std::cout may be written until the very end.
    gatedOutput = new GatedStreamBuffer(std::cout.rdbuf(), /*collect=*/!standardOutputIsTerminal());
    std::cout.rdbuf(gatedOutput);
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, waitForSignal, nullptr) == 0)
    pthread_detach(thread);
}

std::streamsize appendToOutputGate(std::string_view text) {
  GatedStreamBuffer *gate = gatedOutput;
  if (gate == nullptr || !gate->collects() || std::cout.rdbuf() != gate)
    return -1;
  return gate->append(text.data(), static_cast<std::streamsize>(text.size()));
}

void handleSignal(int signo) {
  pthread_mutex_lock(&outputGate);
  shutOutput();
  if (gatedOutput)
    gatedOutput->moveOut();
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

void closeSignalHandling() { pthread_mutex_lock(&outputGate); }
