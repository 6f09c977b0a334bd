#ifndef VORN_SAT_FORMULAUTILITIES_H
#define VORN_SAT_FORMULAUTILITIES_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <vector>

#include "sat/Formula.h"

namespace Sat {

class FormulaFactory;

// Nodes ordered by creation serial: sets of nodes walk in the same order from
// run to run.
struct FormulaSerialLess {
  bool operator()(const Formula_nodet *a, const Formula_nodet *b) const { return a->serial < b->serial; }
};
typedef std::set<Formula_nodet *, FormulaSerialLess> FormulaSet;

// "[FormulaFactory]", the two constants and the number of nodes made, one
// line each.
std::ostream &printFactory(std::ostream &os, FormulaFactory &factory);
// The printed form, with each fresh variable shown as its position in the
// factory's node list (newest 0) and program variables left out.
std::ostream &printNumbered(std::ostream &os, const FormulaFactory &factory, const Formula_nodet &formula);

// The image of a VAR, PRIMED_VAR or FRESH node in rebuildFormula.
using LeafImage = std::function<Formula_nodet *(Formula_nodet *leaf)>;
// Rebuilds `formula` through `factory` with every variable, primed variable
// and fresh node replaced by its `leafImage`; constants and other leaves stay.
// Post-order with its own stack (formulas nest as deep as the expressions and
// statement sequences they come from). Operands are taken in order, an
// equivalence's right side first unless `equivalenceLeftFirst`: the order in
// which leaf images (that may make fresh variables) are asked for. `memo`
// holds the image of every node done, but of primed variables only when
// `memoisePrimed`.
Formula_nodet *rebuildFormula(FormulaFactory &factory, Formula_nodet *formula, FormulaMap &memo,
                              const LeafImage &leafImage, bool memoisePrimed = true, bool equivalenceLeftFirst = false);

// Shannon expansion over each variable of `variables`, in set order:
// f := f[v/F] | f[v/T].
Formula_nodet *existsQuantify(FormulaFactory &factory, Formula_nodet *formula, const FormulaSet &variables);

// The fresh variables of a formula: as a set, or as a list in depth-first
// order of first occurrence.
void collectFreshVariables(const Formula_nodet *formula, FormulaSet &variables);
void collectFreshVariables(const Formula_nodet *formula, std::vector<Formula_nodet *> &variables);
// The indices of the current- and next-state program variables.
void collectVariableIndices(const Formula_nodet *formula, std::set<uint32_t> &indices);
// The CNF literals of the formula's fresh variables that are encoded (visited).
void collectEncodedFreshLiterals(const Formula_nodet *formula, std::set<uint32_t> &literals);

// Equal but for a one-to-one renaming of fresh variables.
bool equalUpToRenaming(const Formula_nodet *a, const Formula_nodet *b);
// Every variable of the formula is a fresh variable outside `excluded`
// (constants allowed).
bool isFreshOnly(const Formula_nodet *formula, const FormulaSet &excluded);

// Tarjan's algorithm over the operator nodes of a formula (edges from an
// operator to its operator operands). Components come in completion order;
// as formulas are acyclic each holds one node.
std::vector<FormulaSet> stronglyConnectedComponents(Formula_nodet *formula);

} // namespace Sat

#endif
