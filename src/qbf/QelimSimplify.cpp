// Simplification between elimination steps: unit and pure literals, equivalent
// variables replaced by one representative, hyper-unary resolution, OR-gate
// detection (gates over equal inputs have equivalent outputs) and forward
// subsumption. Every derived clause goes through qelim_add_clause; replaced
// clauses are marked deleted, never edited in place.

#include "qbf/QelimInternal.h"

#include <vector>

// A variable without a scope counts as existential.
static bool isUniversal(const QelimVariable *v) { return v->scope && v->scope->quantifier == QELIM_FORALL; }

// Prefers the outer scope (lower order), ranks scope-less variables last, and breaks ties by the
// lower index: order 1 with index 9 against order 1 with index 4 picks index 4.
static bool betterRepresentative(const QelimVariable *a, const QelimVariable *b) {
  int oa = a->scope ? a->scope->order : INT_MAX;
  int ob = b->scope ? b->scope->order : INT_MAX;
  return oa < ob || (oa == ob && a->index < b->index);
}

// ---------------------------------------------------------------- rewriting clauses

// Deletes every live clause holding `from` and adds it again with `from`
// replaced by `to` (a literal or constant; nullptr drops it).
static void replaceLiteral(QelimHandle *h, QelimLiteral *from, QelimLiteral *to) {
  // Clauses are gathered first and rewritten afterwards, so the walk over from's occurrence list
  // ends before any clause is deleted or added.
  std::vector<QelimClause *> affected;
  for (QelimOccurrence *o = from->occurrences.first; o; o = o->occurrenceLink.next)
    if (o->clause->state == QELIM_CLAUSE_LIVE)
      affected.push_back(o->clause);
  for (QelimClause *c : affected) {
    if (h->emptyClause)
      return;
    // A clause that holds from twice is listed twice. On the second visit it is already deleted
    // and is skipped.
    if (c->state != QELIM_CLAUSE_LIVE)
      continue;
    qelim_mark_clause_deleted(h, c);
    // The rewritten clause is built in h->literalBuffer and added by qelim_add_clause. With to
    // nullptr the literal simply disappears, so (a ∨ from ∨ b) becomes (a ∨ b).
    for (int i = 0; i < c->size; i++) {
      QelimLiteral *l = c->entries[i].literal;
      if (l != from)
        h->literalBuffer.push_back(l);
      else if (to)
        h->literalBuffer.push_back(to);
    }
    qelim_add_clause(h, "SUBSTITUTED");
  }
}

// Marks every clause holding l as deleted, whether live or not. It is used for clauses made true
// by a constant.
static void deleteClausesWith(QelimHandle *h, QelimLiteral *l) {
  for (QelimOccurrence *o = l->occurrences.first; o; o = o->occurrenceLink.next)
    qelim_mark_clause_deleted(h, o->clause);
}

// ---------------------------------------------------------------- classes

void qelim_release_class(QelimHandle *h, QelimEquivalenceClass *e) {
  // Members are detached with their parity reset. Then the class leaves the free, work and
  // all-classes lists and its memory is released.
  while (QelimVariable *m = e->members.first) {
    e->members.remove(m);
    m->equivalenceClass = nullptr;
    m->parity = 0;
  }
  h->classesToFree.remove(e);
  h->classQueue.remove(e);
  h->allClasses.remove(e);
  e->~QelimEquivalenceClass();
  qelim_release(h, e, sizeof(QelimEquivalenceClass));
}

static QelimEquivalenceClass *newClass(QelimHandle *h) {
  void *raw = qelim_alloc(h, sizeof(QelimEquivalenceClass));
  QelimEquivalenceClass *e = new (raw) QelimEquivalenceClass();
  h->allClasses.pushBack(e);
  return e;
}

// Keeps the class's removed and eliminating counts in step with its members and moves the
// representative if v is better. It also queues the class so substituteClass rewrites v's
// occurrences.
static void joinClass(QelimHandle *h, QelimEquivalenceClass *e, QelimVariable *v, int parity) {
  v->equivalenceClass = e;
  v->parity = parity;
  e->members.pushBack(v);
  if (v->removed)
    e->removedCount++;
  if (v->eliminating)
    e->eliminatingCount++;
  if (!e->representative || betterRepresentative(v, e->representative))
    e->representative = v;
  h->classQueue.pushBack(e);
}

