#ifndef VORN_SAT_SKIZZOVSQELIMSOLVER_H
#define VORN_SAT_SKIZZOVSQELIMSOLVER_H

#include "sat/QBFSolver.h"

#include <string>

namespace Sat {

// Benchmark mode: runs sKizzo and the built-in solver on every instance,
// appends their times to "skizzo.times" and "qelim.times" in the working
// directory, warns when they disagree and answers as sKizzo does.
class SkizzoVsQelimSolver : public QBFSolver {
public:
  SkizzoVsQelimSolver() = default;
  ~SkizzoVsQelimSolver() override;

  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;
};

} // namespace Sat

#endif
