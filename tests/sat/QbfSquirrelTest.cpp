// The cached QBF solver by universal expansion.

#include "sat/QbfTestSupport.h"

#include "support/ProblemStatistics.h"
#include "sat/Squirrel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clauses = std::vector<std::vector<uint32_t>>;
using Prefix = std::vector<Sat::QCnf::PrefixEntry>;

// Copies every clause out as a plain literal vector, in the order the formula yields them, so
// whole clause lists compare with one EXPECT_EQ.
Clauses clausesOf(const Sat::QCnf &qcnf) {
  Clauses clauses;
  for (const auto clause : qcnf.clauses())
    clauses.push_back(clause.toVector());
  return clauses;
}

// A literal is twice its variable plus a sign bit (the support header negates with ^ 1 and
// quantifies literal / 2), so {4, 6} is (2 | 3). Expanding universal 2 makes two copies: one puts
// the constant's literal 2 for it and keeps 6, the other puts the negated constant 3 and renames
// existential 3 to the fresh variable 4 (literal 8), giving four variables.
TEST(QbfSquirrelTest, ExpansionRenamesInnerExistentials) {
  Sat::QCnf qcnf;
  qcnf.newVar();
  qcnf.newVar();
  qcnf.addForall(2);
  qcnf.addExists(3);
  qcnf.addClause({4, 6});
  Sat::Squirrel::expandUniversals(qcnf);
  EXPECT_EQ(clausesOf(qcnf), (Clauses{{2}, {2, 6}, {3, 8}}));
  EXPECT_EQ(qcnf.getPrefix(), (Prefix{{1, 2}, {1, 3}, {1, 4}}));
  EXPECT_EQ(qcnf.getNumVars(), 4u);
}

// With no universal, the clause list comes back ordered and the repeated {6, 4} is kept once. The
// literal order inside a clause is untouched, and no variable is added.
TEST(QbfSquirrelTest, ExpansionWithoutUniversalsOnlySorts) {
  Sat::QCnf qcnf;
  qcnf.newVar();
  qcnf.newVar();
  qcnf.addExists(3);
  qcnf.addClause({6, 4});
  qcnf.addClause({4});
  qcnf.addClause({6, 4});
  Sat::Squirrel::expandUniversals(qcnf);
  EXPECT_EQ(clausesOf(qcnf), (Clauses{{2}, {4}, {6, 4}}));
  EXPECT_EQ(qcnf.getPrefix(), (Prefix{{1, 3}}));
  EXPECT_EQ(qcnf.getNumVars(), 3u);
}

TEST(QbfSquirrelTest, SolvesAndAnswersRepeatedQuestionsFromItsCache) {
  struct Case {
    const char *title;
    Sat::QCnf qcnf;
    bool expected;
    const char *firstOutput;
  };
  // Expanding x in the true instance adds a renamed copy of y (4 variables). In the false one, y
  // lies outside x, so nothing is renamed (3). Each has the constant's unit plus two copies of two
  // clauses, 5 in all.
  const std::vector<Case> cases = {
      {"true", QbfTest::trueInstance(), true, "Squirrel harasses MiniSAT, 4 variables, 5 clauses\n"},
      {"false", QbfTest::falseInstance(), false, "Squirrel harasses MiniSAT, 3 variables, 5 clauses\n"},
  };
  Sat::Squirrel squirrel;
  EXPECT_EQ(squirrel.name(), "Squirrel");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    const uint32_t hits = ProblemStatistics::instance->qbfCacheHits;
    const uint32_t misses = ProblemStatistics::instance->qbfCacheMisses;
    // Starts from the wrong answer, so a solve that never assigns it fails the check.
    bool answer = !c.expected;
    EXPECT_EQ(QbfTest::captureStdout([&] { answer = squirrel.solve(c.qcnf, /*quiet=*/false); }), c.firstOutput);
    EXPECT_EQ(answer, c.expected);

    // A copy, not the same object: the second solve must match by content. It prints nothing, adds
    // one hit, and leaves misses at the one from the first solve.
    const Sat::QCnf again(c.qcnf);
    answer = !c.expected;
    EXPECT_EQ(QbfTest::captureStdout([&] { answer = squirrel.solve(again, /*quiet=*/false); }), "");
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(ProblemStatistics::instance->qbfCacheHits, hits + 1);
    EXPECT_EQ(ProblemStatistics::instance->qbfCacheMisses, misses + 1);
  }
}

// Variables 2, 3, 4 universal, 5 existential: only 5 is dropped. (2 | 5)
// loses a literal, but the constant's unit and (3 | 4) keep theirs, so the
// negation of T & 2 & (3 | 4) is decided: two clauses, satisfiable, false.
TEST(QbfSquirrelTest, ReducedSolveDecidesTheNegationOfWhatIsLeft) {
  Sat::QCnf qcnf;
  for (int i = 0; i < 4; ++i)
    qcnf.newVar();
  qcnf.addForall(2);
  qcnf.addForall(3);
  qcnf.addForall(4);
  qcnf.addExists(5);
  qcnf.addClause({4, 10});
  qcnf.addClause({6, 8});
  Sat::Squirrel squirrel;
  bool answer = true;
  EXPECT_EQ(QbfTest::captureStdout([&] { answer = squirrel.solveReduced(qcnf); }),
            "forall variables: 1 of 4\n"
            "number of clauses: 3\n"
            "number of clauses after removal of forall variables: 3\n"
            "clause size: 3\n"
            "clause size: 3\n"
            "Squirrel harasses MiniSAT, 5 variables, 2 clauses\n");
  EXPECT_FALSE(answer);
}

} // namespace
