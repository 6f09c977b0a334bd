#include "support/LargeStack.h"
#include "support/SignalHandler.h"
#include "support/StandardOutput.h"
#include "driver/Vorn.h"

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
  int result = runOnLargeStack([argc, argv] { return runVorn(argc, argv); }, runStackBytes);
  if (!finishStandardOutput() && result == 0)
    result = 1;
  closeSignalHandling();
  return result;
}
