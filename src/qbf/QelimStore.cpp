// Formula store of the built-in QBF solver: scopes, variables with their literal
// pairs, clauses with occurrence lists. Every clause enters through
// qelim_add_clause, which normalises it (values, tautologies, duplicates,
// universal reduction) and may drop it as subsumed. Deletion is deferred:
// clauses are marked and unlinked in batches by qelim_collect_garbage, which
// also frees variables without occurrences and finds pure literals.

#include "qbf/QelimInternal.h"

#include <algorithm>

// Holds the solver's formula: a chain of quantifier scopes, pooled variable records each owning a
// positive and a negative literal, and clauses whose entries are threaded onto the occurrence
// lists of their literals. Every new clause passes through qelim_add_clause, which resolves
// literals to representatives or constants, drops tautologies and duplicate literals, applies
// universal reduction and subsumption checks, and then links the clause into its scope, the
// occurrence lists and the binary-pair hash table. Deletion happens in two steps:
// qelim_mark_clause_deleted only flags a clause and queues it. qelim_collect_garbage later frees
// queued gates, clauses, variables left without occurrences and empty equivalence classes, in that
// order. Per-scope literal and clause sums, dirty lists and the pure, unit and garbage lists are
// all updated as side effects of these calls, so they stay consistent only if callers go through
// them.
static constexpr int variablesPerPoolBlock = 1000;
static constexpr size_t poolHeaderBytes = 16;

// ---------------------------------------------------------------- scopes

static void insertScopeOutsideDefault(QelimHandle *h, QelimScope *s) {
  // The default scope always stays innermost; a new scope is spliced in directly outside it.
  // Creating A and then B gives outermost A, then B, then the default scope.
  QelimScope *d = h->defaultScope;
  s->inner = d;
  s->outer = d->outer;
  if (d->outer)
    d->outer->inner = s;
  else
    h->outermost = s;
  d->outer = s;
}

QelimScope *qelim_create_default_scope(QelimHandle *h) {
  void *raw = qelim_alloc(h, sizeof(QelimScope));
  QelimScope *s = new (raw) QelimScope(&h->memory);
  s->order = QELIM_DEFAULT_ORDER;
  // INT_MAX keeps the default scope after every numbered scope in the sequence-sorted occupied
  // lists.
  s->sequence = INT_MAX;
  s->quantifier = QELIM_EXISTS;
  h->defaultScope = h->outermost = h->innermost = s;
  return s;
}

QelimScope *qelim_new_scope(QelimHandle *h, int quantifier, int order) {
  if (!h->defaultScope)
    qelim_create_default_scope(h);
  void *raw = qelim_alloc(h, sizeof(QelimScope));
  QelimScope *s = new (raw) QelimScope(&h->memory);
  s->order = order;
  s->quantifier = quantifier;
  // Sequences grow by one per created scope, so they reflect creation order, which equals
  // outer-to-inner order for every scope except the default one.
  s->sequence = ++h->scopeSequence;
  insertScopeOutsideDefault(h, s);
  return s;
}

// ---------------------------------------------------------------- heaps

static bool heapAbove(const QelimVariable *a, const QelimVariable *b) {
  // Orders the per-scope heap as a min-heap on cost. Ties go to the smaller index, so two
  // variables of equal cost never compare as equal.
  return a->cost < b->cost || (a->cost == b->cost && a->index < b->index);
}

// Every write into the heap goes through here, so heapPosition always names the slot the variable
// occupies. -1 means the variable is not in the heap.
static void heapPlace(QelimScope *s, int pos, QelimVariable *v) {
  s->heap[pos] = v;
  v->heapPosition = pos;
}

static void siftUp(QelimScope *s, int pos) {
  // Uses the hole technique: parents move down into the hole, and v is written only once, at its
  // final slot.
  QelimVariable *v = s->heap[pos];
  while (pos > 0) {
    int parent = (pos - 1) / 2;
    QelimVariable *p = s->heap[parent];
    if (!heapAbove(v, p))
      break;
    heapPlace(s, pos, p);
    pos = parent;
  }
  heapPlace(s, pos, v);
}

static void siftDown(QelimScope *s, int pos) {
  int n = static_cast<int>(s->heap.size());
  QelimVariable *v = s->heap[pos];
  for (;;) {
    int child = 2 * pos + 1;
    if (child >= n)
      break;
    // Takes the better of the two children so that the promoted child is also above its sibling.
    if (child + 1 < n && heapAbove(s->heap[child + 1], s->heap[child]))
      child++;
    if (!heapAbove(s->heap[child], v))
      break;
    heapPlace(s, pos, s->heap[child]);
    pos = child;
  }
  heapPlace(s, pos, v);
}

void qelim_heap_update(QelimScope *s, QelimVariable *v) {
  if (v->heapPosition < 0)
    return;
  // Only one of the two sifts can move v. The second one reads the position that the first left
  // behind.
  siftUp(s, v->heapPosition);
  siftDown(s, v->heapPosition);
}

void qelim_heap_remove(QelimScope *s, QelimVariable *v) {
  int pos = v->heapPosition;
  if (pos < 0)
    return;
  // The last element fills the removed slot. It may belong above or below that slot, so it is
  // re-sifted in both directions.
  QelimVariable *last = s->heap.back();
  s->heap.pop_back();
  v->heapPosition = -1;
  if (last != v) {
    heapPlace(s, pos, last);
    qelim_heap_update(s, last);
  }
}

