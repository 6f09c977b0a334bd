#include "support/ChildProcesses.h"

#include "support/ProcessGuard.h"
#include "support/StandardOutput.h"
#include "support/TerminationSignalBlock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

namespace {

// Lock-free slots, because the signal-handling thread reads them while the
// main thread may be registering; 0 marks a free slot.
const int maxGroups = 64;
std::atomic<pid_t> groups[maxGroups];

} // namespace

bool registerChildProcessGroup(pid_t group) {
  for (std::atomic<pid_t> &slot : groups) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, group))
      return true;
  }
  return false;
}

void unregisterChildProcessGroup(pid_t group) {
  releaseProcessGroup(group);
  for (std::atomic<pid_t> &slot : groups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0))
      return;
  }
}

void terminateChildProcessGroups() {
  for (std::atomic<pid_t> &slot : groups) {
    const pid_t group = slot.load();
    if (group > 0)
      kill(-group, SIGTERM);
  }
}

void prepareChildProcess(pid_t parent) {
  setpgid(0, 0);
  // The solver must not outlive a checker that is killed outright: no signal
  // of ours reaches it then. Asked before exec, kept across it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the request took effect.
  if (getppid() != parent)
    _exit(127);
  // PR_SET_PDEATHSIG reaches this process only, not what it starts: the
  // guard ends the whole group if the checker dies first.
  guardProcessGroup(getpid());
  struct sigaction defaultAction;
  std::memset(&defaultAction, 0, sizeof defaultAction);
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaction(signo, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// The forked child: only async-signal-safe calls until exec. A failure
// reaches the parent as an errno value through errorPipe, which exec closes.
[[noreturn]] void execChild(char *const argv[], int outputFd, pid_t parent, int errorPipe) {
  prepareChildProcess(parent);
  int error = 0;
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0)
    error = errno;
  if (error == 0 && outputFd >= 0 && (dup2(outputFd, STDOUT_FILENO) < 0 || dup2(outputFd, STDERR_FILENO) < 0))
    error = errno;
  if (error == 0) {
    execvp(argv[0], argv);
    error = errno;
  }
  const ssize_t ignored = write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

} // namespace

pid_t startChildProcess(const std::vector<std::string> &arguments, int outputFd, int &error) {
  error = 0;
  if (arguments.empty()) {
    error = EINVAL;
    return -1;
  }
  // Made before forking: the child may not allocate.
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  startProcessGuard();
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  const pid_t parent = getpid();
  pid_t pid;
  {
    TerminationSignalBlock block;
    pid = fork();
    if (pid == 0)
      execChild(argv.data(), outputFd, parent, errorPipe[1]);
    if (pid > 0) {
      // Also set here, so that the group exists before it is signalled.
      setpgid(pid, pid);
      registerChildProcessGroup(pid);
    } else {
      error = errno;
    }
  }
  close(errorPipe[1]);
  if (pid > 0) {
    int childError = 0;
    ssize_t got;
    do {
      got = read(errorPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof childError)) {
      waitForChildProcess(pid);
      error = childError;
      pid = -1;
    }
  }
  close(errorPipe[0]);
  return pid;
}

int waitForChildProcess(pid_t pid) {
  // Waited for without reaping first: while the leader is a zombie, its
  // number names no other group, so what it left running in its group can
  // be ended safely.
  siginfo_t info;
  int ended;
  do {
    std::memset(&info, 0, sizeof info);
    ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (ended < 0 && errno == EINTR);
  if (ended == 0)
    kill(-pid, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  const int waitError = errno;
  unregisterChildProcessGroup(pid);
  if (waited < 0) {
    errno = waitError;
    return -1;
  }
  return status;
}

int runExternalProgram(const std::vector<std::string> &arguments, const std::string &outputFile) {
  if (arguments.empty())
    return -1;
  // The child may write to the same output: ours goes first.
  flushStandardOutput();
  int outputFd = -1;
  int error = 0;
  if (!outputFile.empty()) {
    outputFd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outputFd < 0)
      error = errno;
  }
  pid_t pid = -1;
  if (error == 0)
    pid = startChildProcess(arguments, outputFd, error);
  if (outputFd >= 0)
    close(outputFd);
  if (pid < 0) {
    std::cerr << arguments[0] << ": cannot be started: " << std::strerror(error) << endLine;
    return -1;
  }
  const int status = waitForChildProcess(pid);
  if (status < 0 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

namespace {
// Recursive, so that a cleanup can be registered from inside
// withExitCleanupsHeld.
std::recursive_mutex exitCleanupLock;
std::vector<void (*)()> &exitCleanups() {
  static std::vector<void (*)()> cleanups;
  return cleanups;
}
} // namespace

void registerExitCleanup(void (*cleanup)()) {
  std::lock_guard<std::recursive_mutex> guard(exitCleanupLock);
  exitCleanups().push_back(cleanup);
}

void withExitCleanupsHeld(const std::function<void()> &work) {
  std::lock_guard<std::recursive_mutex> guard(exitCleanupLock);
  work();
}

void runExitCleanups() {
  // Never released: the process ends after this, and the main thread, which
  // runs on meanwhile, must not make anything new that would need a cleanup.
  exitCleanupLock.lock();
  for (const auto cleanup : exitCleanups())
    cleanup();
}