// Records x ≡ y. For two members of one class, x's parity xor w's parity equals the sign of the
// literal that relates them. An equivalence that breaks this rule, such as x ≡ ¬x, sets the empty
// clause.
void qelim_merge_equivalent(QelimHandle *h, QelimVariable *x, QelimLiteral *y) {
  QelimVariable *w = y->variable;
  int sign = y->negative;
  QelimEquivalenceClass *p = x->equivalenceClass;
  QelimEquivalenceClass *q = w->equivalenceClass;
  if (x == w || (p && p == q)) {
    int px = p ? x->parity : 0;
    int pw = p ? w->parity : 0;
    if (sign != (px ^ pw))
      h->emptyClause = true;
    return;
  }
  if (p && q) {
    // Members moved out get their parity xored with shift so the rule holds across the joined
    // class. With x at parity 0, w at parity 1 and sign 0, shift is 1, and moving w's class gives
    // w parity 0, which matches x.
    int shift = sign ^ w->parity ^ x->parity;
    QelimEquivalenceClass *from = p;
    QelimEquivalenceClass *to = q;
    // The class with fewer members moves into the other. The exception is a class in processing,
    // which stays the target unless q is the one in processing.
    if ((p->members.count >= q->members.count || p->inProcessing) && !q->inProcessing) {
      from = q;
      to = p;
    }
    QelimVariable *bestRep = to->representative;
    if (from->representative && (!bestRep || betterRepresentative(from->representative, bestRep)))
      bestRep = from->representative;
    while (QelimVariable *m = from->members.first) {
      from->members.remove(m);
      m->parity ^= shift;
      m->equivalenceClass = to;
      to->members.pushBack(m);
    }
    to->removedCount += from->removedCount;
    to->eliminatingCount += from->eliminatingCount;
    from->removedCount = from->eliminatingCount = 0;
    to->representative = bestRep;
    from->representative = nullptr;
    // The emptied class is not freed here. It goes to classesToFree, and the class it joined is
    // queued again for substitution.
    h->classQueue.remove(from);
    h->classesToFree.pushBack(from);
    h->classQueue.pushBack(to);
    return;
  }
  // If only one side is in a class, the other joins it with the parity that keeps the rule. If
  // neither is, a new class gets x at parity 0 and w at parity sign.
  if (p) {
    joinClass(h, p, w, sign ^ x->parity);
    return;
  }
  if (q) {
    joinClass(h, q, x, sign ^ w->parity);
    return;
  }
  QelimEquivalenceClass *e = newClass(h);
  joinClass(h, e, x, 0);
  joinClass(h, e, w, sign);
}

// A constant becomes a value assignment. Otherwise scope order decides. Two existentials may
// always merge. An existential may merge with a universal of the same or an outer scope, and a
// universal with an existential of the same or an inner scope. Two universals merge only if they
// are one variable, and any other case sets the empty clause.
void qelim_substitute(QelimHandle *h, QelimVariable *x, QelimLiteral *v) {
  if (qelim_is_constant(v)) {
    qelim_assign_constant(h, x, v == &h->trueLiteral ? QELIM_VALUE_TRUE : QELIM_VALUE_FALSE);
    return;
  }
  QelimVariable *w = v->variable;
  bool xu = isUniversal(x);
  bool wu = isUniversal(w);
  int xo = x->scope->order;
  int wo = w->scope->order;
  bool possible;
  if (!xu && !wu)
    possible = true;
  else if (!xu && wu)
    possible = xo >= wo;
  else if (xu && wu)
    possible = x == w;
  else
    possible = wo >= xo;
  if (!possible) {
    h->emptyClause = true;
    return;
  }
  qelim_merge_equivalent(h, x, v);
}