// ---------------------------------------------------------------- variables

// Records are handed out from the newest block in order, so that pages of a
// fresh block are only touched once they are needed.
static QelimVariable *takeVariableRecord(QelimHandle *h) {
  // Freed records are reused first, in LIFO order. Only when that list is empty is a record taken
  // from the current block.
  QelimVariable *v = h->variablePool;
  if (v) {
    h->variablePool = v->poolNext;
  } else {
    if (h->poolFresh == h->poolFreshEnd) {
      // Each block is a 16-byte header followed by room for 1000 records. poolBlocks keeps the
      // block start, which is what qelim_release_store later hands back.
      size_t bytes = poolHeaderBytes + variablesPerPoolBlock * sizeof(QelimVariable);
      char *block = static_cast<char *>(qelim_alloc_raw(h, bytes));
      h->poolBlocks.push_back(block);
      h->poolFresh = reinterpret_cast<QelimVariable *>(block + poolHeaderBytes);
      h->poolFreshEnd = h->poolFresh + variablesPerPoolBlock;
    }
    v = h->poolFresh++;
  }
  // The record is rebuilt even when it is reused, which wipes poolNext and every other leftover
  // field. literals[0] is the positive literal and literals[1] the negative one, so indexing by a
  // literal's sign bit finds it.
  new (v) QelimVariable();
  for (int sign = 0; sign < 2; sign++) {
    v->literals[sign].variable = v;
    v->literals[sign].negative = sign;
  }
  return v;
}

static void returnVariableRecord(QelimHandle *h, QelimVariable *v) {
  v->poolNext = h->variablePool;
  h->variablePool = v;
}

// The scopes inside the innermost occupied universal scope changed: sums are
// summed again and the candidate heap is rebuilt when next read.
static void innerBoundChanged(QelimHandle *h) {
  // The bound is the innermost universal scope that still has variables. innerLiterals and
  // innerClauses sum only the occupied scopes inside it, or all occupied scopes when no universal
  // is occupied.
  QelimScope *u = h->occupiedUniversals.last;
  h->innerSequence = u ? u->sequence : 0;
  h->innerLiterals = h->innerClauses = 0;
  for (QelimScope *s = u ? h->occupiedScopes.next(u) : h->occupiedScopes.first; s; s = h->occupiedScopes.next(s)) {
    h->innerLiterals += s->literalSum;
    h->innerClauses += s->clauses.count;
  }
  // The candidate heap depends on the bound, so it is emptied, and the stale list is cleared
  // because it refers to heap entries.
  for (QelimScope *s : h->candidateHeap)
    s->candidatePosition = -1;
  h->candidateHeap.clear();
  while (QelimScope *s = h->staleScopes.first)
    h->staleScopes.remove(s);
  h->candidatesBuilt = false;
}

static void noteScopeOccupied(QelimHandle *h, QelimScope *scope) {
  // occupiedScopes stays sorted by sequence. The scan starts at the back because a scope that is
  // becoming occupied is usually near the inner end.
  QelimScope *position = h->occupiedScopes.last;
  while (position && position->sequence > scope->sequence)
    position = h->occupiedScopes.prev(position);
  h->occupiedScopes.insertAfter(position, scope);
  if (scope->quantifier == QELIM_FORALL) {
    h->occupiedUniversalScopes++;
    QelimScope *u = h->occupiedUniversals.last;
    while (u && u->sequence > scope->sequence)
      u = h->occupiedUniversals.prev(u);
    h->occupiedUniversals.insertAfter(u, scope);
    // Only a new innermost occupied universal moves the bound. An occupied universal further out
    // leaves the inner sums unchanged.
    if (h->occupiedUniversals.last == scope)
      innerBoundChanged(h);
  } else if (scope->sequence > h->innerSequence) {
    // an inner scope (in practice the default one) holds variables again
    h->innerLiterals += scope->literalSum;
    h->innerClauses += scope->clauses.count;
    qelim_note_heap_changed(h, scope);
  }
}

static void noteScopeEmptied(QelimHandle *h, QelimScope *scope) {
  h->occupiedScopes.remove(scope);
  // The sums are taken off before the universal bookkeeping below. If this scope was the bound,
  // innerBoundChanged then recomputes the sums from scratch anyway.
  if (scope->sequence > h->innerSequence) {
    h->innerLiterals -= scope->literalSum;
    h->innerClauses -= scope->clauses.count;
  }
  if (scope->quantifier == QELIM_FORALL) {
    h->occupiedUniversalScopes--;
    bool innermost = h->occupiedUniversals.last == scope;
    h->occupiedUniversals.remove(scope);
    if (innermost)
      innerBoundChanged(h);
  }
}

void qelim_note_scope_sums(QelimHandle *h, QelimScope *s, long literals, long clauses) {
  s->literalSum += literals;
  // Only the scope's own literalSum is kept here; clause counts come from its clause list. The
  // inner totals change only for an occupied scope inside the current bound.
  if (s->sequence > h->innerSequence && h->occupiedScopes.contains(s)) {
    h->innerLiterals += literals;
    h->innerClauses += clauses;
  }
}

void qelim_note_heap_changed(QelimHandle *h, QelimScope *s) {
  // A scope is queued as stale only while it sits in the candidate heap, which is when
  // candidatePosition is 0 or more.
  if (s->candidatePosition >= 0)
    h->staleScopes.pushBack(s);
}

