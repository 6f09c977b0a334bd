#include "support/SignalHandler.h"

#include "support/StandardOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Writer = void (*)(const std::string &);

// Progress lines reach the gate through the stream or directly.
const std::vector<std::pair<const char *, Writer>> writers = {
    {"stream", [](const std::string &line) { std::cout << line; }},
    {"progress", [](const std::string &line) { writeProgress(std::cout, line); }},
};

std::string readAndRemove(const char *path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

// A child writes whole lines to standard output without pause; SIGINT must
// end it with exit code 2 after a whole line, followed by the report (no
// table: the options were never parsed, so statistics are off).
TEST(SignalHandlerTest, InterruptStopsTheWriterBetweenWrites) {
  for (const auto &[name, write] : writers) {
    SCOPED_TRACE(name);
    char path[] = "/tmp/vorn-signal-test-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string line = "0123456789abcdef0123456789abcdef\n";
    std::fflush(stdout); // nothing of ours left for the child to write
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fd, STDOUT_FILENO);
      installSignalHandlers();
      for (;;)
        write(line);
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

    const std::string output = readAndRemove(path);
    const std::string report = "\nInterrupted...\n";
    ASSERT_GT(output.size(), report.size());
    ASSERT_EQ(output.substr(output.size() - report.size()), report);
    const std::string before = output.substr(0, output.size() - report.size());
    ASSERT_EQ(before.size() % line.size(), 0u);
    for (size_t at = 0; at < before.size(); at += line.size())
      ASSERT_EQ(before.compare(at, line.size(), line), 0) << "at " << at;
  }
}

// Lines written by both writers, of every length up to beyond the gate's
// buffer, arrive whole and in order when the run finishes; a message on
// standard error (the same file) lands exactly between the lines around it,
// however much output is still on its way.
TEST(SignalHandlerTest, WritersKeepOrderUpToTheFinish) {
  char path[] = "/tmp/vorn-order-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<std::string> lines;
  for (size_t length = 0; length < 3000; length += 7)
    lines.push_back(std::to_string(length) + std::string(length, 'x') + "\n");
  lines.push_back(std::string((1 << 20) + 1000, 'y') + "\n");
  const std::string message = "warning: between the lines\n";
  std::string expected;
  size_t count = 0;
  for (int round = 0; round < 40; ++round)
    for (const std::string &line : lines) {
      expected += line;
      if (++count % 997 == 0)
        expected += message;
    }
  std::fflush(stdout); // nothing of ours left for the child to write
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    bufferStandardOutput();
    installSignalHandlers();
    count = 0;
    for (int round = 0; round < 40; ++round)
      for (const std::string &line : lines) {
        writers[count++ % writers.size()].second(line);
        if (count % 997 == 0)
          std::cerr << message;
      }
    _exit(finishStandardOutput() ? 0 : 1);
  }
  close(fd);
  int exitStatus = 0;
  ASSERT_EQ(waitpid(pid, &exitStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(exitStatus));
  EXPECT_EQ(WEXITSTATUS(exitStatus), 0);
  const std::string output = readAndRemove(path);
  ASSERT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected);
}

} // namespace
