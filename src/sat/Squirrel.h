#ifndef VORN_SAT_SQUIRREL_H
#define VORN_SAT_SQUIRREL_H

#include "sat/QBFSolver.h"
#include "sat/QCnf.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace Sat {

// A QBF solver that expands every universal variable away and hands the
// remaining existential CNF to MiniSat, remembering every answer by the
// expanded clause list. No solver chain offers it.
class Squirrel : public QBFSolver {
public:
  Squirrel() = default;
  ~Squirrel() override;

  bool solve(const QCnf &qcnf, bool quiet) override;
  std::string name() const override;
  // Drops the variables from the first existential prefix entry on and, if
  // some clause keeps all its literals, decides the negation by distribution.
  virtual bool solveReduced(const QCnf &qcnf);

  // Universal expansion in place, innermost universal first, until the prefix
  // is purely existential; then the clauses are sorted and made unique.
  static void expandUniversals(QCnf &qcnf);

private:
  struct ClauseListHash {
    std::size_t operator()(const QCnf &qcnf) const;
  };
  struct SameClauses {
    bool operator()(const QCnf &a, const QCnf &b) const { return a.sameClauses(b); }
  };

  bool solveWithMinisat(const QCnf &qcnf, bool quiet) const;

  std::unordered_map<QCnf, bool, ClauseListHash, SameClauses> cache;
};

} // namespace Sat

#endif
