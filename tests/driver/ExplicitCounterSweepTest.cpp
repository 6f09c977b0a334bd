// The counter engines on generated programs with thread starts, gotos, loops
// and atomic sections. For N = 1..3 threads the split-globals engine and the
// compact engine (algorithm value 9) give the hybrid engine's verdicts on the
// program with every thread start made a skip and every thread end a return
// (on the program itself all three refuse a thread start or end); the
// Karp-Miller engine from N initial threads gives the thread-count
// reference's verdict on the program itself; and a failure with finitely
// many threads is a failure with unboundedly many (--parallel 0).
//
// CI runs a small sample. A sweep: VORN_COUNTER_FINITE_SWEEP=<programs>,
// VORN_COUNTER_FINITE_FIRST=<index> to run it in parts,
// VORN_COUNTER_FINITE_SECONDS=<bound> to run the engines in a child process
// and stop a run after that many seconds (timeouts are listed and counted
// apart), VORN_COUNTER_FINITE_VERBOSE to list every program and every run
// with its time, VORN_COUNTER_FINITE_GLOBAL_LOOPS=<percent> to make that
// share of the while loops loops on a global that the body assigns (and
// the other threads change).
// Disagreements are reported for every program; the sweep goes on.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ExplicitEngineRuns.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"
#include "support/ThreadCountReference.h"

