#include "support/SignalHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child writes whole lines to standard output without pause; SIGINT must
// end it with exit code 2 after a whole line, followed by the report (no
// table: the options were never parsed, so statistics are off).
TEST(SignalHandlerTest, InterruptStopsTheWriterBetweenWrites) {
  char path[] = "/tmp/vorn-signal-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string line = "0123456789abcdef0123456789abcdef\n";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    installSignalHandlers();
    for (;;)
      std::cout << line;
  }
  close(fd);
  struct stat status {};
  for (int i = 0; i < 10000 && (stat(path, &status) != 0 || status.st_size < 1000000); ++i)
    usleep(1000);
  kill(pid, SIGINT);
  int exitStatus = 0;
  ASSERT_EQ(waitpid(pid, &exitStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(exitStatus));
  EXPECT_EQ(WEXITSTATUS(exitStatus), 2);

  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  unlink(path);
  const std::string output = text.str();
  const std::string report = "\nInterrupted...\n";
  ASSERT_GT(output.size(), report.size());
  ASSERT_EQ(output.substr(output.size() - report.size()), report);
  const std::string before = output.substr(0, output.size() - report.size());
  ASSERT_EQ(before.size() % line.size(), 0u);
  for (size_t at = 0; at < before.size(); at += line.size())
    ASSERT_EQ(before.compare(at, line.size(), line), 0) << "at " << at;
}

} // namespace
