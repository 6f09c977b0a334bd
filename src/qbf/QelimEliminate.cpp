// The decision procedure: variables leave the innermost end of the prefix one at
// a time, existential ones by clause distribution (resolution), universal ones
// by expansion into an x = TRUE part and an x = FALSE part over fresh copies of
// the inner variables. Costs estimate the change in the number of literals;
// once no universal variable is left, cheap existentials are still resolved and
// the rest is a propositional problem for the SAT back end.

#include "qbf/QelimInternal.h"

#include <vector>

// Bounds of a finite cost: clampCost turns any exact 64-bit result outside them into
// QELIM_COST_INF.
static constexpr long costMin = -2147483647L;
static constexpr long costMax = 2147483641L;
// Fewest universals left after simplification for which counterexample-guided
// expansion is tried; each one doubles what full expansion copies. Measured:
// from eight on, 3-CNF with nine to twelve universals mostly fell back to full
// expansion (simplification leaves fewer) and took 1.5 times DepQBF's time.
static constexpr int kGuidedExpansionUniversals = 3;

static int clampCost(long long value) {
  if (value < costMin || value > costMax)
    return QELIM_COST_INF;
  return static_cast<int>(value);
}

// Infinity absorbs: if either operand is at or above QELIM_COST_INF, the sum is infinite.
// Otherwise the sum is formed in long long, so it cannot wrap before it is clamped.
int qelim_cost_add(int a, int b) {
  if (a >= QELIM_COST_INF || b >= QELIM_COST_INF)
    return QELIM_COST_INF;
  return clampCost(static_cast<long long>(a) + b);
}

// Zero is checked before infinity, so 0 times QELIM_COST_INF is 0. A side with no occurrences
// therefore adds nothing to a cost product.
int qelim_cost_mul(int a, int b) {
  if (a == 0 || b == 0)
    return 0;
  if (a >= QELIM_COST_INF || b >= QELIM_COST_INF)
    return QELIM_COST_INF;
  return clampCost(static_cast<long long>(a) * b);
}

int qelim_cost_sub(int a, int b) { return qelim_cost_add(a, -b); }

// Literal sums are long. Only the upper bound is checked, and anything above costMax becomes
// infinite instead of being truncated.
static int costOf(long value) { return value > costMax ? QELIM_COST_INF : static_cast<int>(value); }

// Returns a nonzero reserved cost when v may not be chosen now, checked in this order: already
// assigned, not its class representative, or eliminating, removed or exported without
// resolveExported. 0 means the real cost must be computed.
static int reservedCost(QelimHandle *h, QelimVariable *v) {
  if (v->value != QELIM_VALUE_NONE)
    return QELIM_COST_VALUED;
  if (v->equivalenceClass && v->equivalenceClass->representative != v)
    return QELIM_COST_NOT_REPRESENTATIVE;
  if (v->eliminating || v->removed || (v->exported && !h->opts.resolveExported))
    return QELIM_COST_UNAVAILABLE;
  return 0;
}

// The definition counts as stored only while its long clause is live and, for each literal y other
// than the complement of the output, the binary clause (output, ¬y) still exists. Resolution
// relies on these clauses to mark the definition.
static bool definitionStored(QelimHandle *h, QelimGate *g) {
  QelimClause *b = g->definition;
  if (b->state != QELIM_CLAUSE_LIVE)
    return false;
  QelimLiteral *notL = qelim_complement(h, g->output);
  for (int i = 0; i < b->size; i++) {
    QelimLiteral *y = b->entries[i].literal;
    if (y != notL && !qelim_find_binary_clause(h, g->output, qelim_complement(h, y)))
      return false;
  }
  return true;
}