static void substituteClass(QelimHandle *h, QelimEquivalenceClass *e) {
// This is re-entered when rewriting put the class back in the queue, so the representative and the
// member list are computed again from the current class.
restart:
  e->inProcessing = true;
  h->classQueue.remove(e);
  QelimVariable *rep = e->representative;
  for (QelimVariable *m = e->members.first; m; m = m->classLink.next)
    if (betterRepresentative(m, rep))
      rep = m;
  e->representative = rep;
  // r is the representative's literal at its parity. Each member's parity literal is rewritten
  // into r, and its complement into r's complement.
  QelimLiteral *r = &rep->literals[rep->parity];
  // Members are copied first and each is checked again below, so a member that left e in the
  // meantime is skipped.
  std::vector<QelimVariable *> members;
  for (QelimVariable *m = e->members.first; m; m = m->classLink.next)
    if (m != rep && !m->freed)
      members.push_back(m);
  for (QelimVariable *m : members) {
    if (m->equivalenceClass != e)
      continue;
    QelimLiteral *mStar = &m->literals[m->parity];
    QelimLiteral *v = qelim_deref(h, r);
    if (!qelim_is_constant(v)) {
      QelimVariable *vv = v->variable;
      bool mu = isUniversal(m);
      bool vu = isUniversal(vv);
      if ((mu && vu && vv != m) || (mu && !vu && vv->scope->order < m->scope->order) ||
          (!mu && vu && vv->scope->order > m->scope->order)) {
        h->emptyClause = true;
        break;
      }
    }
    replaceLiteral(h, mStar, v);
    if (h->emptyClause)
      break;
    // r is dereferenced again after the first rewrite, before its complement is used for the
    // second.
    v = qelim_deref(h, r);
    replaceLiteral(h, qelim_complement(h, mStar), qelim_complement(h, v));
    if (h->emptyClause)
      break;
    if (h->classQueue.contains(e))
      goto restart;
  }
  e->inProcessing = false;
}

// ---------------------------------------------------------------- constants

static void giveValue(QelimHandle *h, QelimVariable *v, int value) {
  // Counts the assignment, lowers the count of unvalued exported variables and marks scoped
  // variables dirty, then stores the value.
  h->valuedVariables++;
  if (v->exported)
    h->exportedUnvalued--;
  if (v->scope)
    qelim_note_dirty(h, v);
  v->value = value;
}

// Fixes x to c and, through its class, every unvalued member. It returns how many variables got a
// value, which is 0 on a conflict or when x was already set.
int qelim_assign_constant(QelimHandle *h, QelimVariable *x, int c) {
  QelimEquivalenceClass *e = x->equivalenceClass;
  if (e) {
    int live = 0;
    bool universal = false;
    for (QelimVariable *m = e->members.first; m; m = m->classLink.next) {
      if (!m->removed)
        live++;
      if (isUniversal(m))
        universal = true;
    }
    // A class with more than one non-removed member that holds a universal cannot take a constant,
    // so this sets the empty clause.
    if (live > 1 && universal) {
      h->emptyClause = true;
      return 0;
    }
    // The value goes to the representative, negated when its parity differs from x's, so every
    // member stays consistent with the parity rule.
    QelimVariable *rep = e->representative ? e->representative : x;
    if (rep->parity != x->parity)
      c = -c;
    x = rep;
  }
  // An existing value is kept, and a different one sets the empty clause.
  if (x->value != QELIM_VALUE_NONE) {
    if (x->value != c)
      h->emptyClause = true;
    return 0;
  }
  int assigned = 0;
  giveValue(h, x, c);
  assigned++;
  std::vector<QelimVariable *> members;
  if (e) {
    for (QelimVariable *m = e->members.first; m; m = m->classLink.next) {
      members.push_back(m);
      if (m != x && m->value == QELIM_VALUE_NONE) {
        giveValue(h, m, m->parity != x->parity ? -c : c);
        assigned++;
      }
    }
  } else {
    members.push_back(x);
  }
  // For each valued variable, clauses with its true literal are deleted as satisfied, its false
  // literal is cut from the rest, and the variable leaves its class.
  for (QelimVariable *d : members) {
    if (h->emptyClause)
      break;
    QelimLiteral *t = qelim_literal_of_value(d, d->value);
    deleteClausesWith(h, t);
    replaceLiteral(h, qelim_complement(h, t), nullptr);
    if (d->equivalenceClass) {
      QelimEquivalenceClass *de = d->equivalenceClass;
      de->members.remove(d);
      if (d->removed)
        de->removedCount--;
      if (d->eliminating)
        de->eliminatingCount--;
      d->equivalenceClass = nullptr;
      d->parity = 0;
      // An emptied class is queued for freeing. If the representative left, the first remaining
      // member stands in, and the class is queued so substituteClass picks the best member again.
      if (de->members.empty()) {
        de->representative = nullptr;
        h->classQueue.remove(de);
        h->classesToFree.pushBack(de);
      } else if (de->representative == d) {
        de->representative = de->members.first;
        h->classQueue.pushBack(de);
      }
    }
  }
  return assigned;
}

