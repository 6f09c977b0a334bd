#include "support/ChildProcesses.h"
#include "support/StandardOutput.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

extern char **environ;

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

void prepareChildProcess() {
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int runExternalProgram(const std::vector<std::string> &arguments, const std::string &outputFile) {
  if (arguments.empty())
    return -1;
  // The child may write to the same output: ours goes first.
  flushStandardOutput();
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In a background process group, reading the terminal would stop it.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  pid_t pid = 0;
  const int spawnError = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) {
    std::cerr << arguments[0] << ": cannot be started: " << std::strerror(spawnError) << endLine;
    return -1;
  }
  const bool registered = registerChildProcessGroup(pid);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (registered)
    unregisterChildProcessGroup(pid);
  if (waited < 0 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

namespace {
std::mutex exitCleanupLock;
std::vector<void (*)()> &exitCleanups() {
  static std::vector<void (*)()> cleanups;
  return cleanups;
}
} // namespace

void registerExitCleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> guard(exitCleanupLock);
  exitCleanups().push_back(cleanup);
}

void runExitCleanups() {
  std::lock_guard<std::mutex> guard(exitCleanupLock);
  for (const auto cleanup : exitCleanups())
    cleanup();
}