// Estimated change in literals when v is resolved. Without a gate it is nn·(sp−np) + np·(sn−nn) −
// (sp+sn): all resolvent literals minus the removed ones. For example, np=2, nn=3, sp=6, sn=9
// gives 12 + 12 − 15 = 9.
int qelim_existential_cost(QelimHandle *h, QelimVariable *v) {
  int reserved = reservedCost(h, v);
  if (reserved)
    return reserved;
  // chosenGate is reset on each computation that gets past the reserved checks, so resolution only
  // uses a gate this call picked.
  v->chosenGate = nullptr;
  // With function resolution, only gates whose definition is still stored are scored. If none
  // qualifies, the result is QELIM_COST_INF with no gate, and the plain formula is not tried.
  if (h->opts.functionResolution && !v->gates.empty()) {
    int best = QELIM_COST_INF;
    for (QelimGate *g = v->gates.first; g; g = g->variableLink.next) {
      if (!definitionStored(h, g))
        continue;
      QelimLiteral *l = g->output;
      QelimLiteral *notL = qelim_complement(h, l);
      int k = static_cast<int>(g->inputs->literals.size());
      int nl = l->occurrences.count;
      int sl = costOf(l->sizeSum);
      int snl = costOf(notL->sizeSum);
      // For example, k=2, nl=5, sl=12, snl=7 gives 1·3 + 8 + 4·2 − 19 = 0.
      int cost = qelim_cost_mul(k - 1, nl - k);
      cost = qelim_cost_add(cost, qelim_cost_sub(sl, 2 * k));
      cost = qelim_cost_add(cost, qelim_cost_mul(qelim_cost_sub(snl, k + 1), k));
      cost = qelim_cost_sub(cost, qelim_cost_add(sl, snl));
      // The strict comparison keeps the earliest gate in list order among equal costs.
      if (cost < best) {
        best = cost;
        v->chosenGate = g;
      }
    }
    return best;
  }
  // literals[0] is read as v's positive literal and literals[1] as its negative one, as
  // qelim_resolve_variable does.
  int np = v->literals[0].occurrences.count;
  int nn = v->literals[1].occurrences.count;
  int sp = costOf(v->literals[0].sizeSum);
  int sn = costOf(v->literals[1].sizeSum);
  int cost = qelim_cost_mul(nn, qelim_cost_sub(sp, np));
  cost = qelim_cost_add(cost, qelim_cost_mul(qelim_cost_sub(sn, nn), np));
  return qelim_cost_sub(cost, qelim_cost_add(sp, sn));
}

// Minus the occurrence count minus the literal sum, so busier universals look cheaper. For
// example, 3 and 2 occurrences with sums 9 and 6 give −5 − 15 = −20. An infinite count or sum
// makes the whole cost infinite.
int qelim_universal_cost(QelimHandle *h, QelimVariable *v) {
  int reserved = reservedCost(h, v);
  if (reserved)
    return reserved;
  int n = qelim_cost_add(v->literals[0].occurrences.count, v->literals[1].occurrences.count);
  int s = qelim_cost_add(costOf(v->literals[0].sizeSum), costOf(v->literals[1].sizeSum));
  return qelim_cost_add(n >= QELIM_COST_INF ? QELIM_COST_INF : -n, s >= QELIM_COST_INF ? QELIM_COST_INF : -s);
}

// Recomputes the costs of the scope's dirty variables and returns its heap top,
// or nullptr when the scope has no variable that may be eliminated.
static QelimVariable *scopeCandidate(QelimHandle *h, QelimScope *s) {
  // Only variables on the dirty list are re-costed, and the heap is repaired only when a cost
  // actually changed.
  while (QelimVariable *v = s->dirty.first) {
    s->dirty.remove(v);
    int cost = s->quantifier == QELIM_EXISTS ? qelim_existential_cost(h, v) : qelim_universal_cost(h, v);
    if (cost != v->cost) {
      v->cost = cost;
      qelim_heap_update(s, v);
    }
  }
  if (s->heap.empty())
    return nullptr;
  QelimVariable *top = s->heap[0];
  // A top above QELIM_COST_INF means no variable of the scope qualifies. A top exactly at
  // QELIM_COST_INF is still returned.
  if (top->cost > QELIM_COST_INF)
    return nullptr;
  return top;
}

bool qelim_has_universal_variables(QelimHandle *h) { return h->occupiedUniversalScopes > 0; }

// The next scope holding variables further out (or in), skipping emptied ones.
static QelimScope *outerOccupied(QelimHandle *h, QelimScope *s) { return h->occupiedScopes.prev(s); }
static QelimScope *innerOccupied(QelimHandle *h, QelimScope *s) { return h->occupiedScopes.next(s); }

namespace {
// outer and inner bound an interval of occupied scopes ending at the innermost one. literals and
// clauses are the totals that the store keeps for that interval.
struct Block {
  QelimScope *outer = nullptr; // O
  QelimScope *inner = nullptr; // I
  long literals = 0;
  long clauses = 0;
};
} // namespace

