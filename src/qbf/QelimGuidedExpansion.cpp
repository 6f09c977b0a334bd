// Counterexample-guided expansion, tried once before the first elimination step
// of a formula of the shape exists X forall U exists Y. Full expansion copies the
// inner block once per universal and doubles the formula each time; here only
// the universal assignments that refute a candidate X are expanded, each found
// by SAT calls: candidate X from the expansions so far, a refuting U for it
// from the Y models that failed to refute, a check of X, U over Y. Within its
// budget of SAT calls it decides the formula; otherwise elimination goes on.

#include "qbf/QelimInternal.h"

extern "C" {
#include <picosat/picosat.h>
}

#include <algorithm>
#include <vector>

namespace {

constexpr int satCallBudget = 400;
constexpr int decisionLimit = 20000; // per SAT call; beyond it the check gives up

enum Role { ROLE_OUTER = 0, ROLE_UNIVERSAL = 1, ROLE_INNER = 2 };

struct Formula {
  int variables = 0;                     // dense numbers 1..variables
  std::vector<int> role;                 // by dense number
  std::vector<QelimVariable *> original; // by dense number
  std::vector<std::vector<int>> clauses; // dense signed literals
  std::vector<int> outer, universal;     // dense numbers of X and U
};

// A PicoSAT instance made on first use: most formulas need only some of them.
struct Solver {
  PicoSAT *instance = nullptr;
  int variables = 0; // made known to a new instance
  Solver() = default;
  Solver(const Solver &) = delete;
  Solver &operator=(const Solver &) = delete;
  ~Solver() {
    if (instance)
      picosat_reset(instance);
  }
  PicoSAT *get() {
    if (!instance) {
      instance = picosat_init();
      picosat_adjust(instance, variables);
    }
    return instance;
  }
  void add(const std::vector<int> &clause) {
    PicoSAT *p = get();
    for (int l : clause)
      picosat_add(p, l);
    picosat_add(p, 0);
  }
  bool trueIn(int variable) { return picosat_deref(instance, variable) > 0; }
};

// Dense copy of the live clauses with each variable's block, or false when the
// prefix has another shape.
bool readFormula(QelimHandle *h, int minimumUniversals, Formula *f) {
  std::vector<QelimVariable *> seen;
  for (QelimClause *c = h->allClauses.first; c; c = c->allLink.next) {
    if (c->state != QELIM_CLAUSE_LIVE)
      continue;
    for (int i = 0; i < c->size; i++) {
      QelimVariable *v = c->entries[i].literal->variable;
      if (!v->mark) {
        v->mark = 1;
        seen.push_back(v);
      }
    }
  }
  std::vector<int> universalOrders;
  for (QelimVariable *v : seen) {
    v->mark = 0;
    if (v->scope->quantifier == QELIM_FORALL)
      universalOrders.push_back(v->scope->order);
  }
  if (universalOrders.empty())
    return false;
  auto bounds = std::minmax_element(universalOrders.begin(), universalOrders.end());
  int lowest = *bounds.first, highest = *bounds.second;
  std::vector<int> dense(h->variables.size(), 0);
  f->role.assign(1, 0);
  f->original.assign(1, nullptr);
  for (QelimVariable *v : seen) {
    int order = v->scope->order;
    int role;
    if (v->scope->quantifier == QELIM_FORALL)
      role = ROLE_UNIVERSAL;
    else if (order < lowest)
      role = ROLE_OUTER;
    else if (order > highest)
      role = ROLE_INNER;
    else
      return false; // an existential between universals: more alternations
    dense[v->index] = ++f->variables;
    f->role.push_back(role);
    f->original.push_back(v);
    if (role == ROLE_OUTER)
      f->outer.push_back(f->variables);
    else if (role == ROLE_UNIVERSAL)
      f->universal.push_back(f->variables);
  }
  if (f->outer.empty())
    return false; // one alternation: expansion does not nest and serves well
  if (static_cast<int>(f->universal.size()) < minimumUniversals)
    return false;
  for (QelimClause *c = h->allClauses.first; c; c = c->allLink.next) {
    if (c->state != QELIM_CLAUSE_LIVE)
      continue;
    std::vector<int> clause;
    for (int i = 0; i < c->size; i++) {
      QelimLiteral *l = c->entries[i].literal;
      int d = dense[l->variable->index];
      clause.push_back(l->negative ? -d : d);
    }
    f->clauses.push_back(std::move(clause));
  }
  return true;
}

int variableOf(int literal) { return literal < 0 ? -literal : literal; }

struct Search {
  const Formula &f;
  Solver matrix;     // the clauses over X, U, Y, asked under assumptions
  Solver candidates; // X constrained by every expansion so far
  Solver choice;     // U such that no Y model found for the current X satisfies the clauses
  int nextCopy;
  int nextAuxiliary;
  std::vector<int> fixed;
  int calls = 0;
  std::vector<int> x, u; // current assignments by dense number (+1 true, -1 false, 0 none)

  explicit Search(const Formula &formula)
      : f(formula), nextCopy(formula.variables + 1), nextAuxiliary(formula.variables + 1) {
    choice.variables = f.variables;
    fixed.assign(f.variables + 1, 0);
    for (const auto &c : f.clauses)
      matrix.add(c);
    candidates.variables = f.variables;
    x.assign(f.variables + 1, 0);
    u.assign(f.variables + 1, 0);
  }

  bool spent() const { return calls >= satCallBudget; }