// ---------------------------------------------------------------- gates

void qelim_release_gate(QelimHandle *h, QelimGate *g) {
  // Unlinks the gate from its output variable, its input set, its defining clause and both gate
  // lists. The shared input set is unhooked from its hash chain and freed only when its last gate
  // goes.
  g->output->variable->gates.remove(g);
  if (g->output->variable->chosenGate == g)
    g->output->variable->chosenGate = nullptr;
  QelimGateInputs *in = g->inputs;
  in->users.remove(g);
  if (in->users.empty()) {
    QelimGateInputs **slot = &h->gateTable[in->hash & (h->gateTable.size() - 1)];
    while (*slot && *slot != in)
      slot = &(*slot)->hashNext;
    if (*slot)
      *slot = in->hashNext;
    h->gateTableCount--;
    in->~QelimGateInputs();
    qelim_release(h, in, sizeof(QelimGateInputs));
  }
  g->definition->gates.remove(g);
  h->allGates.remove(g);
  h->gatesToDelete.remove(g);
  g->~QelimGate();
  qelim_release(h, g, sizeof(QelimGate));
}

// Equal inputs means the same hash, the same length and the same literal pointers in the same
// order, so the order of x matters.
static QelimGateInputs *findGateInputs(QelimHandle *h, const std::vector<QelimLiteral *> &x, uint32_t hash) {
  for (QelimGateInputs *in = h->gateTable[hash & (h->gateTable.size() - 1)]; in; in = in->hashNext) {
    if (in->hash != hash || in->literals.size() != x.size())
      continue;
    bool equal = true;
    for (size_t i = 0; i < x.size() && equal; i++)
      equal = in->literals[i] == x[i];
    if (equal)
      return in;
  }
  return nullptr;
}

static void insertGateInputs(QelimHandle *h, QelimGateInputs *in) {
  // Rehashes into twice as many buckets once the count reaches the bucket count, so the second
  // insert into the initial single bucket grows the table to 2. In both steps entries go to the
  // tail of their chain.
  size_t buckets = h->gateTable.size();
  if (static_cast<size_t>(h->gateTableCount) >= buckets) {
    QelimVector<QelimGateInputs *> old(QelimAllocator<QelimGateInputs *>(&h->memory));
    old.swap(h->gateTable);
    h->gateTable.assign(buckets * 2, nullptr);
    for (QelimGateInputs *chain : old)
      while (chain) {
        QelimGateInputs *next = chain->hashNext;
        QelimGateInputs **slot = &h->gateTable[chain->hash & (h->gateTable.size() - 1)];
        while (*slot)
          slot = &(*slot)->hashNext;
        chain->hashNext = nullptr;
        *slot = chain;
        chain = next;
      }
  }
  QelimGateInputs **slot = &h->gateTable[in->hash & (h->gateTable.size() - 1)];
  while (*slot)
    slot = &(*slot)->hashNext;
  *slot = in;
  h->gateTableCount++;
}

// Turns a literal's signature bit into a one-bit mask.
static uint32_t literalBit(QelimLiteral *l) { return 1u << qelim_signature_bit(l); }