// The block ends at the innermost occupied universal scope, whose inner sums
// the store keeps up to date.
static Block innermostExistentialBlock(QelimHandle *h) {
  Block b;
  QelimScope *i = h->occupiedScopes.last;
  // With no occupied scope, the block stays empty: null bounds and zero sums.
  if (!i)
    return b;
  b.inner = i;
  // An innermost universal scope forms the block on its own, with its own sums.
  if (i->quantifier == QELIM_FORALL) {
    b.outer = i;
    b.literals = i->literalSum;
    b.clauses = i->clauses.count;
    return b;
  }
  // Otherwise the block starts just inside the last occupied universal, or at the outermost scope
  // when no universal is occupied, and takes the handle's inner totals.
  QelimScope *u = h->occupiedUniversals.last;
  b.outer = u ? innerOccupied(h, u) : h->occupiedScopes.first;
  b.literals = h->innerLiterals;
  b.clauses = h->innerClauses;
  return b;
}

void qelim_innermost_block_sums(QelimHandle *h, long *literals, long *clauses) {
  Block b = innermostExistentialBlock(h);
  *literals = b.literals;
  *clauses = b.clauses;
}

// ---------------------------------------------------------------- candidate heap

// The existential scopes inside the innermost occupied universal scope sit in
// a heap on their candidate's cost, innermost first on equal cost: the same
// choice as reading every scope from the innermost outward, but only scopes
// whose variables or costs changed since the last step are read again.
static bool candidateAbove(const QelimScope *a, const QelimScope *b) {
  return a->candidateCost < b->candidateCost || (a->candidateCost == b->candidateCost && a->sequence > b->sequence);
}

static void candidatePlace(QelimHandle *h, int pos, QelimScope *s) {
  h->candidateHeap[pos] = s;
  s->candidatePosition = pos;
}

// Moves the scope up while it beats its parent, then down while a child beats it, so one call
// repairs the heap whether the cost rose or fell. Every move writes candidatePosition back, so a
// later sift can start from it.
static void candidateSift(QelimHandle *h, int pos) {
  QelimVector<QelimScope *> &heap = h->candidateHeap;
  QelimScope *s = heap[pos];
  while (pos > 0) {
    int parent = (pos - 1) / 2;
    if (!candidateAbove(s, heap[parent]))
      break;
    candidatePlace(h, pos, heap[parent]);
    pos = parent;
  }
  const int n = static_cast<int>(heap.size());
  for (;;) {
    int child = 2 * pos + 1;
    if (child >= n)
      break;
    if (child + 1 < n && candidateAbove(heap[child + 1], heap[child]))
      child++;
    if (!candidateAbove(heap[child], s))
      break;
    candidatePlace(h, pos, heap[child]);
    pos = child;
  }
  candidatePlace(h, pos, s);
}

static void readCandidate(QelimHandle *h, QelimScope *s) {
  QelimVariable *c = scopeCandidate(h, s);
  // A scope without an eligible variable gets INT_MAX. This sorts it last and makes
  // qelim_best_existential report none if it reaches the top.
  s->candidateCost = c ? c->cost : INT_MAX;
}

// Builds the heap once from every occupied scope inside the last universal, reading each candidate
// fresh.
static void buildCandidates(QelimHandle *h) {
  QelimScope *u = h->occupiedUniversals.last;
  auto add = [h](QelimScope *s) {
    readCandidate(h, s);
    h->candidateHeap.push_back(s);
    candidateSift(h, static_cast<int>(h->candidateHeap.size()) - 1);
  };
  for (QelimScope *s = u ? innerOccupied(h, u) : h->occupiedScopes.first; s; s = innerOccupied(h, s))
    add(s);
  // the default scope may hold variables again (expansion copies)
  if (h->defaultScope->candidatePosition < 0)
    add(h->defaultScope);
  // Every scope was just read, so any pending stale marks carry nothing new.
  while (QelimScope *s = h->staleScopes.first)
    h->staleScopes.remove(s);
  h->candidatesBuilt = true;
}

// The cheapest existential candidate of the innermost existential block
// (ties: innermost scope, then smallest index), or nullptr.
QelimVariable *qelim_best_existential(QelimHandle *h) {
  if (!h->candidatesBuilt)
    buildCandidates(h);
  // Only scopes marked stale since the last call are re-read. A stale scope that is not in the
  // heap, with a negative position, is just dropped.
  while (QelimScope *s = h->staleScopes.first) {
    h->staleScopes.remove(s);
    if (s->candidatePosition < 0)
      continue;
    readCandidate(h, s);
    candidateSift(h, s->candidatePosition);
  }
  if (h->candidateHeap.empty())
    return nullptr;
  QelimScope *top = h->candidateHeap[0];
  // The answer is the top scope's own heap top.
  return top->candidateCost == INT_MAX ? nullptr : top->heap[0];
}

