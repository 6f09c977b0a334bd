#ifndef VORN_SAT_SKIZZOORQELIMSOLVER_H
#define VORN_SAT_SKIZZOORQELIMSOLVER_H

#include "sat/QBFSolver.h"

#include <string>

namespace Sat {

// Sends instances with more than 80 variables and more than 170 clauses to a
// new SkizzoSolver, all others to the built-in solver.
class SkizzoOrQelimSolver : public QBFSolver {
public:
  SkizzoOrQelimSolver() = default;
  ~SkizzoOrQelimSolver() override;

  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;

  static bool isLargeInstance(const QCnf &qcnf);
};

} // namespace Sat

#endif
