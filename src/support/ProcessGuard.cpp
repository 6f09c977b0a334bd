// The guard process. It talks with the checker over a SOCK_SEQPACKET socket
// pair: every command is one message (so a forked child's announcement and
// the checker's own commands never mix), a send to a guard that is gone
// fails without SIGPIPE, and the guard's receive answers 0 once every copy
// of the checker's end is closed. The checker's end is close-on-exec, so the
// programs it starts never hold it.
//
// The guard may be a fork of a process with other threads, so it uses
// system calls only: no allocation, no locks, no stdio.

#include "support/ProcessGuard.h"

#include "support/TerminationSignalBlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

enum CommandKind : int { GuardGroup = 1, ReleaseGroup = 2, MakeDirectory = 3, ReleaseDirectory = 4 };

struct CommandHeader {
  int kind;
  pid_t group;
};

const size_t maxCommandBytes = sizeof(CommandHeader) + PATH_MAX;

// The checker's end of the socket (-1: no guard) and the process that
// started that guard: a forked child that starts a guard gets its own.
std::atomic<int> channel{-1};
std::atomic<pid_t> channelOwner{0};
std::mutex startLock;
// One directory request at a time waits for its answer.
std::mutex requestLock;

void sendCommand(int kind, pid_t group, const char *path, size_t pathLength) {
  const int fd = channel.load();
  if (fd < 0)
    return;
  char message[maxCommandBytes];
  const CommandHeader header{kind, group};
  std::memcpy(message, &header, sizeof header);
  if (pathLength > PATH_MAX)
    return;
  if (pathLength != 0)
    std::memcpy(message + sizeof header, path, pathLength);
  ssize_t sent;
  do {
    sent = send(fd, message, sizeof header + pathLength, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
}

// ---- the guard's side ----

const int maxGroups = 64;
const int maxDirectories = 8;
// Nested directories a solver made in a private directory: deeper ones are
// left (each level costs a buffer on the stack).
const int maxDepth = 16;

struct GuardState {
  pid_t groups[maxGroups] = {};
  char directories[maxDirectories][PATH_MAX] = {};
};

void sleepMilliseconds(long milliseconds) {
  timespec pause{0, milliseconds * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool removeTree(int parent, const char *name, int depth);

// Removes the entries of the open directory `fd`; answers whether all went.
bool removeEntries(int fd, int depth) {
  alignas(struct dirent64) char buffer[2048];
  // Entries removed while the directory is read may be skipped: read again
  // until a pass removes nothing.
  for (;;) {
    bool removedAny = false;
    bool left = false;
    if (lseek(fd, 0, SEEK_SET) != 0)
      return false;
    for (;;) {
      const ssize_t got = getdents64(fd, buffer, sizeof buffer);
      if (got <= 0)
        break;
      for (ssize_t at = 0; at < got;) {
        const struct dirent64 *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
        at += entry->d_reclen;
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
          continue;
        if (removeTree(fd, name, depth + 1))
          removedAny = true;
        else
          left = true;
      }
    }
    if (!left)
      return true;
    if (!removedAny)
      return false;
  }
}

// Removes `name` in `parent` with everything in it; symbolic links are
// removed, never followed. Answers whether it is gone.
bool removeTree(int parent, const char *name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
    return true;
  if (errno != EISDIR && errno != EPERM)
    return false;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  if (depth < maxDepth)
    removeEntries(fd, depth);
  close(fd);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

void addGroup(GuardState &state, pid_t group) {
  for (pid_t &slot : state.groups)
    if (slot == 0) {
      slot = group;
      return;
    }
}

void removeGroup(GuardState &state, pid_t group) {
  for (pid_t &slot : state.groups)
    if (slot == group) {
      slot = 0;
      return;
    }
}

bool anyGroupLeft(const GuardState &state) {
  for (const pid_t group : state.groups)
    if (group > 0 && kill(-group, 0) == 0)
      return true;
  return false;
}

// SIGTERM first, as the checker sends on an interrupt; what is left after a
// short grace is killed.
void endGroups(const GuardState &state) {
  bool any = false;
  for (const pid_t group : state.groups)
    if (group > 0 && kill(-group, SIGTERM) == 0)
      any = true;
  if (!any)
    return;
  for (int wait = 0; wait < 25 && anyGroupLeft(state); ++wait)
    sleepMilliseconds(10);
  for (const pid_t group : state.groups)
    if (group > 0)
      kill(-group, SIGKILL);
}

int makeDirectory(GuardState &state, const char *path) {
  char *free = nullptr;
  for (char *slot : state.directories)
    if (slot[0] == '\0') {
      free = slot;
      break;
    }
  if (free == nullptr)
    return EMFILE;
  if (mkdir(path, 0700) != 0)
    return errno;
  std::strcpy(free, path);
  return 0;
}

void releaseDirectory(GuardState &state, const char *path) {
  for (char *slot : state.directories)
    if (std::strcmp(slot, path) == 0) {
      slot[0] = '\0';
      return;
    }
}

// Keeps standard input, output and error on /dev/null and no other
// descriptor but the socket: a pipe the guard held open would keep its
// reader waiting after the checker is gone.
int detachDescriptors(int guardEnd) {
  int kept = fcntl(guardEnd, F_DUPFD_CLOEXEC, 3);
  if (kept < 0)
    kept = guardEnd;
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0)
    for (int fd = 0; fd < 3; ++fd)
      if (fd != kept)
        dup2(null, fd);
  if (kept > 3)
    close_range(3, static_cast<unsigned>(kept - 1), 0);
  if (close_range(static_cast<unsigned>(kept + 1), ~0U, 0) != 0) {
    for (int fd = kept + 1; fd < 4096; ++fd)
      close(fd);
  }
  return kept;
}

[[noreturn]] void runGuard(int guardEnd) {
  // Its own group: a signal to the checker's group (a terminal's, a job
  // control's SIGKILL) leaves the guard to clean up after it.
  setpgid(0, 0);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    sigaction(signo, &ignore, nullptr);
  // Forked with the termination signals blocked: ignored now, they may come.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int fd = detachDescriptors(guardEnd);

  GuardState state;
  alignas(CommandHeader) char message[maxCommandBytes + 1];
  for (;;) {
    const ssize_t got = recv(fd, message, maxCommandBytes, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < static_cast<ssize_t>(sizeof(CommandHeader)))
      break; // the checker is gone
    CommandHeader header;
    std::memcpy(&header, message, sizeof header);
    message[got] = '\0';
    const char *path = message + sizeof header;
    switch (header.kind) {
    case GuardGroup:
      addGroup(state, header.group);
      break;
    case ReleaseGroup:
      removeGroup(state, header.group);
      break;
    case MakeDirectory: {
      const int error = makeDirectory(state, path);
      const ssize_t ignored = send(fd, &error, sizeof error, MSG_NOSIGNAL);
      (void)ignored;
      break;
    }
    case ReleaseDirectory:
      releaseDirectory(state, path);
      break;
    default:
      break;
    }
  }
  endGroups(state);
  for (const char *directory : state.directories)
    if (directory[0] != '\0')
      for (int attempt = 0; attempt < 5 && !removeTree(AT_FDCWD, directory, 0); ++attempt)
        sleepMilliseconds(10);
  _exit(0);
}

// ---- the checker's side ----

std::string randomSuffix() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL ^
                               static_cast<unsigned long long>(getpid()) << 32;
    for (unsigned char &byte : bytes) {
      byte = static_cast<unsigned char>(mixed >> 56);
      mixed *= 0x9E3779B97F4A7C15ULL;
      mixed += 0x7F4A7C15;
    }
  }
  std::string suffix;
  for (const unsigned char byte : bytes)
    suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

std::string makeLocalDirectory(const std::string &prefix) {
  std::vector<char> pattern(prefix.begin(), prefix.end());
  for (int i = 0; i < 6; ++i)
    pattern.push_back('X');
  pattern.push_back('\0');
  if (mkdtemp(pattern.data()) == nullptr)
    return "";
  return pattern.data();
}

// Asks the guard to create `path`: answers 0 or the errno value, or -1 when
// no guard answers.
int requestDirectory(const std::string &path) {
  const int fd = channel.load();
  if (fd < 0 || channelOwner.load() != getpid())
    return -1;
  sendCommand(MakeDirectory, 0, path.c_str(), path.size());
  int error = 0;
  ssize_t got;
  do {
    got = recv(fd, &error, sizeof error, 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof error) ? error : -1;
}

std::string absolutePath(const std::string &path) {
  if (!path.empty() && path[0] == '/')
    return path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr)
    return "";
  return std::string(directory) + "/" + path;
}

} // namespace

bool startProcessGuard() {
  std::lock_guard<std::mutex> lock(startLock);
  const pid_t self = getpid();
  if (channelOwner.load() == self)
    return channel.load() >= 0;
  // Inherited from the process this one was forked from: that guard is not
  // ours, and holding its socket would keep it from noticing its owner's end.
  const int inherited = channel.exchange(-1);
  if (inherited >= 0)
    close(inherited);
  channelOwner.store(self);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return false;
  // The checker's handlers must not run in the guard before it ignores the
  // signals, nor tidy up after a run that goes on.
  TerminationSignalBlock block;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    runGuard(ends[1]);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return false;
  }
  // Also set here, so that the guard is out of this group from the start.
  setpgid(pid, pid);
  // Started with standard output closed, the socket could have taken its
  // number, and the run's output would go to the guard.
  int end = ends[0];
  if (end <= STDERR_FILENO) {
    end = fcntl(ends[0], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(ends[0]);
    if (end < 0)
      return false;
  }
  channel.store(end);
  return true;
}

void guardProcessGroup(pid_t group) { sendCommand(GuardGroup, group, nullptr, 0); }

void releaseProcessGroup(pid_t group) { sendCommand(ReleaseGroup, group, nullptr, 0); }

std::string makeGuardedDirectory(const std::string &prefix) {
  startProcessGuard();
  std::lock_guard<std::mutex> lock(requestLock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = prefix + randomSuffix();
    // The guard may live in another working directory than ours by now.
    const std::string absolute = absolutePath(path);
    if (absolute.empty() || absolute.size() >= PATH_MAX)
      return makeLocalDirectory(prefix);
    const int error = requestDirectory(absolute);
    if (error < 0)
      return makeLocalDirectory(prefix);
    if (error == 0)
      return path;
    if (error != EEXIST) {
      errno = error;
      return "";
    }
  }
  errno = EEXIST;
  return "";
}

void releaseGuardedDirectory(const std::string &path) {
  if (channelOwner.load() != getpid())
    return;
  const std::string absolute = absolutePath(path);
  if (!absolute.empty())
    sendCommand(ReleaseDirectory, 0, absolute.c_str(), absolute.size());
}
