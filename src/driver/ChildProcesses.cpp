#include "driver/ChildProcesses.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string failure = arguments[0] + ": cannot be started\n";

  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    prepareChildProcess();
    if (!outputFile.empty()) {
      const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO)
          close(fd);
      }
    }
    execvp(argv[0], argv.data());
    const ssize_t written = write(STDERR_FILENO, failure.data(), failure.size());
    (void)written;
    _exit(127);
  }
  // Set the group from this side too, so that it exists before registration.
  setpgid(pid, pid);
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