  // PICOSAT_SATISFIABLE, PICOSAT_UNSATISFIABLE, or 0 at the decision limit.
  int decide(Solver &s) {
    calls++;
    int answer = picosat_sat(s.get(), decisionLimit);
    return answer == PICOSAT_SATISFIABLE || answer == PICOSAT_UNSATISFIABLE ? answer : 0;
  }

  static void readModel(Solver &s, const std::vector<int> &variables, std::vector<int> *values) {
    for (int v : variables)
      (*values)[v] = s.trueIn(v) ? 1 : -1;
  }

  int satisfied(const std::vector<int> &clause, const std::vector<int> &values) const {
    for (int l : clause) {
      int v = values[variableOf(l)];
      if (v && (v > 0) == (l > 0))
        return true;
    }
    return false;
  }

  // First guess without a SAT call: each universal falsifies the more frequent
  // of its literals in the clauses that X leaves open.
  void guessRefutation() {
    for (int v : f.universal)
      u[v] = 0;
    for (const auto &c : f.clauses) {
      if (satisfied(c, x))
        continue;
      for (int l : c)
        if (f.role[variableOf(l)] == ROLE_UNIVERSAL)
          u[variableOf(l)] += l > 0 ? -1 : 1;
    }
    for (int v : f.universal)
      u[v] = u[v] > 0 ? 1 : -1;
  }

  // Looks for U refuting the current X: QELIM_FALSE when one is found (in u),
  // QELIM_TRUE when none exists, 0 when the budget ran out.
  int refute() {
    // The constraints of this X hang on a fresh selector, switched off for good
    // once the X is done with.
    int selector = nextAuxiliary++;
    struct Retire {
      Solver &s;
      int selector;
      ~Retire() {
        if (s.instance)
          s.add({-selector});
      }
    } retire{choice, selector};
    guessRefutation();
    for (bool first = true;; first = false) {
      if (spent())
        return 0;
      if (!first) {
        picosat_assume(choice.get(), selector);
        int answer = decide(choice);
        if (answer != PICOSAT_SATISFIABLE)
          return answer == PICOSAT_UNSATISFIABLE ? QELIM_TRUE : 0;
        readModel(choice, f.universal, &u);
      }
      for (int v : f.outer)
        picosat_assume(matrix.get(), x[v] > 0 ? v : -v);
      for (int v : f.universal)
        picosat_assume(matrix.get(), u[v] > 0 ? v : -v);
      int answer = decide(matrix);
      if (answer != PICOSAT_SATISFIABLE)
        return answer == PICOSAT_UNSATISFIABLE ? QELIM_FALSE : 0;
      // The clauses that X and this Y leave to U: one of them must fail.
      for (int v = 1; v <= f.variables; v++)
        fixed[v] = f.role[v] == ROLE_UNIVERSAL ? 0 : f.role[v] == ROLE_OUTER ? x[v] : (matrix.trueIn(v) ? 1 : -1);
      std::vector<int> some;
      for (const auto &c : f.clauses) {
        if (satisfied(c, fixed))
          continue;
        int t = nextAuxiliary++;
        some.push_back(t);
        for (int l : c)
          if (f.role[variableOf(l)] == ROLE_UNIVERSAL)
            choice.add({-t, -l}); // every universal literal of c false
      }
      if (some.empty())
        return QELIM_TRUE; // this Y serves every U
      some.push_back(-selector);
      choice.add(some);
    }
  }

  // Adds the clauses under U := u with fresh copies of Y to the candidates.
  void expand() {
    std::vector<int> copy(f.variables + 1, 0);
    for (const auto &c : f.clauses) {
      if (satisfied(c, u))
        continue;
      std::vector<int> clause;
      for (int l : c) {
        int v = variableOf(l);
        if (f.role[v] == ROLE_UNIVERSAL)
          continue;
        if (f.role[v] == ROLE_INNER) {
          if (!copy[v])
            copy[v] = nextCopy++;
          v = copy[v];
        }
        clause.push_back(l < 0 ? -v : v);
      }
      candidates.add(clause);
    }
  }

  int run() {
    // First candidate without a SAT call: each X satisfies the more frequent of
    // its literals.
    for (const auto &c : f.clauses)
      for (int l : c)
        if (f.role[variableOf(l)] == ROLE_OUTER)
          x[variableOf(l)] += l > 0 ? 1 : -1;
    for (int v : f.outer)
      x[v] = x[v] > 0 ? 1 : -1;
    for (bool first = true;; first = false) {
      if (spent())
        return 0;
      if (!first) {
        int answer = decide(candidates);
        if (answer != PICOSAT_SATISFIABLE)
          return answer == PICOSAT_UNSATISFIABLE ? QELIM_FALSE : 0;
        readModel(candidates, f.outer, &x);
      }
      int refuted = refute();
      if (refuted != QELIM_FALSE)
        return refuted;
      expand();
    }
  }
};

} // namespace

int qelim_guided_expansion(QelimHandle *h, int minimumUniversals) {
  Formula f;
  if (!readFormula(h, minimumUniversals, &f))
    return QELIM_UNDECIDED;
  Search search(f);
  int result = search.run();
  if (result == QELIM_TRUE) {
    // The X that no U refutes is the witness for the exported variables.
    for (int v : f.outer) {
      QelimVariable *o = f.original[v];
      if (h->emptyClause)
        break;
      if (o->exported && o->value == QELIM_VALUE_NONE)
        qelim_substitute(h, o, search.x[v] > 0 ? &h->trueLiteral : &h->falseLiteral);
    }
  }
  return result;
}