void qelim_note_dirty(QelimHandle *h, QelimVariable *v) {
  QelimScope *s = v->scope;
  s->dirty.pushBack(v);
  if (s->candidatePosition >= 0)
    h->staleScopes.pushBack(s);
}

QelimVariable *qelim_create_variable(QelimHandle *h, int index, QelimScope *scope) {
  if (!scope)
    scope = h->defaultScope;
  QelimVariable *v = takeVariableRecord(h);
  v->index = index;
  v->scope = scope;
  scope->variables.pushBack(v);
  // The scope becomes occupied when it gains its first variable, which can happen again after it
  // emptied.
  if (scope->variables.count == 1)
    noteScopeOccupied(h, scope);
  scope->heap.push_back(v);
  v->heapPosition = static_cast<int>(scope->heap.size()) - 1;
  siftUp(scope, v->heapPosition);
  qelim_note_heap_changed(h, scope);
  // With no prefix given, every variable is exported. Otherwise only existentials in the leading
  // existential block are exported.
  bool onlyScope = h->outermost == h->defaultScope && h->innermost == h->defaultScope;
  if (onlyScope || (scope->quantifier == QELIM_EXISTS && scope->order <= h->leadingExistentialOrder)) {
    v->exported = true;
    if (index > h->maxExportedIndex)
      h->maxExportedIndex = index;
    h->exportedCreated++;
    h->exportedUnvalued++;
  }
  if (static_cast<size_t>(index) >= h->variables.size())
    h->variables.resize(static_cast<size_t>(index) + 1, nullptr);
  h->variables[index] = v;
  // A new variable starts with no occurrences, so it sits on the garbage list. The first clause
  // that uses it takes it off again (see pureBookkeeping). A variable that is never used is freed
  // at the next collection unless it is exported.
  h->garbage.pushBack(v);
  return v;
}

QelimVariable *qelim_find_or_create_variable(QelimHandle *h, int index, QelimScope *scope) {
  if (static_cast<size_t>(index) >= h->variables.size())
    h->variables.resize(static_cast<size_t>(index) + 1, nullptr);
  if (h->variables[index])
    return h->variables[index];
  return qelim_create_variable(h, index, scope);
}

static void leaveClass(QelimHandle *h, QelimVariable *v) {
  // Keeps the class's removed and eliminating counters in step with its members. A class that
  // loses its last member is queued for release; if the representative leaves, the first remaining
  // member takes over and the class is queued again.
  QelimEquivalenceClass *e = v->equivalenceClass;
  if (!e)
    return;
  e->members.remove(v);
  if (v->removed)
    e->removedCount--;
  if (v->eliminating)
    e->eliminatingCount--;
  v->equivalenceClass = nullptr;
  v->parity = 0;
  if (e->members.empty()) {
    e->representative = nullptr;
    h->classQueue.remove(e);
    h->classesToFree.pushBack(e);
  } else if (e->representative == v) {
    e->representative = e->members.first;
    h->classQueue.pushBack(e);
  }
}

void qelim_delete_variable(QelimHandle *h, QelimVariable *v) {
  h->garbage.remove(v);
  // removedCount is raised only on the first removal, so a repeated call does not count the same
  // member twice.
  if (v->equivalenceClass && !v->removed)
    v->equivalenceClass->removedCount++;
  v->removed = true;
  // An exported record is never freed, so its value can still be queried and reported after it has
  // been removed from the formula.
  if (v->exported) {
    h->exportedRemoved.pushBack(v);
    return;
  }
  h->pureAssignments.remove(v);
  h->pureCandidates.remove(v);
  h->unitQueue.remove(v);
  QelimScope *s = v->scope;
  s->dirty.remove(v);
  qelim_heap_remove(s, v);
  qelim_note_heap_changed(h, s);
  s->variables.remove(v);
  if (s->variables.empty())
    noteScopeEmptied(h, s);
  v->freed = true;
  v->scope = nullptr;
  if (v->value != QELIM_VALUE_NONE)
    h->valuedVariables--;
  for (int sign = 0; sign < 2; sign++)
    h->forwardQueue.remove(&v->literals[sign]);
  leaveClass(h, v);
  // The index is recorded for reuse, and the slot in h->variables is cleared, so
  // qelim_find_or_create_variable builds a fresh record for this index later.
  h->freeVariableIndices.push_back(v->index);
  h->variables[v->index] = nullptr;
  returnVariableRecord(h, v);
}

// ---------------------------------------------------------------- literals

QelimLiteral *qelim_deref(QelimHandle *h, QelimLiteral *l) {
  if (qelim_is_constant(l))
    return l;
  QelimVariable *v = l->variable;
  int negative = l->negative;
  // Maps the literal through its class: the parities of v and of the representative are XORed into
  // the sign. For example, with v parity 1, representative parity 0 and l positive, the sign
  // becomes 1, giving the representative's negative literal.
  if (v->equivalenceClass && v->equivalenceClass->representative) {
    QelimVariable *r = v->equivalenceClass->representative;
    negative ^= v->parity ^ r->parity;
    v = r;
  }
  if (v->value == QELIM_VALUE_NONE)
    return &v->literals[negative];
  // A valued variable collapses to a shared constant. A literal is true when the variable is TRUE
  // and the literal is positive, or FALSE and the literal is negative.
  bool isTrue = (v->value == QELIM_VALUE_TRUE) != (negative != 0);
  return isTrue ? &h->trueLiteral : &h->falseLiteral;
}

