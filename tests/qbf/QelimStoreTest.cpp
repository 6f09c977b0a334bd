// Formula store: clause normalisation, universal reduction, backward
// subsumption, index recycling, exported variables and pure-literal bookkeeping.

#include "qbf/QelimTestSupport.h"

#include <gtest/gtest.h>

using namespace QelimTest;

namespace {

// Feeds small prefixes and clauses and checks what the store keeps. The NormaliseCase table feeds
// one clause each and compares the stored literals, the emptyClause flag and any queued unit with
// its value. The other tests check subsumption at add time and clause index reuse after
// qelim_collect_garbage. They also cover scope orders and exported flags, pure-literal candidates
// after a deletion, literal hashes, clause signatures and qelim_deref.
struct NormaliseCase {
  const char *name;
  Prefix prefix;
  Clause input;
  std::vector<Clause> stored;
  bool emptyClause;
  int queuedUnit; // signed index of a queued unit, 0 for none
};

TEST(QelimStore, ClauseNormalisation) {
  // Variable 5 is not in the prefix, so it lands in the default, innermost scope and universal 1
  // stays. A clause of universals only loses every literal. Reducing (1 2) to (1) queues 1 as a
  // TRUE unit.
  const std::vector<NormaliseCase> cases = {
      {"tautology dropped", {{'e', {1, 2}}}, {1, 2, -1}, {}, false, 0},
      {"duplicate literal kept once", {{'e', {1, 2}}}, {2, 1, 2}, {{1, 2}}, false, 0},
      {"literals sorted by index", {{'e', {1, 2, 3}}}, {3, -1, 2}, {{-1, 2, 3}}, false, 0},
      {"inner universal reduced", {{'e', {1}}, {'a', {2}}}, {1, 2}, {{1}}, false, 1},
      {"outer universal kept", {{'a', {2}}, {'e', {1}}}, {1, 2}, {{1, 2}}, false, 0},
      {"universal only clause is empty", {{'a', {1, 2}}}, {1, -2}, {{}}, true, 0},
      {"default scope variable keeps universals", {{'a', {1}}}, {1, 5}, {{1, 5}}, false, 0},
  };
  for (const NormaliseCase &c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    ASSERT_EQ(feed(h, c.prefix, {c.input}), nullptr);
    EXPECT_EQ(liveClauses(h), c.stored);
    EXPECT_EQ(h->emptyClause, c.emptyClause);
    if (c.queuedUnit) {
      // The absolute value of queuedUnit picks the variable, and its sign gives the expected
      // value: positive means TRUE.
      QelimVariable *v = variable(h, c.queuedUnit < 0 ? -c.queuedUnit : c.queuedUnit);
      EXPECT_TRUE(h->unitQueue.contains(v));
      EXPECT_EQ(v->unitValue, c.queuedUnit > 0 ? QELIM_VALUE_TRUE : QELIM_VALUE_FALSE);
    } else {
      EXPECT_TRUE(h->unitQueue.empty());
    }
  }
}

TEST(QelimStore, BackwardSubsumption) {
  {
    Handle h;
    // (1 2) subsumes the earlier (1 2 3) and also the later duplicate.
    ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, {{1, 2, 3}, {1, 2}, {1, 2}}), nullptr);
    EXPECT_EQ(liveClauses(h), (std::vector<Clause>{{1, 2}}));
    EXPECT_EQ(h->closedClauses, 3);
  }
  {
    Environment env{{"QELIM_BACKWARD_SUBSUME", "0"}};
    Handle h;
    ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, {{1, 2, 3}, {1, 2}, {1, 2}}), nullptr);
    EXPECT_EQ(liveClauses(h), (std::vector<Clause>{{1, 2, 3}, {1, 2}, {1, 2}}));
  }
}

TEST(QelimStore, ClauseIndicesAfterCollection) {
  for (const char *recycle : {"1", "0"}) {
    SCOPED_TRACE(recycle);
    Environment env{{"QELIM_RECYCLE_INDICES", recycle}};
    Handle h;
    ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, {{1, 2}, {2, 3}, {-1, 3}}), nullptr);
    QelimClause *first = h->allClauses.first;
    ASSERT_EQ(first->index, 0);
    qelim_mark_clause_deleted(h, first);
    // Collection frees the deleted clause. With recycling, the next clause reuses index 0; without
    // it, the clause gets 3, after 0, 1 and 2.
    qelim_collect_garbage(h);
    QelimClause *added = addClause(h, {-2, -3});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->index, recycle[0] == '1' ? 0 : 3);
  }
}

