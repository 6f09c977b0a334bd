/*
 * Exercises the child-process helpers and the DOT-to-PDF conversion. Fixture tests get a temporary
 * directory from mkdtemp that rm -rf removes afterwards. The tests cover runExternalProgram's exit
 * status, output capture, argument passing and start errors; a registry that sends SIGTERM only to
 * registered process groups; children ending when their parent ends; and an exit-cleanup lock that
 * closes the gap between making a resource and registering its cleanup.
 */
#include "support/ChildProcesses.h"
#include "support/DottyConversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ChildProcessesTest : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorn-driver-test-XXXXXX";
    // mkdtemp fills the XXXXXX suffix in place, so pattern holds the new directory's path
    // afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override { runExternalProgram({"rm", "-rf", directory}); }
  std::string directory;
};

TEST_F(ChildProcessesTest, RunsWithoutAShell) {
  const std::string output = directory + "/out";
  // Standard output and standard error both land in the output file, and the child's exit status
  // is returned.
  EXPECT_EQ(runExternalProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, output), 3);
  EXPECT_EQ(readFile(output), "out\nerr\n");
  // An argument with shell syntax stays one argument.
  EXPECT_EQ(runExternalProgram({"echo", "a; touch " + directory + "/injected"}, output), 0);
  EXPECT_EQ(readFile(output), "a; touch " + directory + "/injected\n");
  // The semicolon reached echo as text, so no file was created.
  EXPECT_NE(access((directory + "/injected").c_str(), F_OK), 0);
  // The child leads a process group of its own and reads nothing.
  EXPECT_EQ(runExternalProgram({"sh", "-c", "test $(ps -o pgid= $$) -eq $$ && cat"}, output), 0);
  testing::internal::CaptureStderr();
  // A program that cannot be started returns -1 and reports the errno text on stderr; an empty
  // argument list also returns -1.
  EXPECT_EQ(runExternalProgram({"no-such-program-anywhere"}, output), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "no-such-program-anywhere: cannot be started: No such file or directory\n");
  EXPECT_EQ(runExternalProgram({}), -1);
}

// Forks a sleep that runs prepareChildProcess with the parent's pid first; setpgid in the parent
// makes the child a group leader before its pid is used as a group id, even if the child has not
// run yet.
pid_t startSleeper() {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prepareChildProcess(parent);
    execlp("sleep", "sleep", "100", static_cast<char *>(nullptr));
    // _exit keeps a failed exec from running the forked test process's atexit handlers or flushing
    // its buffers.
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

TEST_F(ChildProcessesTest, RegistryTerminatesRegisteredGroupsOnly) {
  const pid_t registered = startSleeper();
  const pid_t unregistered = startSleeper();
  const pid_t released = startSleeper();
  ASSERT_GT(registered, 0);
  ASSERT_GT(unregistered, 0);
  ASSERT_GT(released, 0);
  ASSERT_TRUE(registerChildProcessGroup(registered));
  ASSERT_TRUE(registerChildProcessGroup(released));
  unregisterChildProcessGroup(released);
  // Only the still-registered group should get SIGTERM; WNOHANG returning 0 shows the other two
  // still run, after which they are killed and reaped.
  terminateChildProcessGroups();
  int status = 0;
  ASSERT_EQ(waitpid(registered, &status, 0), registered);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  unregisterChildProcessGroup(registered);
  EXPECT_EQ(waitpid(unregistered, &status, WNOHANG), 0) << "an unregistered group keeps running";
  EXPECT_EQ(waitpid(released, &status, WNOHANG), 0);
  kill(unregistered, SIGKILL);
  kill(released, SIGKILL);
  waitpid(unregistered, &status, 0);
  waitpid(released, &status, 0);
}

// Gone or a zombie waiting for a reaper that is not us.
bool hasEnded(pid_t pid) {
  // The state letter in /proc/<pid>/stat sits two characters after the last ')' closing the
  // command name; searching from the end copes with ')' inside the name. Z is a zombie, X is dead,
  // and an unreadable file counts as ended.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() || text[end + 2] == 'Z' || text[end + 2] == 'X';
}

// A checker killed outright sends no signal to its children: the kernel
// ends them instead, whichever way the parent ended.
TEST_F(ChildProcessesTest, ChildEndsWithItsParent) {
  // Runs once with the parent exiting normally and once with it killed by SIGKILL.
  for (const int parentEnd : {0, SIGKILL}) {
    SCOPED_TRACE(parentEnd);
    int pidPipe[2];
    ASSERT_EQ(pipe(pidPipe), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      int error = 0;
      const pid_t child = startChildProcess({"sleep", "100"}, -1, error);
      // The pid goes back through a pipe because the test can only wait for its own children, not
      // this grandchild.
      const ssize_t ignored = write(pidPipe[1], &child, sizeof child);
      (void)ignored;
      if (parentEnd != 0)
        raise(parentEnd);
      _exit(0);
    }
    close(pidPipe[1]);
    pid_t child = -1;
    ASSERT_EQ(read(pidPipe[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(pidPipe[0]);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    bool ended = false;
    // Polls for up to about 10 seconds: 500 tries 20 ms apart.
    for (int attempt = 0; attempt < 500 && !ended; ++attempt) {
      ended = hasEnded(child);
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended) << "child " << child << " outlived its parent";
    if (!ended)
      kill(child, SIGKILL);
  }
}

TEST_F(ChildProcessesTest, DottyToPdf) {
  const std::string graph = "digraph g { a -> b; }\n";
  const std::string pdf = directory + "/graph.pdf";
  const std::string upper = directory + "/graph.PDF";
  std::ofstream(pdf) << graph;
  std::ofstream(upper) << graph;
  // The lower-case .pdf file is replaced by a PDF with a .ps file beside it, while the upper-case
  // name keeps its DOT text.
  convertDottyFileToPdf(pdf);
  convertDottyFileToPdf(upper);
  convertDottyFileToPdf("pdf");
  EXPECT_EQ(readFile(pdf).substr(0, 4), "%PDF");
  EXPECT_EQ(readFile(directory + "/graph.ps").substr(0, 2), "%!");
  EXPECT_EQ(readFile(upper), graph);
}

} // namespace

namespace {
std::atomic<bool> cleanupRan{false};
std::atomic<bool> resourceMade{false};
// Records true only if the cleanup runs after the resource was marked made.
void recordCleanup() { cleanupRan = resourceMade.load(); }
} // namespace

// A signal's cleanups that start while a resource is being made wait until
// its cleanup is registered, and run it; afterwards nothing new can be made.
TEST(ExitCleanupsTest, NoGapBetweenMakingAndRegistering) {
  // runExitCleanups starts on another thread while the held section is between making and
  // registering; exit 0 means it waited for the registration and ran recordCleanup. A later held
  // section that ran would exit 2, and getting past it would exit 3.
  EXPECT_EXIT(
      {
        std::thread signalThread;
        withExitCleanupsHeld([&] {
          signalThread = std::thread([] {
            runExitCleanups();
            _exit(cleanupRan ? 0 : 1);
          });
          // Give the cleanups every chance to run inside the gap.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          resourceMade = true;
          registerExitCleanup(recordCleanup);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        withExitCleanupsHeld([] { _exit(2); });
        _exit(3);
      },
      testing::ExitedWithCode(0), "");
}