uint32_t qelim_literal_hash(QelimLiteral *l) {
  // The hash depends only on the variable index and the sign, so it is computed once and cached in
  // the literal.
  if (!l->hashKnown) {
    uint32_t x = static_cast<uint32_t>(l->variable->index) * 2000000011u;
    if (l->negative)
      x = (x + 1u) * 1000000007u;
    l->hash = x;
    l->hashKnown = true;
  }
  return l->hash;
}

int qelim_signature_bit(QelimLiteral *l) {
  if (!l->signatureBitKnown) {
    uint32_t x = qelim_literal_hash(l);
    // Folds three byte-shifted copies of the hash and keeps 5 bits, so each literal owns one of
    // the 32 bits of a clause signature.
    l->signatureBit = static_cast<int>(((x >> 16) ^ (x >> 8) ^ x) & 31u);
    l->signatureBitKnown = true;
  }
  return l->signatureBit;
}

uint32_t qelim_sequence_hash(QelimLiteral *const *literals, int n) {
  uint32_t x = 0;
  for (int k = 0; k < n; k++) {
    // Each step shifts the running value left by 4 bits and adds the next literal's hash. Bits
    // that would leave the top are folded back in through the x >> 28 term, so the order of
    // literals matters. An empty sequence hashes to 0.
    uint32_t y = qelim_literal_hash(literals[k]) + 16u * x;
    if (x >= (1u << 28))
      y ^= x >> 28;
    x = y;
  }
  return x;
}

// ---------------------------------------------------------------- units

void qelim_push_unit(QelimHandle *h, QelimLiteral *l) {
  // A false unit means the formula is false; a true unit is simply ignored.
  if (qelim_is_constant(l)) {
    if (l == &h->falseLiteral)
      h->emptyClause = true;
    return;
  }
  QelimVariable *v = l->variable;
  // A variable fixed by a unit is no longer a pure-literal candidate.
  h->pureCandidates.remove(v);
  h->pureAssignments.remove(v);
  v->pureValue = QELIM_VALUE_NONE;
  // A unit clause over a universal variable is false for one choice of that variable, so the whole
  // formula is false.
  if (v->scope->quantifier == QELIM_FORALL) {
    h->emptyClause = true;
    return;
  }
  int w = l->negative ? QELIM_VALUE_FALSE : QELIM_VALUE_TRUE;
  if (v->value == QELIM_VALUE_NONE) {
    // The first unit for a variable fixes the queued value. A later unit with the opposite sign,
    // or one that contradicts an existing value, yields the empty clause.
    if (!h->unitQueue.contains(v)) {
      h->unitQueue.pushBack(v);
      v->unitValue = w;
    } else if (v->unitValue != w) {
      h->emptyClause = true;
    }
  } else if (v->value != w) {
    h->emptyClause = true;
  }
}

// ---------------------------------------------------------------- binary hash

static void sortedPair(QelimLiteral *a, QelimLiteral *b, QelimLiteral **pair) {
  // Sorts by variable index, the same order qelim_add_clause uses for entries, so a lookup can
  // compare entries position by position.
  if (a->variable->index <= b->variable->index) {
    pair[0] = a;
    pair[1] = b;
  } else {
    pair[0] = b;
    pair[1] = a;
  }
}

QelimClause *qelim_find_binary_clause(QelimHandle *h, QelimLiteral *a, QelimLiteral *b) {
  if (h->binaryTable.empty() || qelim_is_constant(a) || qelim_is_constant(b))
    return nullptr;
  QelimLiteral *pair[2];
  sortedPair(a, b, pair);
  uint32_t hash = qelim_sequence_hash(pair, 2);
  // The table size is a power of two, so masking the hash picks the bucket. Only live clauses
  // match, because a clause marked deleted keeps its chain link until it is freed.
  for (QelimClause *c = h->binaryTable[hash & (h->binaryTable.size() - 1)]; c; c = c->hashNext)
    if (c->state == QELIM_CLAUSE_LIVE && c->entries[0].literal == pair[0] && c->entries[1].literal == pair[1])
      return c;
  return nullptr;
}

static uint32_t clauseBinaryHash(QelimClause *c) {
  QelimLiteral *pair[2] = {c->entries[0].literal, c->entries[1].literal};
  return qelim_sequence_hash(pair, 2);
}

static void hashInsert(QelimHandle *h, QelimClause *c) {
  size_t buckets = h->binaryTable.size();
  // The table doubles once the number of entries reaches the number of buckets. Each chain is
  // re-threaded by appending at the end of its new bucket, which keeps the relative order of
  // clauses.
  if (static_cast<size_t>(h->binaryTableCount) >= buckets) {
    QelimVector<QelimClause *> old(QelimAllocator<QelimClause *>(&h->memory));
    old.swap(h->binaryTable);
    h->binaryTable.assign(buckets * 2, nullptr);
    for (QelimClause *chain : old) {
      while (chain) {
        QelimClause *next = chain->hashNext;
        chain->hashNext = nullptr;
        QelimClause **slot = &h->binaryTable[clauseBinaryHash(chain) & (h->binaryTable.size() - 1)];
        while (*slot)
          slot = &(*slot)->hashNext;
        *slot = chain;
        chain = next;
      }
    }
  }
  QelimClause **slot = &h->binaryTable[clauseBinaryHash(c) & (h->binaryTable.size() - 1)];
  // A new clause goes in front of an existing clause with the same literal pair, or at the end of
  // the chain, so equal pairs stay next to each other.
  while (*slot && !((*slot)->entries[0].literal == c->entries[0].literal &&
                    (*slot)->entries[1].literal == c->entries[1].literal))
    slot = &(*slot)->hashNext;
  c->hashNext = *slot;
  *slot = c;
  c->inHash = true;
  h->binaryTableCount++;
}

