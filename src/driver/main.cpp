#include "support/LargeStack.h"
#include "support/SignalHandler.h"
#include "support/StandardOutput.h"
#include "driver/Vorn.h"

#include <cstdlib>
#include <exception>
#include <iostream>

// Address space reserved for the run's stack: deep expressions in the input
// make deep recursive walks.
static const size_t runStackBytes = size_t(8) << 30;

static int runVorn(int argc, char **argv) {
  try {
    Vorn vorn;
    return vorn.run(argc, argv);
  } catch (const std::exception &error) {
    std::cerr << "error: " << error.what() << endLine;
  } catch (...) {
    std::cerr << "error: unknown exception" << endLine;
  }
  return 1;
}

int main(int argc, char **argv) {
  bufferStandardOutput();
  installSignalHandlers();
  // The tests set VORN_TEST_PROCESS_STACK to run on the process's own stack
  // (its size is `ulimit -s`), checking that no walk depends on the reserve.
  int result = std::getenv("VORN_TEST_PROCESS_STACK")
                   ? runVorn(argc, argv)
                   : runOnLargeStack([argc, argv] { return runVorn(argc, argv); }, runStackBytes);
  if (!finishStandardOutput() && result == 0)
    result = 1;
  closeSignalHandling();
  return result;
}