TEST(QelimStore, ExportedVariablesAndScopeOrders) {
  Handle h;
  // Scopes are numbered 0 to 3 in prefix order. The leading existential blocks, holding 1 and 2,
  // are exported, and leadingExistentialOrder is the order of the last of them. The default scope
  // stays innermost, and the clause takes the scope of variable 4.
  ASSERT_EQ(feed(h, {{'e', {1}}, {'e', {2}}, {'a', {3}}, {'e', {4}}}, {{1, 2, 3, 4}}), nullptr);
  EXPECT_EQ(h->leadingExistentialOrder, 1);
  EXPECT_EQ(variable(h, 1)->scope->order, 0);
  EXPECT_EQ(variable(h, 4)->scope->order, 3);
  EXPECT_EQ(h->innermost, h->defaultScope);
  EXPECT_EQ(h->defaultScope->order, INT_MAX);
  for (int i : {1, 2})
    EXPECT_TRUE(variable(h, i)->exported) << i;
  for (int i : {3, 4})
    EXPECT_FALSE(variable(h, i)->exported) << i;
  EXPECT_EQ(h->maxExportedIndex, 2);
  EXPECT_EQ(h->allClauses.first->scope, variable(h, 4)->scope);
}

TEST(QelimStore, PureLiteralBookkeeping) {
  Handle h;
  ASSERT_EQ(feed(h, {{'a', {1}}, {'e', {2, 3}}}, {{1, 2}, {-2, 3}}), nullptr);
  QelimVariable *u = variable(h, 1), *x = variable(h, 2), *y = variable(h, 3);
  EXPECT_TRUE(h->pureCandidates.contains(u));
  EXPECT_EQ(u->pureValue, QELIM_VALUE_FALSE);  // a universal is set against its literal
  EXPECT_FALSE(h->pureCandidates.contains(x)); // both signs occur
  EXPECT_TRUE(h->pureCandidates.contains(y));
  EXPECT_EQ(y->pureValue, QELIM_VALUE_TRUE);
  // deleting (-2 3) leaves 2 pure
  qelim_mark_clause_deleted(h, h->allClauses.last);
  qelim_collect_garbage(h);
  EXPECT_TRUE(h->pureCandidates.contains(x));
  EXPECT_EQ(x->pureValue, QELIM_VALUE_TRUE);
  EXPECT_EQ(variable(h, 3), nullptr); // no occurrence left: freed
}

TEST(QelimStore, LiteralHashesAndSignatures) {
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {1, 7}}}, {{1, 7}, {-1, 7}}), nullptr);
  // Exact hash values are pinned here, so any change to the hash function shows up.
  EXPECT_EQ(qelim_literal_hash(literal(h, 1)), 2000000011u);
  EXPECT_EQ(qelim_literal_hash(literal(h, -1)), 1551926356u);
  EXPECT_EQ(qelim_literal_hash(literal(h, 7)), 1115098189u);
  EXPECT_EQ(qelim_signature_bit(literal(h, 1)), 10);
  EXPECT_EQ(qelim_signature_bit(literal(h, -1)), 16);
  QelimClause *c = h->allClauses.first;
  // A clause signature ORs one bit per literal: bit 10 for 1, plus the bit of 7.
  EXPECT_EQ(c->signature, (1u << 10) | (1u << qelim_signature_bit(literal(h, 7))));
  // Literal 7 occurs in that clause, so its occurrence signature covers every bit of the clause
  // signature.
  EXPECT_EQ(literal(h, 7)->occurrenceSignature & c->signature, c->signature);
}

TEST(QelimStore, DerefFollowsValuesAndClasses) {
  Handle h;
  ASSERT_EQ(feed(h, {{'e', {1, 2, 3}}}, {{1, 2, 3}}), nullptr);
  // Without a value or a class, deref returns the literal itself.
  EXPECT_EQ(qelim_deref(h, literal(h, -2)), literal(h, -2));
  qelim_merge_equivalent(h, variable(h, 2), literal(h, -1)); // 2 == -1
  EXPECT_EQ(qelim_deref(h, literal(h, 2)), literal(h, -1));
  EXPECT_EQ(qelim_deref(h, literal(h, -2)), literal(h, 1));
  variable(h, 3)->value = QELIM_VALUE_FALSE;
  // A FALSE value makes -3 deref to the handle's true literal and 3 to its false literal.
  EXPECT_EQ(qelim_deref(h, literal(h, -3)), &h->trueLiteral);
  EXPECT_EQ(qelim_deref(h, literal(h, 3)), &h->falseLiteral);
  variable(h, 3)->value = QELIM_VALUE_NONE;
}

} // namespace