static void hashRemove(QelimHandle *h, QelimClause *c) {
  if (!c->inHash)
    return;
  // The bucket is computed from the clause's current entries, so the entries must not be changed
  // while the clause is in the table.
  QelimClause **slot = &h->binaryTable[clauseBinaryHash(c) & (h->binaryTable.size() - 1)];
  while (*slot && *slot != c)
    slot = &(*slot)->hashNext;
  if (*slot)
    *slot = c->hashNext;
  c->hashNext = nullptr;
  c->inHash = false;
  h->binaryTableCount--;
}

// ---------------------------------------------------------------- clauses

static size_t clauseBytes(int n) { return sizeof(QelimClause) + n * sizeof(QelimOccurrence); }

// Clauses with more literals go to malloc directly.
static constexpr int cachedClauseSizes = 64;

// The caller constructs the clause and its entries in place, so a reused
// block needs no clearing.
static QelimClause *allocateClause(QelimHandle *h, int n) {
  // Sizes below 64 reuse cached blocks of exactly that size. The memory counter is raised again on
  // reuse because releaseClause lowered it when the block was cached.
  if (n < cachedClauseSizes && static_cast<size_t>(n) < h->clauseBlockCache.size() && !h->clauseBlockCache[n].empty()) {
    void *block = h->clauseBlockCache[n].back();
    h->clauseBlockCache[n].pop_back();
    h->memory.add(clauseBytes(n));
    return static_cast<QelimClause *>(block);
  }
  void *block = malloc(clauseBytes(n));
  if (!block)
    throw std::bad_alloc();
  h->memory.add(clauseBytes(n));
  return static_cast<QelimClause *>(block);
}

static void releaseClause(QelimHandle *h, QelimClause *c) {
  const int n = c->size;
  if (n >= cachedClauseSizes) {
    qelim_release(h, c, clauseBytes(n));
    return;
  }
  // The cache has one list per clause size and grows on demand to size n+1. A cached block no
  // longer counts as used memory, but it stays allocated until qelim_release_store frees it.
  if (h->clauseBlockCache.size() <= static_cast<size_t>(n))
    h->clauseBlockCache.resize(n + 1);
  h->memory.sub(clauseBytes(n));
  h->clauseBlockCache[n].push_back(c);
}

static int pureValueFor(QelimLiteral *l) {
  bool existential = l->variable->scope->quantifier == QELIM_EXISTS;
  bool makesTrue = existential;
  // existential: the value making l true; universal: the value making l false
  bool positiveValue = (l->negative == 0) == makesTrue;
  return positiveValue ? QELIM_VALUE_TRUE : QELIM_VALUE_FALSE;
}

static void pureBookkeeping(QelimHandle *h, QelimLiteral *l) {
  QelimVariable *v = l->variable;
  // Being on the garbage list means the variable had no occurrences, so this literal is its first.
  // That makes it a pure candidate in this literal's polarity, unless a unit is already queued for
  // it.
  bool wasGarbage = h->garbage.contains(v);
  if (wasGarbage)
    h->garbage.remove(v);
  int want = pureValueFor(l);
  if (wasGarbage && !h->pureCandidates.contains(v) && !h->unitQueue.contains(v)) {
    h->pureCandidates.pushBack(v);
    v->pureValue = want;
  } else if (h->pureCandidates.contains(v) && v->pureValue != want) {
    h->pureCandidates.remove(v);
    v->pureValue = QELIM_VALUE_NONE;
  }
}

static void recalculateSignatures(QelimHandle *h) {
  // occurrenceSignature only ever gains bits as clauses are added. This rebuild clears every
  // literal and then ORs in the signatures of the clauses that are not deleted, removing bits left
  // by deleted clauses.
  for (QelimScope *s = h->outermost; s; s = s->inner)
    for (QelimVariable *v = s->variables.first; v; v = v->scopeLink.next)
      v->literals[0].occurrenceSignature = v->literals[1].occurrenceSignature = 0;
  for (QelimScope *s = h->outermost; s; s = s->inner)
    for (QelimClause *c = s->clauses.first; c; c = c->scopeLink.next)
      if (c->state != QELIM_CLAUSE_DELETED)
        for (int i = 0; i < c->size; i++)
          c->entries[i].literal->occurrenceSignature |= c->signature;
}

