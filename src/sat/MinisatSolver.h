#ifndef VORN_SAT_MINISATSOLVER_H
#define VORN_SAT_MINISATSOLVER_H

#include "sat/SatSolver.h"

#include <cstdint>
#include <memory>

namespace Minisat {
class SimpSolver;
}

namespace Sat {

// MiniSat 2's simplifying solver behind SatSolver. CNF variable v is MiniSat
// variable v - 1; CNF literal l is MiniSat literal l - 2.
class MinisatSolver : public SatSolver {
public:
  enum State_t : int32_t { NONE = 0, SATISFIABLE = 1, UNSATISFIABLE = 2 };

  MinisatSolver();
  ~MinisatSolver() override;

  // Throws SatSolverException when MiniSat runs out of memory.
  bool solve(const Cnf &cnf) override;
  bool nextModel() override;
  int value(unsigned literal) const override;
  std::string name() const override;
  std::ostream &printModel(std::ostream &os) const override;

  int32_t getState() const { return state; }

private:
  bool search();

  std::unique_ptr<Minisat::SimpSolver> solver;
  int32_t state = NONE;
};

} // namespace Sat

#endif