static bool timeOrSpaceOut(QelimHandle *h, int *result) {
  // A negative limit is off. Space is compared in megabytes (bytes / 1048576), and result is
  // written only when true is returned.
  if (h->opts.timeLimit >= 0 && qelim_process_time() - h->startTime >= h->opts.timeLimit) {
    *result = QELIM_TIME_LIMIT;
    return true;
  }
  if (h->opts.spaceLimit >= 0 && h->opts.spaceLimit <= h->memory.current / 1048576.0) {
    *result = QELIM_SPACE_LIMIT;
    return true;
  }
  return false;
}

static double historySum(QelimHandle *h) {
  double sum = 0;
  for (long d : h->history)
    sum += d;
  return sum;
}

static bool softLimitReached(QelimHandle *h, int cost) {
  // The candidate's cost is averaged with the stored step deltas. For example, with
  // softExistsLength 3, history summing to 12 and cost 8, the mean (8+12)/4 = 5 is compared with
  // softExistsLimit.
  return (cost + historySum(h)) / (h->opts.softExistsLength + 1) >= h->opts.softExistsLimit;
}

static QelimVariable *chooseFirstPhase(QelimHandle *h) {
  Block block = innermostExistentialBlock(h);
  if (!block.inner)
    return nullptr;
  QelimVariable *s = nullptr;
  // An existential of an existential innermost block is taken at once when universal elimination
  // is off. When it is on, the existential must also stay under the hard limit and the soft
  // average; otherwise universals are weighed against it.
  if (h->opts.exists && block.inner->quantifier == QELIM_EXISTS) {
    s = qelim_best_existential(h);
    if (s) {
      if (!h->opts.forall)
        return s;
      if (s->cost < h->opts.hardExistsLimit && !softLimitReached(h, s->cost))
        return s;
    }
  }
  if (!h->opts.forall)
    return nullptr;
  // Universals are searched from the innermost scope if it is universal, else from the scope just
  // outside the block. The scan goes outward and stops at the first existential scope.
  QelimScope *start = block.inner->quantifier == QELIM_FORALL ? block.inner : outerOccupied(h, block.outer);
  QelimVariable *u = nullptr;
  int bestCost = 0;
  int blockLiterals = costOf(block.literals);
  for (QelimScope *sc = start; sc; sc = outerOccupied(h, sc)) {
    if (sc->quantifier != QELIM_FORALL)
      break;
    QelimVariable *c = scopeCandidate(h, sc);
    if (!c)
      continue;
    // The block's literal total is added to each universal's cost. For example, cost −20 in a
    // block of 50 literals becomes 30.
    int cost = qelim_cost_add(c->cost, blockLiterals);
    if (!u || cost < bestCost) {
      u = c;
      bestCost = cost;
    }
  }
  if (!s)
    return u;
  if (!u)
    return s;
  // Literals per clause if s were resolved: cost 9 on 100 literals and 20 clauses gives 5.45.
  // Reaching the limit picks the universal and multiplies the limit by literalsPerClauseFactor for
  // later rounds.
  double r = (static_cast<double>(s->cost) + block.literals) / block.clauses;
  if (r >= h->literalsPerClauseLimit) {
    h->literalsPerClauseLimit *= h->opts.literalsPerClauseFactor;
    return u;
  }
  // Otherwise the universal wins only if its adjusted cost is at most forallBias times the
  // existential's cost.
  if (bestCost <= s->cost * h->opts.forallBias)
    return u;
  return s;
}

static void eliminateVariable(QelimHandle *h, QelimVariable *v) {
  // The delta is zeroed before the step. After a resolution it is shifted into the end of history
  // and the oldest entry is dropped; expansions leave history alone.
  h->stepLiteralDelta = 0;
  // The flag makes reservedCost exclude v. The class count keeps qelim_finish_exported from
  // assigning the class meanwhile.
  v->eliminating = true;
  if (v->equivalenceClass)
    v->equivalenceClass->eliminatingCount++;
  if (v->scope->quantifier == QELIM_EXISTS) {
    qelim_resolve_variable(h, v);
    if (!h->history.empty()) {
      for (size_t i = 1; i < h->history.size(); i++)
        h->history[i - 1] = h->history[i];
      h->history.back() = h->stepLiteralDelta;
    }
  } else {
    qelim_expand_universal(h, v);
  }
}