// Looks for OR gates defined by clause b = (s ∨ x1 ∨ … ∨ xk). If every binary (l ∨ ¬xi) exists
// with l = ¬s, then l ≡ x1 ∨ … ∨ xk, and l is recorded as the output of a gate over the xi.
static void detectGates(QelimHandle *h, QelimClause *b) {
  int n = b->size;
  uint32_t t = 0;
  uint32_t a = ~0u;
  // Signature tests over the complements of b's literals prune the search. A complement with no
  // binary occurrences, or an empty common signature, ends it before any exact lookup.
  for (int i = 0; i < n; i++) {
    QelimLiteral *notY = qelim_complement(h, b->entries[i].literal);
    if (notY->binaryOccurrences.empty())
      return;
    t |= literalBit(notY);
    a &= notY->occurrenceSignature;
    if (!a)
      return;
  }
  for (int s = 0; s < n && !h->emptyClause; s++) {
    if (b->state != QELIM_CLAUSE_LIVE)
      return;
    QelimLiteral *sLit = b->entries[s].literal;
    QelimLiteral *l = qelim_complement(h, sLit);
    if (!(literalBit(l) & a) || l->binaryOccurrences.count < n - 1 || (l->occurrenceSignature & t) != t)
      continue;
    std::vector<QelimLiteral *> x;
    bool isGate = true;
    for (int i = 0; i < n && isGate; i++) {
      if (i == s)
        continue;
      QelimLiteral *xi = b->entries[i].literal;
      x.push_back(xi);
      isGate = qelim_find_binary_clause(h, l, qelim_complement(h, xi)) != nullptr;
    }
    if (!isGate)
      continue;
    uint32_t hash = qelim_sequence_hash(x.data(), static_cast<int>(x.size()));
    QelimGateInputs *in = findGateInputs(h, x, hash);
    // Two gates over the same inputs have equivalent outputs. If the outputs are already
    // complementary, this sets the empty clause. Otherwise l's variable is merged with u when sLit
    // is negative, since l is then the positive literal, and with ¬u otherwise.
    if (in) {
      QelimLiteral *u = in->users.first->output;
      QelimLiteral *dl = qelim_deref(h, l);
      QelimLiteral *du = qelim_deref(h, u);
      if (dl == qelim_complement(h, du)) {
        h->emptyClause = true;
        continue;
      }
      if (dl != du)
        qelim_substitute(h, l->variable, sLit->negative ? u : qelim_complement(h, u));
    } else {
      void *raw = qelim_alloc(h, sizeof(QelimGateInputs));
      in = new (raw) QelimGateInputs(&h->memory);
      in->literals.assign(x.begin(), x.end());
      in->hash = hash;
      insertGateInputs(h, in);
    }
    // The gate is recorded whether its inputs were new or shared.
    void *raw = qelim_alloc(h, sizeof(QelimGate));
    QelimGate *g = new (raw) QelimGate();
    g->output = l;
    g->inputs = in;
    g->definition = b;
    l->variable->gates.pushBack(g);
    in->users.pushBack(g);
    h->allGates.pushBack(g);
    b->gates.pushBack(g);
  }
}

// ---------------------------------------------------------------- backward processing

static bool allBinariesWith(QelimHandle *h, QelimLiteral *x, QelimClause *b, QelimLiteral *skip) {
  // Returns true when a binary (x ∨ ¬y) exists for every y of b other than skip, so every such y
  // implies x.
  for (int i = 0; i < b->size; i++) {
    QelimLiteral *y = b->entries[i].literal;
    if (y == skip)
      continue;
    if (!qelim_find_binary_clause(h, x, qelim_complement(h, y)))
      return false;
  }
  return true;
}

// Hyper-unary resolution. If every literal of b implies x by a binary clause, x must hold, because
// b makes one of them true. Candidates for x come from the binary clauses of ¬y0, where y0 is the
// literal whose complement has the fewest binary clauses.
static void hyperUnaryFirst(QelimHandle *h, QelimClause *b) {
  int n = b->size;
  uint32_t t = 0;
  uint32_t a = ~0u;
  QelimLiteral *y0 = nullptr;
  QelimLiteral *y0Complement = nullptr;
  for (int i = 0; i < n; i++) {
    QelimLiteral *notY = qelim_complement(h, b->entries[i].literal);
    t |= literalBit(notY);
    a &= notY->occurrenceSignature;
    if (!a)
      return;
    if (!y0Complement || notY->binaryOccurrences.count < y0Complement->binaryOccurrences.count) {
      y0Complement = notY;
      y0 = b->entries[i].literal;
    }
  }
  if (!y0Complement || y0Complement->binaryOccurrences.count == 0)
    return;
  std::vector<QelimLiteral *> found;
  for (QelimOccurrence *o = y0Complement->binaryOccurrences.first; o; o = o->binaryLink.next) {
    QelimClause *c = o->clause;
    QelimLiteral *x = c->entries[0].literal == y0Complement ? c->entries[1].literal : c->entries[0].literal;
    // x needs at least n binary occurrences, one paired with each complement of b's n literals.
    if (x->binaryOccurrences.count < n || (x->occurrenceSignature & t) != t)
      continue;
    // A literal over a variable of b is never taken as a unit.
    bool inB = false;
    for (int i = 0; i < n && !inB; i++) {
      QelimLiteral *y = b->entries[i].literal;
      inB = x->variable == y->variable;
    }
    if (inB || !allBinariesWith(h, x, b, y0))
      continue;
    found.push_back(x);
  }
  // Units are pushed only after the scan over ¬y0's binary clauses has finished.
  for (QelimLiteral *x : found)
    qelim_push_unit(h, x);
}

