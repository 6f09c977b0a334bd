/*
 * Tests QCnf through its QDIMACS printer and reader, its equality and its copies. A new QCnf
 * already holds the unit clause on variable 1, which the header counts. Variable v has the
 * literals 2v and 2v+1, and each prefix entry pairs a quantifier code with a variable.
 */
#include "sat/QCnf.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Sat::QCnf;
using Entries = std::vector<QCnf::PrefixEntry>;

namespace {

std::string qdimacs(const QCnf &qcnf) {
  std::ostringstream os;
  qcnf.print(os);
  return os.str();
}

QCnf parse(const std::string &text) {
  std::istringstream is(text);
  QCnf qcnf;
  qcnf.read(is);
  return qcnf;
}

} // namespace

TEST(QCnfTest, Print) {
  QCnf empty;
  EXPECT_EQ(qdimacs(empty), "p cnf 1 1\n1 0\n");

  QCnf qcnf;
  const uint32_t a = qcnf.newVar() / 2;
  const uint32_t b = qcnf.newVar() / 2;
  const uint32_t c = qcnf.newVar() / 2;
  qcnf.addClause({5, 6});
  qcnf.addClause({8, 7});
  qcnf.addForall(a);
  qcnf.addExists(b);
  qcnf.addExists(c);
  // The three newVar calls give variables 2 to 4, literal 5 prints as -2 and 6 as 3, and prefix
  // lines keep the order of the add calls.
  EXPECT_EQ(qdimacs(qcnf), "p cnf 4 3\na 2 0\ne 3 0\ne 4 0\n1 0\n-2 3 0\n4 -3 0\n");

  QCnf repeated;
  repeated.addExists(1);
  repeated.addExists(1);
  // A repeated entry is kept and printed twice.
  EXPECT_EQ(qdimacs(repeated), "p cnf 1 1\ne 1 0\ne 1 0\n1 0\n");
}

TEST(QCnfTest, Read) {
  QCnf qcnf = parse("p cnf 3 2\na 2 3 0\ne 1 0\n1 0\n-2 3 0\n");
  EXPECT_EQ(qcnf.getNumVars(), 3u);
  // Codes are 2 for a and 1 for e, with one entry per variable on a line; the unit clause 1 is
  // read back as an ordinary clause.
  EXPECT_EQ(qcnf.getPrefix(), (Entries{{2, 2}, {2, 3}, {1, 1}}));
  ASSERT_EQ(qcnf.numClauses(), 2u);
  EXPECT_EQ(qcnf.clause(0).toVector(), std::vector<uint32_t>{2});
  EXPECT_EQ(qcnf.clause(1).toVector(), (std::vector<uint32_t>{5, 6}));

  // A first clause that starts with a negative literal ends the prefix too.
  QCnf negative = parse("p cnf 2 1\ne -2 0\n-1 2 0\n");
  EXPECT_EQ(negative.getPrefix(), (Entries{{1, 2}}));
  ASSERT_EQ(negative.numClauses(), 1u);
  EXPECT_EQ(negative.clause(0).toVector(), (std::vector<uint32_t>{3, 4}));
}

TEST(QCnfTest, IllegalQuantifier) {
  std::istringstream is("p cnf 3 1\ne 1 0\nx 2 0\n1 0\n");
  QCnf qcnf;
  try {
    qcnf.read(is);
    FAIL() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "illegal quantifier!");
  }
  // Entries read before the bad line stay in the prefix.
  EXPECT_EQ(qcnf.getPrefix(), (Entries{{1, 1}}));
}

TEST(QCnfTest, PrintReadRoundTrip) {
  QCnf qcnf;
  for (int i = 0; i < 6; ++i)
    qcnf.newVar();
  qcnf.addClause({4, 9, 12});
  qcnf.addClause({13, 5});
  qcnf.addClause({7});
  qcnf.addForall(2);
  qcnf.addForall(5);
  qcnf.addExists(3);
  qcnf.addForall(4);
  qcnf.addExists(6);
  qcnf.addExists(7);
  const std::string text = qdimacs(qcnf);
  QCnf back = parse(text);
  // Six newVar calls give variables 2 to 7; the text must restore the clauses, the prefix and the
  // variable count.
  EXPECT_EQ(back, qcnf);
  EXPECT_EQ(back.getNumVars(), qcnf.getNumVars());
  EXPECT_EQ(qdimacs(back), text);
}

TEST(QCnfTest, Equality) {
  QCnf a;
  a.newVar();
  a.addClause({4});
  a.addForall(2);
  QCnf moreVariables(a);
  moreVariables.newVar();
  EXPECT_TRUE(a == moreVariables);

  QCnf sameContent;
  sameContent.addClause({4});
  QCnf swapped; // [4] then [2]
  swapped.clearClauses();
  swapped.appendRawClause({4});
  swapped.appendRawClause({2});
  sameContent.addForall(2);
  swapped.addForall(2);
  EXPECT_TRUE(a == sameContent);
  // swapped holds the same two clauses as a, the constant unit and [4], but in the other order,
  // and that alone makes them unequal.
  EXPECT_FALSE(a == swapped);

  QCnf otherPrefix(a);
  otherPrefix.clearPrefix();
  otherPrefix.addExists(2);
  // The same clauses with another quantifier on variable 2 compare unequal.
  EXPECT_FALSE(a == otherPrefix);

  QCnf copy(a);
  EXPECT_EQ(copy.getPrefix(), a.getPrefix());
  EXPECT_EQ(qdimacs(copy), qdimacs(a));
}