namespace {

unsigned environmentNumber(const char *name, unsigned fallback) {
  const char *value = std::getenv(name);
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

struct BoundedRun {
  enum Status { Answered, TimedOut, Crashed } status = Answered;
  ExplicitRun run;
  double seconds = 0;
};

// One engine run, or the reference (engine "reference").
struct Request {
  std::string engine;
  std::vector<std::string> options;
  std::string text;
  unsigned threads = 0;
  bool initZero = false;
};

// The reference's verdict as a run; a graph too large for it is a refusal.
ExplicitRun referenceRun(const std::string &text, unsigned threads, bool initZero) {
  ExplicitRun run;
  auto program = TestSupport::buildProgram(text);
  try {
    ThreadCountReference reference(*program, initZero);
    run.failed = reference.assertionCanFail(threads);
  } catch (const std::runtime_error &e) {
    run.unsupported = true;
    run.error = e.what();
  }
  return run;
}

ExplicitRun perform(const Request &request) {
  return request.engine == "reference" ? referenceRun(request.text, request.threads, request.initZero)
                                       : runExplicitEngine(request.engine, request.options, request.text);
}

// Length-prefixed strings over pipes.
void putString(std::string &out, const std::string &word) {
  const uint32_t size = static_cast<uint32_t>(word.size());
  out.append(reinterpret_cast<const char *>(&size), sizeof size);
  out += word;
}

bool writeAll(int fd, const std::string &data) {
  for (size_t written = 0; written < data.size();) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n <= 0)
      return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool readExactly(int fd, char *buffer, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = read(fd, buffer + done, size - done);
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool getString(int fd, std::string &word) {
  uint32_t size = 0;
  if (!readExactly(fd, reinterpret_cast<char *>(&size), sizeof size))
    return false;
  word.assign(size, '\0');
  return size == 0 || readExactly(fd, &word[0], size);
}

// A child process that serves runs one after another, so that a sweep pays
// no process start per run; a run over the time bound ends the child, and
// the next run starts a new one.
class Worker {
public:
  explicit Worker(unsigned bound) : bound(bound) { signal(SIGPIPE, SIG_IGN); }
  ~Worker() { stop(); }
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  BoundedRun run(const Request &request) {
    BoundedRun result;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (bound == 0) {
      result.run = perform(request);
      result.seconds = elapsed();
      return result;
    }
    if (child <= 0)
      begin();
    std::string message;
    putString(message, request.engine);
    putString(message, std::to_string(request.threads));
    putString(message, request.initZero ? "1" : "0");
    putString(message, request.text);
    putString(message, std::to_string(request.options.size()));
    for (const std::string &word : request.options)
      putString(message, word);
    std::string answer;
    bool complete = writeAll(toChild, message);
    while (complete) {
      uint32_t size = 0;
      if (answer.size() >= sizeof size) {
        std::memcpy(&size, answer.data(), sizeof size);
        if (answer.size() >= sizeof size + size)
          break;
      }
      const int left = static_cast<int>(1000 * (bound - elapsed()));
      pollfd reader{fromChild, POLLIN, 0};
      const int ready = left > 0 ? poll(&reader, 1, left) : 0;
      if (ready == 0) {
        result.status = BoundedRun::TimedOut;
        break;
      }
      if (ready < 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fromChild, buffer, sizeof buffer);
      if (n <= 0)
        complete = false;
      else
        answer.append(buffer, static_cast<size_t>(n));
    }
    result.seconds = elapsed();
    if (result.status == BoundedRun::TimedOut || !complete || answer.size() < 6) {
      if (result.status != BoundedRun::TimedOut)
        result.status = BoundedRun::Crashed;
      stop();
      return result;
    }
    result.run.failed = answer[4] == '1';
    result.run.unsupported = answer[5] == '1';
    result.run.error = answer.substr(6);
    return result;
  }

private:
  void begin() {
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0)
      throw std::runtime_error("pipe failed");
    std::cout.flush();
    std::fflush(nullptr);
    child = fork();
    if (child < 0)
      throw std::runtime_error("fork failed");
    if (child == 0) {
      close(requests[1]);
      close(answers[0]);
      serve(requests[0], answers[1]);
    }
    close(requests[0]);
    close(answers[1]);
    toChild = requests[1];
    fromChild = answers[0];
  }

  [[noreturn]] static void serve(int in, int out) {
    for (;;) {
      Request request;
      std::string threads, initZero, count;
      if (!getString(in, request.engine) || !getString(in, threads) || !getString(in, initZero) ||
          !getString(in, request.text) || !getString(in, count))
        _exit(0);
      request.threads = static_cast<unsigned>(std::stoul(threads));
      request.initZero = initZero == "1";
      request.options.resize(std::stoul(count));
      for (std::string &word : request.options)
        if (!getString(in, word))
          _exit(0);
      const ExplicitRun run = perform(request);
      std::string answer;
      putString(answer, std::string(run.failed ? "1" : "0") + (run.unsupported ? "1" : "0") + run.error);
      if (!writeAll(out, answer))
        _exit(0);
    }
  }

  void stop() {
    if (child <= 0)
      return;
    close(toChild);
    close(fromChild);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
  }

  unsigned bound;
  pid_t child = -1;
  int toChild = -1, fromChild = -1;
};

std::string describe(const std::string &engine, const std::vector<std::string> &options) {
  std::string line = engine;
  for (const std::string &word : options)
    line += " " + word;
  return line;
}

std::vector<std::string> with(std::vector<std::string> options, std::initializer_list<const char *> more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

struct Tally {
  unsigned programs = 0, withStarts = 0, runs = 0, comparisons = 0, agreements = 0, disagreements = 0;
  unsigned refusals = 0; // agreements in which every engine refused the program
  unsigned timeouts = 0, crashes = 0, referenceTooLarge = 0, unboundedChecks = 0;
  std::vector<std::string> notes; // timeouts and crashes, one line each
};

class Sweep {
public:
  Sweep(unsigned bound, bool verbose) : verbose(verbose), worker(bound) {}

  // One engine run (or the reference, as engine "reference"); answers
  // nullptr when the run timed out or crashed, which is recorded.
  const ExplicitRun *run(unsigned program, const std::string &engine, const std::vector<std::string> &options,
                         const std::string &text, unsigned threads = 0, bool initZero = false) {
    ++tally.runs;
    last = worker.run(Request{engine, options, text, threads, initZero});
    const std::string line = "program " + std::to_string(program) + ": " + describe(engine, options) +
                             (engine == "reference" ? " threads " + std::to_string(threads) : "");
    if (verbose)
      std::cout << line << " -> "
                << (last.status == BoundedRun::TimedOut  ? "timeout"
                    : last.status == BoundedRun::Crashed ? "crash"
                    : last.run.unsupported               ? "refused: " + last.run.error
                    : last.run.failed                    ? "FAILED"
                                                         : "SUCCESSFUL")
                << " (" << last.seconds << " s)\n";
    if (last.status == BoundedRun::Answered)
      return &last.run;
    ++(last.status == BoundedRun::TimedOut ? tally.timeouts : tally.crashes);
    tally.notes.push_back((last.status == BoundedRun::TimedOut ? "timeout: " : "crash: ") + line);
    return nullptr;
  }

  // Counts one comparison of two answered runs.
  bool agree(bool same) {
    ++tally.comparisons;
    ++(same ? tally.agreements : tally.disagreements);
    return same;
  }

  Tally tally;

  const bool verbose;

private:
  Worker worker;
  BoundedRun last;
};

struct Variant {
  std::vector<std::string> options; // without --parallel
  bool initZero = false;
};

// A failure with some finite thread count must be one with unboundedly many.
void checkUnbounded(Sweep &sweep, unsigned p, const std::string &text, const Variant &variant) {
  const ExplicitRun *counter = sweep.run(p, "splitglobalscmc", with(variant.options, {"--parallel", "0"}), text);
  if (!counter)
    return;
  ++sweep.tally.unboundedChecks;
  EXPECT_TRUE(sweep.agree(counter->failed))
      << "a failure with finitely many threads must be a failure with unboundedly many " << counter->error;
}

std::string verdict(const ExplicitRun &run) {
  return run.unsupported ? run.error : run.failed ? "FAILED" : "SUCCESSFUL";
}

// Static threads: the counter engines against the hybrid engine, N = 1..3.
// With a thread start, every engine refuses the program (checked at N = 1;
// a start that the optimiser removes as unreachable is no refusal).
void checkStaticThreads(Sweep &sweep, unsigned p, const std::string &text, const Variant &variant, bool starts) {
  bool finiteFailure = false;
  for (unsigned threads = 1; threads <= (starts ? 1u : 3u); ++threads) {
    const std::string n = std::to_string(threads);
    const std::vector<std::string> options = with(variant.options, {"--parallel", n.c_str()});
    SCOPED_TRACE(describe("", options));
    const ExplicitRun *hybrid = sweep.run(p, "hybdd", options, text);
    const ExplicitRun hybridRun = hybrid ? *hybrid : ExplicitRun();
    finiteFailure = finiteFailure || (hybrid && hybrid->failed);
    for (const char *engine : {"splitglobalscmc", "compact"}) {
      const ExplicitRun *counter = sweep.run(p, engine, options, text);
      if (!counter)
        continue;
      finiteFailure = finiteFailure || counter->failed;
      if (!hybrid)
        continue;
      sweep.tally.refusals += counter->unsupported && hybridRun.unsupported;
      EXPECT_TRUE(sweep.agree(counter->unsupported == hybridRun.unsupported && counter->error == hybridRun.error &&
                              counter->failed == hybridRun.failed))
          << engine << ": " << verdict(*counter) << ", hybdd: " << verdict(hybridRun);
    }
  }
  if (finiteFailure)
    checkUnbounded(sweep, p, text, variant);
}

// Thread starts: the Karp-Miller engine from N = 1..3 initial threads
// against the thread-count reference.
void checkDynamicThreads(Sweep &sweep, unsigned p, const std::string &text, const Variant &variant) {
  bool finiteFailure = false;
  for (unsigned threads = 1; threads <= 3; ++threads) {
    const std::string n = std::to_string(threads);
    const std::vector<std::string> options = with(variant.options, {"--parallel", n.c_str(), "--karp-miller"});
    SCOPED_TRACE(describe("", options));
    const ExplicitRun *counter = sweep.run(p, "splitglobalscmc", options, text);
    const ExplicitRun counterRun = counter ? *counter : ExplicitRun();
    ASSERT_FALSE(counter && counterRun.unsupported) << counterRun.error;
    finiteFailure = finiteFailure || counterRun.failed;
    const ExplicitRun *reference = sweep.run(p, "reference", {}, text, threads, variant.initZero);
    if (!counter || !reference)
      continue;
    if (reference->unsupported) {
      ++sweep.tally.referenceTooLarge;
      continue;
    }
    EXPECT_TRUE(sweep.agree(counterRun.failed == reference->failed))
        << "--karp-miller: " << verdict(counterRun) << ", reference: " << verdict(*reference);
  }
  if (finiteFailure)
    checkUnbounded(sweep, p, text, variant);
}

// The program without thread creation: a thread start becomes skip, a
// thread end a return.
std::string withoutThreadStarts(const std::string &text) {
  return std::regex_replace(std::regex_replace(text, std::regex("start_thread goto L[0-9]+;"), "skip;"),
                            std::regex("end_thread;"), "return;");
}

void checkProgram(Sweep &sweep, unsigned p) {
  std::mt19937 random(9100 + p);
  TestSupport::ProgramShape shape = TestSupport::spawnProgramShape();
  shape.globals = 1 + static_cast<int>(random() % 3);
  shape.mainLocals = static_cast<int>(random() % 3);
  shape.statements = 3 + static_cast<int>(random() % 4);
  shape.globalLoopPercent = static_cast<int>(environmentNumber("VORN_COUNTER_FINITE_GLOBAL_LOOPS", 0));
  const std::string text = TestSupport::generateProgram(60000 + p, shape);
  Variant variant;
  variant.initZero = random() % 2;
  static const char *const reductions[] = {"none", "ample", "per", "ample-per"};
  variant.options = {"--no-stats", "--por", reductions[random() % 4]};
  if (variant.initZero)
    variant.options.push_back("--init-zero");
  if (random() % 3 == 0)
    variant.options.push_back("--no-merging");
  if (random() % 2) {
    variant.options.push_back("--unoptimize");
    variant.options.push_back("--disable-alive");
  }
  ++sweep.tally.programs;
  if (sweep.verbose)
    std::cout << "program " << p << ":\n" << text;
  const std::string plain = withoutThreadStarts(text);
  const bool starts = plain != text;
  if (starts) {
    ++sweep.tally.withStarts;
    SCOPED_TRACE("program " + std::to_string(p) + ", " + describe("options", variant.options) + "\n" + text);
    checkStaticThreads(sweep, p, text, variant, true);
    checkDynamicThreads(sweep, p, text, variant);
  }
  SCOPED_TRACE("program " + std::to_string(p) + (starts ? " without thread starts" : "") + ", " +
               describe("options", variant.options) + "\n" + plain);
  checkStaticThreads(sweep, p, plain, variant, false);
}

} // namespace

TEST(ExplicitCounterSweep, CounterEnginesAgreeOnProgramsWithThreadStarts) {
  const unsigned programs = environmentNumber("VORN_COUNTER_FINITE_SWEEP", 4);
  const unsigned first = environmentNumber("VORN_COUNTER_FINITE_FIRST", 0);
  Sweep sweep(environmentNumber("VORN_COUNTER_FINITE_SECONDS", 0), std::getenv("VORN_COUNTER_FINITE_VERBOSE"));
  for (unsigned p = first; p < first + programs; ++p)
    checkProgram(sweep, p);
  const Tally &t = sweep.tally;
  for (const std::string &note : t.notes)
    std::cout << note << "\n";
  std::cout << "programs " << t.programs << " (with thread starts " << t.withStarts << "), runs " << t.runs
            << ", comparisons " << t.comparisons << ", agreements " << t.agreements << " (both refused " << t.refusals
            << "), disagreements " << t.disagreements << ", timeouts " << t.timeouts << ", crashes " << t.crashes
            << ", reference too large " << t.referenceTooLarge << ", unbounded checks " << t.unboundedChecks << "\n";
  EXPECT_EQ(t.crashes, 0u);
}
