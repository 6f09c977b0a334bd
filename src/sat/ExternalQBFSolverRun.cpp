// Running an external QBF solver executable. The solver is started from an
// argument vector (never through a shell), so file names and option values
// are only ever arguments. It runs in its own process group, registered with
// the driver so that a terminating signal reaches it, and it ends with
// everything it started when the checker dies, also by SIGKILL (the process
// guard ends its group and removes the private directory). Nothing of an earlier
// call can be mistaken for an answer: the output file is removed before the
// call, and a solver that could not run or died by a signal gives no verdict.

#include "sat/ExternalQBFSolverRun.h"

#include "support/ChildProcesses.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/ProcessGuard.h"
#include "sat/QBFSolverException.h"
#include "sat/QCnf.h"

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Sat {

namespace {

// The process's private directory for exchange files. Removed at exit, but
// only by the process that made it (a forked child may run exit handlers).
class PrivateDirectory {
public:
  PrivateDirectory() = default;
  PrivateDirectory(const PrivateDirectory &) = delete;
  PrivateDirectory &operator=(const PrivateDirectory &) = delete;
  ~PrivateDirectory() { remove(); }

  // Also called before the process ends by a signal, when no destructor runs.
  void remove() {
    if (!path.empty() && owner == getpid()) {
      // The main thread may still add a file while a signal's cleanup runs.
      for (int attempt = 0; attempt < 5; ++attempt) {
        boost::system::error_code error;
        boost::filesystem::remove_all(path, error);
        if (!error) {
          releaseGuardedDirectory(path);
          break;
        }
      }
    }
    path.clear();
  }

  // Empty when the directory cannot be created; errno then tells why.
  const std::string &get() {
    if (path.empty()) {
      const char *base = std::getenv("TMPDIR");
      const std::string prefix = std::string(base && *base ? base : "/tmp") + "/vorn-";
      withExitCleanupsHeld([&] {
        path = makeGuardedDirectory(prefix);
        if (!path.empty()) {
          owner = getpid();
          registerExitCleanup(removeOnSignal);
        }
      });
    }
    return path;
  }

  unsigned nextNumber() { return ++filesMade; }

private:
  static void removeOnSignal();

public:
private:
  std::string path;
  pid_t owner = 0;
  unsigned filesMade = 0;
};

PrivateDirectory &privateDirectory() {
  static PrivateDirectory directory;
  return directory;
}

void PrivateDirectory::removeOnSignal() { privateDirectory().remove(); }

[[noreturn]] void fail(const ExternalSolverCommand &command, const std::string &reason) {
  throw QBFSolverException(command.solverName + " failed: " + reason);
}

void writeQdimacs(const ExternalSolverCommand &command, const std::string &fileName, const QCnf &qcnf) {
  // Formatted in memory first: the QDIMACS writer flushes every line.
  std::ostringstream text;
  qcnf.print(text);
  std::ofstream out(fileName, std::ios::out | std::ios::trunc);
  out << text.str();
  out.close();
  if (!out)
    fail(command, "couldn't write " + fileName);
}

// Starts the solver and waits for it; returns the wait status.
int runChild(const ExternalSolverCommand &command, const ExchangeFiles &files) {
  const int outputFd = open(files.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (outputFd < 0)
    fail(command, "couldn't write " + files.outputFile + ": " + std::strerror(errno));
  int spawnError = 0;
  const pid_t pid = startChildProcess({command.executable, files.qdimacsFile}, outputFd, spawnError);
  close(outputFd);
  if (pid < 0)
    fail(command, "couldn't run " + command.executable + ": " + std::strerror(spawnError));
  const int status = waitForChildProcess(pid);
  if (status < 0)
    fail(command, std::string("couldn't wait for the solver: ") + std::strerror(errno));
  return status;
}

// Removes the files of one call when they are private: no one else knows
// their names, and a long run would otherwise fill the directory.
class PrivateFilesRemoval {
public:
  explicit PrivateFilesRemoval(const ExchangeFiles &files) : files(files) {}
  PrivateFilesRemoval(const PrivateFilesRemoval &) = delete;
  PrivateFilesRemoval &operator=(const PrivateFilesRemoval &) = delete;
  ~PrivateFilesRemoval() {
    if (files.isPrivate) {
      std::remove(files.qdimacsFile.c_str());
      std::remove(files.outputFile.c_str());
    }
  }

private:
  const ExchangeFiles &files;
};

bool isTerminationSignal(int signalNumber) {
  return signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
}

// Sends the signal to this process, so that it ends the way an interrupt of
// the checker itself does. Returns only when the signal is ignored or nobody
// acts on it.
void forwardTerminationSignal(int signalNumber) {
  struct sigaction action;
  if (sigaction(signalNumber, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
    return;
  sigset_t blocked;
  pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
  privateDirectory().remove();
  kill(getpid(), signalNumber);
  if (!sigismember(&blocked, signalNumber))
    return; // delivered to this thread before kill returned
  // Another thread waits for the signal and ends the process; print nothing
  // meanwhile. Give up after a while in case no thread does.
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec pause = {0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

} // namespace

ExchangeFiles makeExchangeFiles(const std::string &solverName, const std::string &stem) {
  ExchangeFiles files;
  const boost::filesystem::path &tempPath = ModelCheckingOptions::instance().tempPath;
  if (!tempPath.empty()) {
    files.qdimacsFile = (tempPath / (stem + ".qdimacs")).string();
    files.outputFile = (tempPath / (stem + ".out")).string();
    return files;
  }
  PrivateDirectory &directory = privateDirectory();
  const std::string &path = directory.get();
  if (path.empty())
    throw QBFSolverException(solverName + " failed: couldn't create a temporary directory: " + std::strerror(errno));
  const std::string base = path + "/" + stem + std::to_string(directory.nextNumber());
  files.qdimacsFile = base + ".qdimacs";
  files.outputFile = base + ".out";
  files.isPrivate = true;
  return files;
}

bool runExternalQBFSolver(const ExternalSolverCommand &command, const ExchangeFiles &files, const QCnf &qcnf) {
  const PrivateFilesRemoval removal(files);
  // An output file of an earlier call must never be read as this call's answer.
  if (std::remove(files.outputFile.c_str()) != 0 && errno != ENOENT)
    fail(command, "couldn't remove " + files.outputFile + ": " + std::strerror(errno));
  writeQdimacs(command, files.qdimacsFile, qcnf);

  const int status = runChild(command, files);
  if (WIFSIGNALED(status)) {
    const int signalNumber = WTERMSIG(status);
    // Someone is stopping the run: let the driver's handler end it.
    if (isTerminationSignal(signalNumber))
      forwardTerminationSignal(signalNumber);
    fail(command, "killed by signal " + std::to_string(signalNumber));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
    fail(command, "couldn't run " + command.executable);

  std::ifstream output(files.outputFile);
  std::string line;
  while (std::getline(output, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line == command.trueVerdict) {
      ++ProblemStatistics::instance->satQbfInstances;
      return true;
    }
    if (line == command.falseVerdict) {
      ++ProblemStatistics::instance->unsatQbfInstances;
      return false;
    }
  }
  fail(command, "unknown result");
}

} // namespace Sat