static bool backwardSubsumed(QelimHandle *h, QelimLiteral **lits, int n) {
  uint32_t signature = 0;
  for (int i = 0; i < n; i++)
    signature |= 1u << qelim_signature_bit(lits[i]);
  QelimLiteral *best = nullptr;
  for (int i = 0; i < n; i++) {
    // Any clause that contains every literal of the new clause contributes its signature to each
    // of those literals. If one literal's occurrence signature lacks a needed bit, no such clause
    // exists and the scan is skipped.
    if ((lits[i]->occurrenceSignature & signature) != signature)
      return false;
    // Scanning the occurrences of the rarest literal is enough, because a superset clause must
    // contain every literal.
    if (!best || lits[i]->occurrences.count < best->occurrences.count)
      best = lits[i];
  }
  bool duplicate = false;
  for (QelimOccurrence *o = best->occurrences.first; o; o = o->occurrenceLink.next) {
    QelimClause *d = o->clause;
    if (d->state == QELIM_CLAUSE_DELETED || (d->signature & signature) != signature || d->size < n)
      continue;
    // Literals are marked before each candidate is checked. Clause literals are distinct, so a
    // count equal to n means d contains the whole new clause.
    for (int i = 0; i < n; i++)
      lits[i]->mark = 1;
    int found = 0;
    for (int i = 0; i < d->size; i++)
      found += d->entries[i].literal->mark;
    for (int i = 0; i < n; i++)
      lits[i]->mark = 0;
    if (found == n) {
      // An existing clause with exactly the same literals makes the new one a duplicate, so it is
      // dropped. A strict superset is subsumed by the new clause and is marked deleted instead.
      if (d->size == n)
        duplicate = true;
      else
        qelim_mark_clause_deleted(h, d);
    }
  }
  return duplicate;
}

QelimClause *qelim_add_clause(QelimHandle *h, const char *origin) {
  (void)origin;
  QelimVector<QelimLiteral *> &buffer = h->literalBuffer;
  size_t count = buffer.size();
  bool dropped = false;
  size_t processed = 0;
  for (; processed < count; processed++) {
    // The buffer is rewritten with resolved literals, so the later steps see representatives and
    // constants. A true literal satisfies the clause.
    QelimLiteral *l = qelim_deref(h, buffer[processed]);
    buffer[processed] = l;
    if (l == &h->trueLiteral) {
      dropped = true;
      break;
    }
    if (l == &h->falseLiteral)
      continue;
    int sign = l->negative ? -1 : 1;
    // The variable mark stores +1 or -1 for the sign already seen, so the opposite sign later in
    // the clause makes it a tautology. For example, the literals 4, 7 and -4 break at -4.
    if (l->variable->mark == -sign) {
      dropped = true;
      break;
    }
    l->variable->mark = sign;
  }
  // When the loop breaks, the literal at the break point is also cleared, because its variable may
  // carry a mark from an earlier literal.
  for (size_t i = 0; i < processed + (dropped ? 1 : 0) && i < count; i++)
    if (!qelim_is_constant(buffer[i]))
      buffer[i]->variable->mark = 0;
  if (dropped) {
    buffer.clear();
    return nullptr;
  }

  // Universal reduction: literals quantified inside the innermost existential of the clause are
  // removed. With no existential literal the limit stays -1, so every literal goes and the clause
  // becomes empty.
  int innermostExistential = -1;
  for (QelimLiteral *l : buffer)
    if (!qelim_is_constant(l) && l->variable->scope->quantifier == QELIM_EXISTS &&
        l->variable->scope->order > innermostExistential)
      innermostExistential = l->variable->scope->order;

  size_t n = 0;
  for (size_t i = 0; i < count; i++) {
    QelimLiteral *l = buffer[i];
    if (qelim_is_constant(l))
      continue;
    QelimVariable *v = l->variable;
    // The mark now means "already kept", which removes duplicate literals while compacting the
    // buffer.
    if (v->mark || v->scope->order > innermostExistential)
      continue;
    v->mark = 1;
    buffer[n++] = l;
  }
  buffer.resize(n);
  for (QelimLiteral *l : buffer)
    l->variable->mark = 0;

  if (h->opts.backwardSubsume && n > 0 && backwardSubsumed(h, buffer.data(), static_cast<int>(n))) {
    buffer.clear();
    return nullptr;
  }

  QelimClause *c = allocateClause(h, static_cast<int>(n));
  new (c) QelimClause();
  // The entries live in the same block, directly after the header.
  c->entries = reinterpret_cast<QelimOccurrence *>(c + 1);
  c->size = static_cast<int>(n);
  // With recycling on, the index of a freed clause is reused; otherwise h->clauses grows by one
  // slot.
  if (h->opts.recycleIndices && !h->freeClauseIndices.empty()) {
    c->index = h->freeClauseIndices.back();
    h->freeClauseIndices.pop_back();
  } else {
    c->index = static_cast<int>(h->clauses.size());
    h->clauses.push_back(nullptr);
  }
  h->clauses[c->index] = c;

  // Entries sorted by variable index make the first two entries of a binary clause the same pair
  // that sortedPair produces for hash lookups.
  std::sort(buffer.begin(), buffer.end(),
            [](const QelimLiteral *a, const QelimLiteral *b) { return a->variable->index < b->variable->index; });
  for (size_t i = 0; i < n; i++) {
    new (&c->entries[i]) QelimOccurrence();
    c->entries[i].literal = buffer[i];
  }
  buffer.clear();
  for (size_t i = 0; i < n; i++) {
    QelimLiteral *l = c->entries[i].literal;
    QelimVariable *v = l->variable;
    QelimScope *vs = v->scope;
    // The clause belongs to the scope of its innermost literal. When a literal with a higher order
    // appears, the clause and its sums move to that scope.
    if (!c->scope || vs->order > c->scope->order) {
      if (c->scope) {
        c->scope->clauses.remove(c);
        qelim_note_scope_sums(h, c->scope, -c->size, -1);
      }
      c->scope = vs;
      vs->clauses.pushBack(c);
      qelim_note_scope_sums(h, vs, c->size, 1);
    }
    pureBookkeeping(h, l);
    QelimOccurrence *o = &c->entries[i];
    o->clause = c;
    l->occurrences.pushBack(o);
    l->sizeSum += c->size;
    qelim_note_dirty(h, v);
    h->stepLiteralDelta++;
  }
  if (n == 2) {
    c->entries[0].literal->binaryOccurrences.pushBack(&c->entries[0]);
    c->entries[1].literal->binaryOccurrences.pushBack(&c->entries[1]);
  }
  c->state = QELIM_CLAUSE_LIVE;
  h->liveClauses++;

  if (n == 0) {
    h->emptyClause = true;
  } else if (n == 1) {
    qelim_push_unit(h, c->entries[0].literal);
  } else if (n == 2 && h->opts.equivalences) {
    QelimLiteral *a = c->entries[0].literal;
    QelimLiteral *b = c->entries[1].literal;
    QelimLiteral *notA = qelim_complement(h, a);
    QelimLiteral *notB = qelim_complement(h, b);
    hashInsert(h, c);
    if (qelim_find_binary_clause(h, notA, notB)) {
      // a == -b: replace the variable quantified further inside
      QelimVariable *va = a->variable;
      QelimVariable *vb = b->variable;
      bool replaceA =
          va->scope->order > vb->scope->order || (va->scope->order == vb->scope->order && va->index > vb->index);
      if (replaceA)
        qelim_substitute(h, va, a->negative ? b : notB);
      else
        qelim_substitute(h, vb, b->negative ? a : notA);
    }
    if (h->opts.binstrengthen) {
      // The clauses (a or b) and (a or not b) resolve to the unit a.
      if (qelim_find_binary_clause(h, a, notB))
        qelim_push_unit(h, a);
      if (qelim_find_binary_clause(h, b, notA))
        qelim_push_unit(h, b);
    }
    if (h->opts.forwardProcessing) {
      h->forwardQueue.pushBack(notA);
      h->forwardQueue.pushBack(notB);
    }
  }
  if (n >= 2 && h->opts.backwardProcessing) {
    h->backwardQueue.pushBack(c);
    c->backwardMark = 1;
  }

  if (h->recalcCountdown == 0) {
    // The countdown is set to recalcSigs times the live clause count and only falls as clauses are
    // deleted. Signatures are therefore rebuilt after roughly that many deletions.
    h->recalcCountdown = h->opts.recalcSigs * h->liveClauses;
    if (h->outermost)
      recalculateSignatures(h);
  }
  // This runs after the possible rebuild, so the new clause's own bits are added to its literals
  // either way.
  for (int i = 0; i < c->size; i++)
    c->signature |= 1u << qelim_signature_bit(c->entries[i].literal);
  for (int i = 0; i < c->size; i++)
    c->entries[i].literal->occurrenceSignature |= c->signature;
  h->allClauses.pushBack(c);
  return c;
}

