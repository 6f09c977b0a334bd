#include "driver/Vorn.h"
#include "support/StandardOutput.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <boost/program_options/errors.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {
[[maybe_unused]] log4cpp::Category *const logger = Messenger::instance().getLogger("Vorn");
} // namespace

Vorn::~Vorn() = default;

int Vorn::run(int argc, char **argv) {
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  try {
    if (!options.parse(argc, argv))
      return 1;

    FILE *input = std::fopen(options.inputFile.c_str(), "r");
    if (!input) {
      const int error = errno;
      std::cerr << "couldn't open file <" << options.inputFile << ">: " << std::strerror(error) << endLine;
      return 1;
    }

    const int early = checkAndRun(input);
    // The verdict is out: let a reader of a redirected output see it now.
    flushStandardOutput();
    if (early >= 0)
      return early;
  } catch (const boost::program_options::error &error) {
    // Command-line errors: the option library's own message.
    std::cerr << error.what() << endLine;
    return 1;
  } catch (const std::runtime_error &error) {
    std::cerr << "runtime_error: " << error.what() << endLine;
    return 1;
  } catch (const std::exception &error) {
    // Allocation failures, logic errors, library exceptions: end in order.
    std::cerr << "error: " << error.what() << endLine;
    return 1;
  }

  if (options.statistics)
    ProblemStatistics::instance->print(std::cout);
  return 0;
}
