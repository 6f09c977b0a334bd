#ifndef VORN_SAT_SEQUENTIAL_FORMULAMARKS_H
#define VORN_SAT_SEQUENTIAL_FORMULAMARKS_H

#include <cstdint>
#include <set>
#include <vector>

namespace Sat {

struct Formula_nodet;
class SatSolver;

namespace Sequential {

// Clears the visited mark (and so the cached CNF literal) of every node
// reachable from `roots`. Encoding only ever meets reachable nodes, so this
// gives the same CNF as clearing the whole factory, at the cost of the formulas
// at hand instead of the factory's size.
void clearVisitedFrom(const std::vector<Formula_nodet *> &roots);

// Adds the cached literal of every fresh input reachable from `roots` whose
// visited mark is set.
void collectNondetLiterals(const std::vector<Formula_nodet *> &roots, std::set<uint32_t> &literals);

// Satisfiability of one formula on `solver` (a fresh CNF); constants are
// answered without the solver. Prints the "Running " line and the answer
// unless `quiet`. The solver keeps the model of a satisfiable call.
bool checkFormula(SatSolver &solver, Formula_nodet *formula, bool quiet);

} // namespace Sequential
} // namespace Sat

#endif