// A literal s of b that every other literal of b implies is forced true, since either s holds or
// another literal holds and implies it. At most one unit is pushed.
static void hyperUnarySecond(QelimHandle *h, QelimClause *b) {
  int n = b->size;
  uint32_t u = ~0u;
  uint32_t t = 0;
  for (int i = 0; i < n; i++) {
    QelimLiteral *y = b->entries[i].literal;
    QelimLiteral *notY = qelim_complement(h, y);
    u &= literalBit(y) | notY->occurrenceSignature;
    t |= literalBit(notY);
  }
  if (!u)
    return;
  for (int i = 0; i < n; i++) {
    QelimLiteral *s = b->entries[i].literal;
    QelimLiteral *notS = qelim_complement(h, s);
    bool passes = s->binaryOccurrences.count >= n - 1 && (literalBit(s) & u) &&
                  ((literalBit(notS) | s->occurrenceSignature) & t) == t;
    if (!passes) {
      if (notS->binaryOccurrences.empty() || !(notS->occurrenceSignature & b->signature))
        return;
      continue;
    }
    if (allBinariesWith(h, s, b, s)) {
      qelim_push_unit(h, s);
      return;
    }
  }
}

// With hyper1res on, a unit or the empty clause leaves b in the backward queue, so b is processed
// again after the units. The second form is skipped for binary clauses and once the first form
// found units.
static void backwardProcess(QelimHandle *h, QelimClause *b) {
  if (h->opts.hyper1res) {
    hyperUnaryFirst(h, b);
    if (b->size != 2 && h->unitQueue.empty())
      hyperUnarySecond(h, b);
    if (!h->unitQueue.empty() || h->emptyClause)
      return;
  }
  h->backwardQueue.remove(b);
  b->backwardMark = 0;
  // Gate detection runs only after b leaves the queue, and only on clauses longer than two.
  if (h->opts.functions && b->size > 2)
    detectGates(h, b);
}

// Each literal in the forward queue queues every live clause that holds it for backward
// processing. backwardMark keeps a clause in the queue only once.
static void moveForwardQueue(QelimHandle *h) {
  while (QelimLiteral *l = h->forwardQueue.first) {
    h->forwardQueue.remove(l);
    for (QelimOccurrence *o = l->occurrences.first; o; o = o->occurrenceLink.next) {
      QelimClause *c = o->clause;
      if (c->state == QELIM_CLAUSE_LIVE && !c->backwardMark) {
        h->backwardQueue.pushBack(c);
        c->backwardMark = 1;
      }
    }
  }
}

// ---------------------------------------------------------------- simplify

static void movePureCandidates(QelimHandle *h) {
  while (QelimVariable *v = h->pureCandidates.first) {
    h->pureCandidates.remove(v);
    h->pureAssignments.pushBack(v);
  }
}

// Units come before pure literals. Each pending value is cleared when taken, and variables already
// valued or without a pending value are dropped.
static void processAssignments(QelimHandle *h) {
  while (!h->emptyClause) {
    QelimVariable *v = h->unitQueue.first;
    bool fromUnit = v != nullptr;
    if (!v) {
      movePureCandidates(h);
      v = h->pureAssignments.first;
    }
    if (!v)
      return;
    int value;
    if (fromUnit) {
      value = v->unitValue;
      v->unitValue = QELIM_VALUE_NONE;
      h->unitQueue.remove(v);
    } else {
      value = v->pureValue;
      v->pureValue = QELIM_VALUE_NONE;
      h->pureAssignments.remove(v);
    }
    if (v->value != QELIM_VALUE_NONE || value == QELIM_VALUE_NONE)
      continue;
    if (!fromUnit) {
      // Still pure? An existential is set to satisfy its literals, a universal to
      // falsify them; either way the literal the value makes true (universal) or
      // false (existential) must not occur any more.
      QelimLiteral *madeTrue = qelim_literal_of_value(v, value);
      QelimLiteral *forbidden = isUniversal(v) ? madeTrue : qelim_complement(h, madeTrue);
      bool stillPure = true;
      for (QelimOccurrence *o = forbidden->occurrences.first; o && stillPure; o = o->occurrenceLink.next)
        stillPure = o->clause->state != QELIM_CLAUSE_LIVE;
      if (!stillPure)
        continue;
    }
    // Garbage is collected after each assignment unless it derived the empty clause.
    qelim_assign_constant(h, v, value);
    if (!h->emptyClause)
      qelim_collect_garbage(h);
  }
}

