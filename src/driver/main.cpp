#include "support/SignalHandler.h"
#include "support/StandardOutput.h"
#include "driver/Vorn.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv) {
  bufferStandardOutput();
  installSignalHandlers();
  int result = 1;
  try {
    Vorn vorn;
    result = vorn.run(argc, argv);
  } catch (const std::exception &error) {
    std::cerr << "error: " << error.what() << endLine;
    result = 1;
  } catch (...) {
    std::cerr << "error: unknown exception" << endLine;
    result = 1;
  }
  closeSignalHandling();
  return result;
}