void qelim_mark_clause_deleted(QelimHandle *h, QelimClause *c) {
  // Marking is idempotent and applies only to live clauses.
  if (h->deletedClauses.contains(c) || c->state != QELIM_CLAUSE_LIVE)
    return;
  c->state = QELIM_CLAUSE_DELETED;
  h->liveClauses--;
  if (h->opts.recalcSigs && h->recalcCountdown > 0)
    h->recalcCountdown--;
  h->deletedClauses.pushBack(c);
  h->backwardQueue.remove(c);
  c->backwardMark = 0;
  for (QelimGate *g = c->gates.first; g; g = g->clauseLink.next)
    h->gatesToDelete.pushBack(g);
  // Binary occurrences are unlinked right away so that binary lookups stop seeing the clause. The
  // ordinary occurrences stay until freeClause, which is why occurrence scans check the clause
  // state.
  if (c->size == 2) {
    c->entries[0].literal->binaryOccurrences.remove(&c->entries[0]);
    c->entries[1].literal->binaryOccurrences.remove(&c->entries[1]);
  }
}

static void freeClause(QelimHandle *h, QelimClause *c) {
  if (c->inHash)
    hashRemove(h, c);
  if (c->scope) {
    c->scope->clauses.remove(c);
    qelim_note_scope_sums(h, c->scope, -c->size, -1);
  }
  // Input clauses are written to recordedInput as a zero-terminated list of signed indices before
  // they disappear, so they can be replayed through source kind 1.
  if (h->recordInput && c->input) {
    for (int i = 0; i < c->size; i++)
      h->recordedInput.push_back(qelim_signed_index(c->entries[i].literal));
    h->recordedInput.push_back(0);
  }
  for (int i = 0; i < c->size; i++) {
    QelimLiteral *l = c->entries[i].literal;
    QelimVariable *v = l->variable;
    l->sizeSum -= c->size;
    l->occurrences.remove(&c->entries[i]);
    l->binaryOccurrences.remove(&c->entries[i]);
    qelim_note_dirty(h, v);
    int occurrences = v->literals[0].occurrences.count + v->literals[1].occurrences.count;
    if (occurrences > 0) {
      // When this literal loses its last occurrence but the variable still has others, only the
      // complement occurs, so the variable becomes a pure candidate in the complement's polarity.
      if (!v->eliminating && v->value == QELIM_VALUE_NONE && l->occurrences.count == 0 && !h->unitQueue.contains(v)) {
        h->pureCandidates.pushBack(v);
        v->pureValue = pureValueFor(qelim_complement(h, l));
      }
    } else {
      // A variable with no occurrences left goes back on the garbage list and forgets any pending
      // unit or pure value.
      h->garbage.pushBack(v);
      h->unitQueue.remove(v);
      h->pureCandidates.remove(v);
      h->pureAssignments.remove(v);
      v->unitValue = v->pureValue = QELIM_VALUE_NONE;
    }
    h->stepLiteralDelta--;
  }
  h->deletedClauses.remove(c);
  h->backwardQueue.remove(c);
  h->allClauses.remove(c);
  h->freeClauseIndices.push_back(c->index);
  h->clauses[c->index] = nullptr;
  releaseClause(h, c);
}