// Removed exported variables are set to false when they are unassigned, not being eliminated, and
// their whole class (if any) is removed and idle. Each value is checked again before substitution,
// as an earlier substitution may have assigned it.
void qelim_finish_exported(QelimHandle *h) {
  std::vector<QelimVariable *> pending;
  for (QelimVariable *v = h->exportedRemoved.first; v; v = v->exportedRemovedLink.next) {
    if (v->value != QELIM_VALUE_NONE || v->eliminating)
      continue;
    QelimEquivalenceClass *e = v->equivalenceClass;
    if (e && (e->eliminatingCount > 0 || e->removedCount < e->members.count))
      continue;
    pending.push_back(v);
  }
  for (QelimVariable *v : pending)
    if (v->value == QELIM_VALUE_NONE)
      qelim_substitute(h, v, &h->falseLiteral);
}

static int finish(QelimHandle *h, int result) {
  qelim_finish_exported(h);
  return result;
}

static int secondPhase(QelimHandle *h) {
  // The propositional phase runs only once no universal is left or an empty clause already exists;
  // otherwise the result is undecided.
  if (!h->emptyClause && qelim_has_universal_variables(h))
    return finish(h, QELIM_UNDECIDED);
  qelim_simplify(h);
  if (h->emptyClause)
    return QELIM_FALSE;
  if (h->liveClauses == 0)
    return finish(h, QELIM_TRUE);
  // Optional full subsumption, after garbage collection and followed by simplification, can settle
  // the problem by itself.
  if (h->opts.forwardSubsume) {
    qelim_collect_garbage(h);
    qelim_subsume_all(h);
    qelim_simplify(h);
    if (h->emptyClause)
      return QELIM_FALSE;
    if (h->liveClauses == 0)
      return finish(h, QELIM_TRUE);
  }
  // With existential elimination off, one subsumption step is done and the result is left
  // undecided.
  if (!h->opts.exists) {
    qelim_forward_subsumption_step(h);
    return finish(h, QELIM_UNDECIDED);
  }
  while (h->liveClauses > 0) {
    int limited;
    if (timeOrSpaceOut(h, &limited))
      return finish(h, limited);
    QelimVariable *b = qelim_best_existential(h);
    // Resolution stops at no candidate, a forbidden exported one, or one over the hard or soft
    // limit. The result is then undecided if clauses remain, else true.
    if (!b || (b->exported && !h->opts.resolveExported) || b->cost >= h->opts.hardExistsLimit ||
        softLimitReached(h, b->cost)) {
      if (h->emptyClause)
        return QELIM_FALSE;
      qelim_forward_subsumption_step(h);
      if (h->emptyClause)
        return QELIM_FALSE;
      return finish(h, h->liveClauses > 0 ? QELIM_UNDECIDED : QELIM_TRUE);
    }
    eliminateVariable(h, b);
    qelim_simplify(h);
    if (h->emptyClause)
      return QELIM_FALSE;
  }
  return finish(h, QELIM_TRUE);
}

int qelim_eliminate(QelimHandle *h) {
  // The default scope is created on first use. No-prefix mode goes straight to the propositional
  // phase.
  if (!h->defaultScope)
    qelim_create_default_scope(h);
  if (h->noPrefixMode)
    return secondPhase(h);
  qelim_forward_subsumption_step(h);
  for (;;) {
    // Each round simplifies first, so the empty-clause and no-clause checks see the outcome of the
    // previous elimination.
    qelim_simplify(h);
    if (h->emptyClause)
      return QELIM_FALSE;
    if (h->liveClauses == 0)
      return finish(h, QELIM_TRUE);
    if (!qelim_has_universal_variables(h))
      return secondPhase(h);
    int limited;
    if (timeOrSpaceOut(h, &limited))
      return finish(h, limited);
    // Once, before the first step: a formula of three blocks with several
    // universals is tried by counterexample-guided expansion first. Below that
    // bound full expansion is cheap enough and keeps its own witness.
    if (!h->guidedExpansionTried) {
      // The flag is set before the call, so guided expansion runs at most once, even if it returns
      // neither true nor false.
      h->guidedExpansionTried = true;
      int guided = qelim_guided_expansion(h, kGuidedExpansionUniversals);
      if (guided == QELIM_TRUE)
        return finish(h, QELIM_TRUE);
      if (guided == QELIM_FALSE)
        return QELIM_FALSE;
    }
    QelimVariable *v = chooseFirstPhase(h);
    if (!v)
      return secondPhase(h);
    // Before a universal is expanded, the trivial-truth check may prove the formula true or derive
    // an empty clause.
    if (v->scope->quantifier == QELIM_FORALL && h->opts.trivialTruth) {
      if (qelim_trivial_truth(h) == QELIM_TRUE)
        return finish(h, QELIM_TRUE);
      if (h->emptyClause)
        return QELIM_FALSE;
    }
    eliminateVariable(h, v);
  }
}

