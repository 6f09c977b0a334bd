#ifndef VORN_BDD_OPTIMIZENONDETEXPRVISITIOR_H
#define VORN_BDD_OPTIMIZENONDETEXPRVISITIOR_H

#include <functional>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "bdd/BddExprEvaluator.h"

namespace Bdd {

// Evaluates internal expressions to BDDs with every nondeterministic choice
// as a fresh BDD variable, and rewrites an assignment x := e whose right-hand
// side holds such choices: into an equivalent deterministic right-hand side,
// or into x := * with a constraint on the new value of x.
//
// There is one BDD kernel per process, so the visitor appends its variables
// to the live manager instead of owning a manager of its own; it must be
// destroyed before that manager. Variables are created on first use and never
// freed; the symbol map and the nondeterministic variables only grow.
class OptimizeNondetExprVisitior : public BddExprEvaluator {
public:
  typedef std::pair<BDD, BDD> VariablePair; // (current value, new value)

  // Orders symbols by unique number, not by address, so that every walk
  // over the map is deterministic.
  struct SymbolLess {
    bool operator()(const IST::Symbol *a, const IST::Symbol *b) const;
  };

  // Works in the live manager; throws std::runtime_error when none exists.
  explicit OptimizeNondetExprVisitior(int value);
  OptimizeNondetExprVisitior(int value, Manager &manager);
  OptimizeNondetExprVisitior(const OptimizeNondetExprVisitior &) = delete;
  OptimizeNondetExprVisitior &operator=(const OptimizeNondetExprVisitior &) = delete;
  ~OptimizeNondetExprVisitior() override;

  using BddExprEvaluator::visit;
  void visit(IST::ExprNondet &expr) override;
  void visit(IST::ExprVar &expr) override;
  void visit(IST::ExprSchoose &expr) override;

  // The symbol's (current, new) variables, created on first use.
  const VariablePair &variableOf(IST::Symbol *symbol);
  // A fresh variable for one nondeterministic choice.
  BDD newNondetVariable();

  // Rewrites x := e under condition c: answers (new right-hand side,
  // constraint on x'). Without any nondeterministic variable: (e, TRUE);
  // when (x' <-> e) AND c is unsatisfiable: (e, FALSE).
  std::pair<IST::ExprPtr, IST::ExprPtr> optimize(IST::Symbol *x, const IST::ExprPtr &e, const IST::ExprPtr &c);

  // Per symbol: its name and current variable, then "'", name and new variable.
  void printVariables(std::ostream &os) const;

  // Cube enumerations of f over the mapped symbols' current variables.
  // split: (condition under which the cubes set x' true, condition under
  // which they set it false); cubes leaving x' free count for neither.
  std::pair<IST::ExprPtr, IST::ExprPtr> split(const BDD &f, IST::Symbol *x);
  // Conjunction of the negations of the cubes of f (a CNF of NOT f).
  IST::ExprPtr blockingForm(const BDD &f, IST::Symbol *x);
  // Disjunction of the cubes of f.
  IST::ExprPtr sumOfCubes(const BDD &f, IST::Symbol *x);

  int value; // kept for the caller, never read
  Manager *bddManager;
  std::map<IST::Symbol *, VariablePair, SymbolLess> variables;
  std::vector<BDD> nondetVariables;

private:
  typedef std::vector<std::pair<IST::Symbol *, bool>> Literals;
  // Calls `visitor` per cube of f with the non-free current variables of the
  // mapped symbols (symbol, value in the cube), in map order, and the cube's
  // entry for x's new-value variable (0, 1 or 2 for free).
  void forEachCube(const BDD &f, IST::Symbol *x,
                   const std::function<void(const Literals &literals, int newValue)> &visitor);
};

} // namespace Bdd

#endif