void qelim_collect_garbage(QelimHandle *h) {
  // The order matters: gates refer to clauses, freeing clauses can put variables on the garbage
  // list, and deleting variables can empty equivalence classes.
  while (h->gatesToDelete.first)
    qelim_release_gate(h, h->gatesToDelete.first);
  while (QelimClause *c = h->deletedClauses.first) {
    // The state changes before the clause is unlinked, so lookups that check for LIVE skip it
    // while it is being freed.
    c->state = QELIM_CLAUSE_FREEING;
    freeClause(h, c);
  }
  while (h->garbage.first)
    qelim_delete_variable(h, h->garbage.first);
  while (QelimEquivalenceClass *e = h->classesToFree.first)
    qelim_release_class(h, e);
}

// ---------------------------------------------------------------- release

void qelim_release_store(QelimHandle *h) {
  while (h->allGates.first)
    qelim_release_gate(h, h->allGates.first);
  for (QelimGateInputs *&chain : h->gateTable) {
    while (chain) {
      QelimGateInputs *next = chain->hashNext;
      chain->~QelimGateInputs();
      qelim_release(h, chain, sizeof(QelimGateInputs));
      chain = next;
    }
  }
  while (QelimEquivalenceClass *e = h->allClasses.first) {
    // Members are detached first so the class is empty when it is released.
    while (QelimVariable *m = e->members.first) {
      e->members.remove(m);
      m->equivalenceClass = nullptr;
    }
    h->classQueue.remove(e);
    h->classesToFree.pushBack(e);
    qelim_release_class(h, e);
  }
  // Variables are not unlinked here, because the whole store is being discarded.
  while (QelimClause *c = h->allClauses.first) {
    h->allClauses.remove(c);
    h->clauses[c->index] = nullptr;
    releaseClause(h, c);
  }
  // Cached blocks were already taken off the memory counter when they were cached, so they are
  // freed directly.
  for (std::vector<void *> &blocks : h->clauseBlockCache)
    for (void *block : blocks)
      free(block);
  h->clauseBlockCache.clear();
  for (QelimScope *s = h->outermost; s;) {
    QelimScope *next = s->inner;
    s->~QelimScope();
    qelim_release(h, s, sizeof(QelimScope));
    s = next;
  }
  h->outermost = h->innermost = h->defaultScope = nullptr;
  h->occupiedScopes = {};
  h->occupiedUniversalScopes = 0;
  h->occupiedUniversals = {};
  h->staleScopes = {};
  h->candidateHeap.clear();
  h->candidatesBuilt = false;
  // Variable records are never freed one by one; releasing the pool blocks frees every record at
  // once.
  size_t blockBytes = poolHeaderBytes + variablesPerPoolBlock * sizeof(QelimVariable);
  for (void *block : h->poolBlocks)
    qelim_release(h, block, blockBytes);
  h->poolBlocks.clear();
  h->variablePool = h->poolFresh = h->poolFreshEnd = nullptr;
  QelimVector<QelimVariable *>().swap(h->variables);
}

// ---------------------------------------------------------------- sources

bool qelim_source_next(QelimHandle *h, QelimClauseSource *source, int *value) {
  switch (source->kind) {
  case 0:
    for (;;) {
      // Kind 0 walks all clauses in allLink order, yielding literals one at a time, and yields 0
      // after each clause. Clauses that are not live are skipped whole. With existentialOnly, a
      // clause whose literals are all universal still yields its 0.
      QelimClause *c = source->clause;
      if (!c)
        return false;
      if (c->state != QELIM_CLAUSE_LIVE) {
        source->clause = c->allLink.next;
        source->position = 0;
        continue;
      }
      if (source->position < c->size) {
        QelimLiteral *l = c->entries[source->position++].literal;
        if (source->existentialOnly && l->variable->scope->quantifier != QELIM_EXISTS)
          continue;
        *value = qelim_signed_index(l);
        return true;
      }
      source->clause = c->allLink.next;
      source->position = 0;
      *value = 0;
      return true;
    }
  case 1:
    // Kind 1 replays the recorded input clauses verbatim.
    if (source->recordPosition >= h->recordedInput.size())
      return false;
    *value = h->recordedInput[source->recordPosition++];
    return true;
  default:
    // The default kind lists assigned variables up to maxExportedIndex as unit lines. For example,
    // variable 3 with value false yields -3 and then 0.
    if (source->pendingZero) {
      source->pendingZero = false;
      *value = 0;
      return true;
    }
    while (++source->index <= h->maxExportedIndex) {
      int i = source->index;
      if (i >= static_cast<int>(h->variables.size()))
        return false;
      QelimVariable *v = h->variables[i];
      if (!v || v->value == QELIM_VALUE_NONE)
        continue;
      *value = v->value == QELIM_VALUE_TRUE ? i : -i;
      source->pendingZero = true;
      return true;
    }
    return false;
  }
}
