/*
 * Appends one CSV row per call, opening the file in append mode each time.
 */
#include "sat/QBFTimingRow.h"
#include "support/StandardOutput.h"

#include "sat/QCnf.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace Sat {

void appendQBFTimingRow(const std::string &fileName, const std::string &elapsed, const QCnf &qcnf) {
  // Cleared so that a stale errno from earlier calls is not reported as this failure.
  errno = 0;
  std::ofstream out(fileName, std::ios::out | std::ios::app);
  if (out)
    out << elapsed << "," << qcnf.getNumVars() << "," << qcnf.numClauses() << "\n";
  // Tested again after writing, so a failed write is reported as well as a failed open.
  if (!out) {
    const int error = errno;
    std::cerr << "warning: couldn't write file <" << fileName << ">"
              << (error ? std::string(": ") + std::strerror(error) : std::string()) << endLine;
  }
}

} // namespace Sat