// ---------------------------------------------------------------- resolution

void qelim_resolve_variable(QelimHandle *h, QelimVariable *x) {
  QelimLiteral *pos = &x->literals[0];
  QelimLiteral *neg = &x->literals[1];
  QelimGate *gate = x->chosenGate;
  std::vector<QelimClause *> marked;
  // The long definition clause and its binary clauses are marked, so that only pairs with one
  // marked and one unmarked clause are resolved below.
  if (gate && definitionStored(h, gate)) {
    QelimLiteral *l = gate->output;
    QelimClause *b = gate->definition;
    b->definitionMark = true;
    marked.push_back(b);
    QelimLiteral *notL = qelim_complement(h, l);
    for (int i = 0; i < b->size; i++) {
      QelimLiteral *y = b->entries[i].literal;
      if (y == notL)
        continue;
      QelimClause *d = qelim_find_binary_clause(h, l, qelim_complement(h, y));
      d->definitionMark = true;
      marked.push_back(d);
    }
  } else {
    // A gate whose definition is no longer stored is ignored, and full resolution is done.
    gate = nullptr;
  }
  // The occurrences are copied out first, so that the deletions after the loop work from fixed
  // lists.
  std::vector<QelimClause *> positive, negative;
  for (QelimOccurrence *o = pos->occurrences.first; o; o = o->occurrenceLink.next)
    positive.push_back(o->clause);
  for (QelimOccurrence *o = neg->occurrences.first; o; o = o->occurrenceLink.next)
    negative.push_back(o->clause);
  for (QelimClause *p : positive) {
    for (QelimClause *d : negative) {
      if (h->emptyClause)
        break;
      if (p->state != QELIM_CLAUSE_LIVE || d->state != QELIM_CLAUSE_LIVE)
        continue;
      if (gate && p->definitionMark == d->definitionMark)
        continue;
      // The resolvent is gathered in literalBuffer from both clauses without x's literals, and
      // qelim_add_clause consumes it.
      for (int i = 0; i < p->size; i++)
        if (p->entries[i].literal->variable != x)
          h->literalBuffer.push_back(p->entries[i].literal);
      for (int i = 0; i < d->size; i++)
        if (d->entries[i].literal->variable != x)
          h->literalBuffer.push_back(d->entries[i].literal);
      qelim_add_clause(h, "RESOLVED");
    }
  }
  // Marks are cleared before the antecedents are deleted, so no clause carries a definition mark
  // into a later step.
  for (QelimClause *c : marked)
    c->definitionMark = false;
  for (QelimClause *c : positive)
    qelim_mark_clause_deleted(h, c);
  for (QelimClause *c : negative)
    qelim_mark_clause_deleted(h, c);
  if (!h->emptyClause)
    qelim_collect_garbage(h);
}

// ---------------------------------------------------------------- expansion

static int newVariableIndex(QelimHandle *h) {
  // With recycling on, freed indices are reused last in, first out. Otherwise the index is one
  // past the current variable table.
  if (h->opts.recycleIndices && !h->freeVariableIndices.empty()) {
    int index = h->freeVariableIndices.back();
    h->freeVariableIndices.pop_back();
    return index;
  }
  return static_cast<int>(h->variables.size());
}

