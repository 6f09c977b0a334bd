#ifndef VORN_SAT_SATSOLVER_H
#define VORN_SAT_SATSOLVER_H

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace Sat {

class Cnf;

// A SAT solver failure (out of memory inside the library).
class SatSolverException : public std::runtime_error {
public:
  explicit SatSolverException(const std::string &message) : std::runtime_error(message) {}
  ~SatSolverException() override;
};

// Satisfiability of one Cnf. Not incremental: each solve starts afresh.
class SatSolver {
public:
  SatSolver() = default;
  SatSolver(const SatSolver &) = delete;
  SatSolver &operator=(const SatSolver &) = delete;
  virtual ~SatSolver();

  // True when `cnf` is satisfiable.
  virtual bool solve(const Cnf &cnf) = 0;
  // Blocks the current model and looks for a further one.
  virtual bool nextModel();
  // Value of a CNF literal of the solved Cnf in the last model: 0 false,
  // 1 unknown, 2 true. Meaningful only after an answer of true.
  virtual int value(unsigned literal) const = 0;
  virtual std::string name() const = 0;
  virtual std::ostream &printModel(std::ostream &os) const = 0;
};

} // namespace Sat

#endif
