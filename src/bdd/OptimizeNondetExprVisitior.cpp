// BDD evaluation of expressions with nondeterministic choices, and the
// rewriting of nondeterministic assignments it allows.

#include "bdd/OptimizeNondetExprVisitior.h"

#include <memory>
#include <stdexcept>

namespace Bdd {

typedef Internal::InternalSymbolTable IST;

// Hands back the manager the kernel reports as running; the one-argument constructor relies on
// this to throw before the evaluator base is built when no manager exists.
static Manager &liveManager() {
  Manager *manager = Manager::current();
  if (!manager)
    throw std::runtime_error("BDD kernel: no manager is running");
  return *manager;
}

// Builds x, or x' when primed, and negates it when positive is false.
static IST::ExprPtr literal(IST::Symbol *symbol, bool primed, bool positive) {
  IST::ExprPtr variable = std::make_shared<IST::ExprVar>(symbol, primed);
  return positive ? variable : IST::negate(variable);
}

static bool isFalse(const IST::ExprPtr &expr) { return expr->kind == IST::CONST_FALSE; }

// Compares by unique number first; only when numbers tie does the address decide, so distinct
// symbols never compare equal.
bool OptimizeNondetExprVisitior::SymbolLess::operator()(const IST::Symbol *a, const IST::Symbol *b) const {
  if (a->getUniqueNumber() != b->getUniqueNumber())
    return a->getUniqueNumber() < b->getUniqueNumber();
  return a < b; // hand-made symbols may share a number
}

OptimizeNondetExprVisitior::OptimizeNondetExprVisitior(int value) : OptimizeNondetExprVisitior(value, liveManager()) {}

OptimizeNondetExprVisitior::OptimizeNondetExprVisitior(int value, Manager &manager)
    : BddExprEvaluator(manager), value(value), bddManager(&manager) {}

OptimizeNondetExprVisitior::~OptimizeNondetExprVisitior() = default;

// Each occurrence of * gets its own fresh variable, so two choices in one expression are
// independent.
void OptimizeNondetExprVisitior::visit(IST::ExprNondet &) { result = newNondetVariable(); }

void OptimizeNondetExprVisitior::visit(IST::ExprVar &expr) {
  const VariablePair &pair = variableOf(expr.symbol);
  result = expr.primed ? pair.second : pair.first;
}

// schoose[a, b]: true when a holds, false when b holds, else either.
void OptimizeNondetExprVisitior::visit(IST::ExprSchoose &) {
  // Example: a true gives true; a false and b true gives false; both false gives the fresh choice
  // variable.
  result = operandValue(0) | (newNondetVariable() & !operandValue(1));
}

const OptimizeNondetExprVisitior::VariablePair &OptimizeNondetExprVisitior::variableOf(IST::Symbol *symbol) {
  if (!symbol)
    throw std::invalid_argument("variable without symbol");
  auto found = variables.find(symbol);
  if (found != variables.end())
    return found->second;
  // Both copies are appended to the shared manager and kept in the map for every later lookup.
  BDD current = bddManager->newVar();
  BDD next = bddManager->newVar();
  return variables.emplace(symbol, VariablePair(current, next)).first->second;
}

BDD OptimizeNondetExprVisitior::newNondetVariable() {
  nondetVariables.push_back(bddManager->newVar());
  return nondetVariables.back();
}

std::pair<IST::ExprPtr, IST::ExprPtr> OptimizeNondetExprVisitior::optimize(IST::Symbol *x, const IST::ExprPtr &e,
                                                                           const IST::ExprPtr &c) {
  if (!x || !e || !c)
    throw std::invalid_argument("optimize needs a variable, a right-hand side and a condition");
  // The kernel never reorders variables, so the order needs no guarding.
  BDD next = variableOf(x).second;
  BDD value = evaluate(*e);
  // No choice variable was created while evaluating e, so e is already deterministic.
  if (nondetVariables.empty())
    return {e, IST::constTrue()};

  // f holds the states and new values of x allowed by e under condition c.
  BDD f = next.xnor(value);
  f &= evaluate(*c);
  if (f.isZero())
    return {e, IST::constFalse()};

  std::vector<unsigned> nondetIndices;
  for (const BDD &variable : nondetVariables)
    nondetIndices.push_back(variable.topVar());
  // Quantifying the choices away leaves, per state, every value of x' that some choice can
  // produce.
  f = f.exist(bddManager->cube(nondetIndices));

  std::pair<IST::ExprPtr, IST::ExprPtr> sides = split(f, x);
  BDD canBeTrue = (f & next).exist(next);
  BDD canBeFalse = (f & !next).exist(next);
  // Equality means every state allows exactly one value of x', so the condition for x' true serves
  // as a deterministic right-hand side; a state that allows neither value breaks it.
  if (canBeTrue == !canBeFalse)
    return {sides.first, IST::constTrue()};

  // Otherwise x becomes * with a constraint: x' is forced true where sides.first holds and false
  // where sides.second holds, and a side that is literally FALSE adds no implication.
  IST::ExprList constraint;
  if (!isFalse(sides.first))
    constraint.push_back(IST::makeImplies(sides.first, literal(x, true, true)));
  if (!isFalse(sides.second))
    constraint.push_back(IST::makeImplies(sides.second, literal(x, true, false)));
  return {std::make_shared<IST::ExprNondet>(), IST::makeAnd(constraint)};
}

void OptimizeNondetExprVisitior::printVariables(std::ostream &os) const {
  for (const auto &entry : variables) {
    const std::string name = entry.first->getName();
    os << name << " " << entry.second.first.topVar() << "\n";
    os << "'" << name << " " << entry.second.second.topVar() << "\n";
  }
}

void OptimizeNondetExprVisitior::forEachCube(const BDD &f, IST::Symbol *x,
                                             const std::function<void(const Literals &, int)> &visitor) {
  // Cube entries are 0, 1, or 2 for a variable the cube leaves free.
  unsigned nextIndex = variableOf(x).second.topVar();
  Literals literals;
  bddManager->forEachCube(f, [&](const Cube &cube) {
    literals.clear();
    for (const auto &entry : variables) {
      // Only the mapped symbols' current variables become literals; choice variables and other
      // new-value variables are skipped.
      std::uint8_t bit = cube[entry.second.first.topVar()];
      if (bit != 2)
        literals.emplace_back(entry.first, bit == 1);
    }
    visitor(literals, cube[nextIndex]);
    return true;
  });
}

std::pair<IST::ExprPtr, IST::ExprPtr> OptimizeNondetExprVisitior::split(const BDD &f, IST::Symbol *x) {
  IST::ExprList setsTrue, setsFalse;
  forEachCube(f, x, [&](const Literals &literals, int newValue) {
    // A cube that leaves x' free adds to neither condition.
    if (newValue == 2)
      return;
    IST::ExprList conjunction;
    for (const auto &lit : literals)
      conjunction.push_back(literal(lit.first, false, lit.second));
    (newValue == 1 ? setsTrue : setsFalse).push_back(IST::makeAnd(conjunction));
  });
  return {IST::makeOr(setsTrue), IST::makeOr(setsFalse)};
}

IST::ExprPtr OptimizeNondetExprVisitior::blockingForm(const BDD &f, IST::Symbol *x) {
  IST::ExprList clauses;
  forEachCube(f, x, [&](const Literals &literals, int newValue) {
    IST::ExprList clause;
    for (const auto &lit : literals)
      clause.push_back(literal(lit.first, false, !lit.second));
    if (newValue != 2)
      clause.push_back(literal(x, true, newValue == 0));
    clauses.push_back(IST::makeOr(clause));
  });
  return IST::makeAnd(clauses);
}

IST::ExprPtr OptimizeNondetExprVisitior::sumOfCubes(const BDD &f, IST::Symbol *x) {
  IST::ExprList cubes;
  forEachCube(f, x, [&](const Literals &literals, int newValue) {
    IST::ExprList conjunction;
    for (const auto &lit : literals)
      conjunction.push_back(literal(lit.first, false, lit.second));
    if (newValue != 2)
      conjunction.push_back(literal(x, true, newValue == 1));
    cubes.push_back(IST::makeAnd(conjunction));
  });
  return IST::makeOr(cubes);
}

} // namespace Bdd