void qelim_expand_universal(QelimHandle *h, QelimVariable *x) {
  // Subsumption and simplification run first and may assign or free x, which is why x is checked
  // again below.
  if (h->opts.forwardSubsume && !h->emptyClause) {
    qelim_collect_garbage(h);
    qelim_subsume_all(h);
    qelim_simplify(h);
  }
  if (h->emptyClause)
    return;
  if (x->freed || x->value != QELIM_VALUE_NONE)
    return; // simplification already removed it
  // The block is read after simplification, so it reflects the scopes that are still occupied.
  Block block = innermostExistentialBlock(h);
  if (!block.outer)
    return;
  int outerOrder = block.outer->order;

  std::vector<QelimVariable *> markedVariables;
  std::vector<QelimClause *> markedClauses;
  // A depth-first search from x marks the variables reachable through live clauses and the clauses
  // they occur in. Variables of scopes outside the block are not entered, although clauses holding
  // them can still be marked.
  std::vector<QelimVariable *> stack{x};
  while (!stack.empty()) {
    QelimVariable *v = stack.back();
    stack.pop_back();
    if ((v != x && v->scope->order < outerOrder) || v->expansionMark)
      continue;
    v->expansionMark = true;
    markedVariables.push_back(v);
    for (int sign = 0; sign < 2; sign++)
      for (QelimOccurrence *o = v->literals[sign].occurrences.first; o; o = o->occurrenceLink.next) {
        QelimClause *c = o->clause;
        if (c->expansionMark || c->state != QELIM_CLAUSE_LIVE)
          continue;
        c->expansionMark = true;
        markedClauses.push_back(c);
        for (int i = 0; i < c->size; i++)
          if (!c->entries[i].literal->variable->expansionMark)
            stack.push_back(c->entries[i].literal->variable);
      }
  }
  // x is unmarked, so with reduceScope it is not copied.
  x->expansionMark = false;

  // With reduceScope, only marked variables and clauses of the block are copied. Without it, every
  // variable and every live clause of the block is copied.
  bool reduce = h->opts.reduceScope != 0;
  std::vector<QelimVariable *> copied;
  for (QelimScope *s = block.outer; s; s = innerOccupied(h, s)) {
    for (QelimVariable *v = s->variables.first; v; v = v->scopeLink.next)
      if (!reduce || v->expansionMark)
        copied.push_back(v);
    if (s == block.inner)
      break;
  }
  for (QelimVariable *v : markedVariables)
    v->expansionMark = false;
  // copy links each variable to its fresh copy until the end of this expansion.
  for (QelimVariable *v : copied) {
    int index = newVariableIndex(h);
    v->copy = qelim_create_variable(h, index, nullptr);
  }

  std::vector<QelimClause *> collected;
  for (QelimScope *s = block.outer; s; s = innerOccupied(h, s)) {
    for (QelimClause *c = s->clauses.first; c; c = c->scopeLink.next)
      if (c->state == QELIM_CLAUSE_LIVE && (!reduce || c->expansionMark))
        collected.push_back(c);
    if (s == block.inner)
      break;
  }
  for (QelimClause *c : markedClauses)
    c->expansionMark = false;

  QelimLiteral *pos = &x->literals[0];
  QelimLiteral *neg = &x->literals[1];
  // A collected clause may meanwhile be subsumed by a clause of the x = TRUE
  // part; its x = FALSE image is still needed, so every one is processed.
  for (QelimClause *k : collected) {
    if (h->emptyClause)
      break;
    // A clause with ¬x is kept over the originals without ¬x. A clause with x is kept over the
    // copies without x. A clause without x stays as it is and also gets a mapped copy.
    QelimLiteral *found = nullptr;
    for (int i = 0; i < k->size && !found; i++)
      if (k->entries[i].literal == pos || k->entries[i].literal == neg)
        found = k->entries[i].literal;
    if (found)
      qelim_mark_clause_deleted(h, k);
    if (found == neg) {
      for (int i = 0; i < k->size; i++)
        if (k->entries[i].literal != neg)
          h->literalBuffer.push_back(k->entries[i].literal);
      qelim_add_clause(h, "FORALL");
      continue;
    }
    for (int i = 0; i < k->size; i++) {
      QelimLiteral *l = k->entries[i].literal;
      if (l == pos)
        continue;
      QelimVariable *c = l->variable->copy;
      // A variable without a copy, whether outside the block or unconnected, keeps its original
      // literal.
      h->literalBuffer.push_back(c ? &c->literals[1 - l->negative] : l);
    }
    qelim_add_clause(h, found ? "FORALL MAPPED REDUCED" : "FORALL MAPPED");
  }
  // The copy links are cleared, so the next expansion starts with none set.
  for (QelimVariable *v : copied)
    v->copy = nullptr;
  qelim_simplify(h);
}