// Each round handles units first, then pure literals, then equivalence classes, then one clause
// from the backward queue. It returns when all of these are empty or the empty clause is derived.
void qelim_simplify(QelimHandle *h) {
  if (!h->emptyClause)
    qelim_collect_garbage(h);
  while (!h->emptyClause) {
    if (!h->unitQueue.empty()) {
      qelim_collect_garbage(h);
      processAssignments(h);
      continue;
    }
    movePureCandidates(h);
    // When only backward work is left, the forward queue is moved first, and with both queues
    // empty there is nothing more to do.
    if (h->pureAssignments.empty() && h->classQueue.empty()) {
      moveForwardQueue(h);
      if (h->backwardQueue.empty())
        return;
    }
    if (!h->pureAssignments.empty()) {
      qelim_collect_garbage(h);
      processAssignments(h);
      continue;
    }
    if (!h->classQueue.empty()) {
      substituteClass(h, h->classQueue.first);
      if (!h->emptyClause)
        qelim_collect_garbage(h);
      continue;
    }
    moveForwardQueue(h);
    if (QelimClause *b = h->backwardQueue.first)
      backwardProcess(h, b);
  }
}

// ---------------------------------------------------------------- subsumption

void qelim_subsume_all(QelimHandle *h) {
  // Literal signatures are rebuilt from scratch below, and every clause starts marked as not yet
  // visited.
  for (QelimScope *s = h->outermost; s; s = s->inner)
    for (QelimVariable *v = s->variables.first; v; v = v->scopeLink.next)
      v->literals[0].occurrenceSignature = v->literals[1].occurrenceSignature = 0;
  for (QelimClause *c = h->allClauses.first; c; c = c->allLink.next)
    c->mark = 1;
  // Clauses are visited from last to first. A visited clause has its mark cleared and its
  // signature added to its literals, so each k is compared only with clauses visited before it,
  // which come after it in the list.
  for (QelimClause *k = h->allClauses.last; k; k = k->allLink.prev) {
    uint32_t s = k->signature;
    bool candidate = k->state == QELIM_CLAUSE_LIVE && k->size > 0;
    for (int i = 0; i < k->size && candidate; i++)
      candidate = (k->entries[i].literal->occurrenceSignature & s) == s;
    if (candidate) {
      // The literal of k with the fewest occurrences gives the shortest list to scan.
      QelimLiteral *best = k->entries[0].literal;
      for (int i = 1; i < k->size; i++)
        if (k->entries[i].literal->occurrences.count < best->occurrences.count)
          best = k->entries[i].literal;
      for (QelimOccurrence *o = best->occurrences.first; o; o = o->occurrenceLink.next) {
        QelimClause *d = o->clause;
        if (d == k || d->mark || d->state != QELIM_CLAUSE_LIVE || (d->signature & s) != s)
          continue;
        // With backwardSubsume set, only strictly longer clauses are deleted. Otherwise an
        // equal-size copy such as (b ∨ a) is also deleted under k = (a ∨ b).
        if (h->opts.backwardSubsume ? d->size <= k->size : d->size < k->size)
          continue;
        // Marks k's literals, counts how many of them d holds, then clears the marks. A count
        // equal to k->size means d contains all of k.
        for (int i = 0; i < k->size; i++)
          k->entries[i].literal->mark = 1;
        int found = 0;
        for (int i = 0; i < d->size; i++)
          found += d->entries[i].literal->mark;
        for (int i = 0; i < k->size; i++)
          k->entries[i].literal->mark = 0;
        if (found == k->size)
          qelim_mark_clause_deleted(h, d);
      }
    }
    for (int i = 0; i < k->size; i++)
      k->entries[i].literal->occurrenceSignature |= s;
    k->mark = 0;
  }
  qelim_collect_garbage(h);
}

// Runs only with forwardSubsume on and no empty clause, and simplifies again after the subsumption
// pass.
void qelim_forward_subsumption_step(QelimHandle *h) {
  if (!h->opts.forwardSubsume || h->emptyClause)
    return;
  qelim_collect_garbage(h);
  qelim_subsume_all(h);
  qelim_simplify(h);
}
