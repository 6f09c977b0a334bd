#include "support/ProcessGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

struct Paths {
  char removed[512];
  char released[512];
};

// An owner makes two guarded directories, fills one (a file, a nested
// folder, a link to a folder outside) and removes and releases the other,
// whose name someone else then takes; then it ends, normally or by SIGKILL.
// Its guard removes the first with all in it, leaves the link's target and
// the other directory alone.
TEST(ProcessGuardTest, RemovesTheOwnersDirectoriesOnly) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-guard-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string base = pattern;
  const std::string outside = base + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  std::ofstream(outside + "/keep") << "keep\n";

  for (const int ownerEnd : {0, SIGKILL}) {
    SCOPED_TRACE(ownerEnd);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      close(report[0]);
      Paths paths{};
      const std::string removed = makeGuardedDirectory(base + "/removed-");
      const std::string released = makeGuardedDirectory(base + "/released-");
      if (removed.empty() || released.empty() || removed.size() >= sizeof paths.removed ||
          released.size() >= sizeof paths.released)
        _exit(2);
      mkdir((removed + "/nested").c_str(), 0700);
      std::ofstream(removed + "/nested/file") << "x\n";
      std::ofstream(removed + "/file") << "x\n";
      if (symlink(outside.c_str(), (removed + "/link").c_str()) != 0)
        _exit(3);
      rmdir(released.c_str());
      releaseGuardedDirectory(released);
      mkdir(released.c_str(), 0700);
      released.copy(paths.released, released.size());
      removed.copy(paths.removed, removed.size());
      const ssize_t ignored = write(report[1], &paths, sizeof paths);
      (void)ignored;
      if (ownerEnd != 0)
        raise(ownerEnd);
      _exit(0);
    }
    close(report[1]);
    Paths paths{};
    const ssize_t got = read(report[0], &paths, sizeof paths);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof paths)) << "owner status " << status;
    bool gone = false;
    for (int attempt = 0; attempt < 250 && !gone; ++attempt) {
      gone = !exists(paths.removed);
      if (!gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << paths.removed << " is left";
    EXPECT_TRUE(exists(paths.released)) << "a released name was removed";
    EXPECT_TRUE(exists(outside + "/keep")) << "a link was followed";
    rmdir(paths.released);
  }
  std::filesystem::remove_all(base);
}

} // namespace
