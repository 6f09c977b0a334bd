#ifndef VORN_SAT_QBFTIMINGROW_H
#define VORN_SAT_QBFTIMINGROW_H

#include <string>

namespace Sat {

class QCnf;

// Appends "elapsed,variables,clauses" to the CSV file `fileName` (created
// when missing). A file that cannot be opened is reported on standard error.
void appendQBFTimingRow(const std::string &fileName, const std::string &elapsed, const QCnf &qcnf);

} // namespace Sat

#endif
