/*
 * Checks the MiniSAT wrapper on small Cnf instances. solve answers and sets the state, and value
 * reads a literal under the last model. printModel lists the model's variables, and nextModel
 * steps on to further models after a successful solve. newVar returns a literal, and x ^ 1 is its
 * negation.
 */
#include "sat/MinisatSolver.h"

#include "sat/Cnf.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

using Sat::Cnf;
using Sat::MinisatSolver;

TEST(MinisatSolverTest, ConstantTrueOnly) {
  Cnf cnf;
  MinisatSolver solver;
  EXPECT_EQ(solver.name(), "MiniSAT");
  EXPECT_EQ(solver.getState(), MinisatSolver::NONE);
  ASSERT_TRUE(solver.solve(cnf));
  EXPECT_EQ(solver.getState(), MinisatSolver::SATISFIABLE);
  // An empty Cnf still holds variable 1 set true: literal 2 reads 2 and its negation 3 reads 0, so
  // the tests take 2 as true and 0 as false.
  EXPECT_EQ(solver.value(2), 2);
  EXPECT_EQ(solver.value(3), 0);
  std::ostringstream os;
  solver.printModel(os);
  EXPECT_EQ(os.str(), "var[1]=1\n");
}

TEST(MinisatSolverTest, ComplementaryUnits) {
  Cnf cnf;
  const uint32_t a = cnf.newVar();
  cnf.addClause({a});
  cnf.addClause({a ^ 1u});
  cnf.addClause({cnf.newVar()});
  MinisatSolver solver;
  EXPECT_FALSE(solver.solve(cnf));
  EXPECT_EQ(solver.getState(), MinisatSolver::UNSATISFIABLE);
  EXPECT_FALSE(solver.nextModel());
}

TEST(MinisatSolverTest, ModelValuesAndIndependentSolves) {
  Cnf first;
  const uint32_t a = first.newVar();
  const uint32_t b = first.newVar();
  first.addClause({a ^ 1u});
  first.addClause({a, b});
  MinisatSolver solver;
  ASSERT_TRUE(solver.solve(first));
  EXPECT_EQ(solver.value(a), 0);
  EXPECT_EQ(solver.value(a ^ 1u), 2);
  EXPECT_EQ(solver.value(b), 2);
  std::ostringstream os;
  solver.printModel(os);
  // The model lists variable 1 first, then a as variable 2, forced false by its unit, and b as
  // variable 3, forced true by the clause a or b.
  EXPECT_EQ(os.str(), "var[1]=1\nvar[2]=0\nvar[3]=1\n");

  Cnf second;
  second.addClause({second.newVar()});
  ASSERT_TRUE(solver.solve(second));
  EXPECT_EQ(solver.value(4), 2);
  // The second solve uses only its own Cnf: literal 4 is now its unit, and variable 4 lies beyond
  // this model.
  EXPECT_EQ(solver.value(8), 1); // beyond the model
}

TEST(MinisatSolverTest, EnumeratesEveryModelOnce) {
  // a, b and c free, d equal to a: exactly 8 models.
  Cnf cnf;
  const uint32_t a = cnf.newVar();
  const uint32_t b = cnf.newVar();
  const uint32_t c = cnf.newVar();
  const uint32_t d = cnf.newVar();
  cnf.addClause({a ^ 1u, d});
  cnf.addClause({a, d ^ 1u});
  cnf.addClause({b, c, a, b ^ 1u}); // tautology, dropped
  MinisatSolver solver;
  std::set<std::vector<int>> models;
  int count = 0;
  for (bool found = solver.solve(cnf); found; found = solver.nextModel()) {
    ++count;
    std::vector<int> model;
    for (uint32_t literal : {a, b, c, d})
      model.push_back(solver.value(literal));
    EXPECT_EQ(model[0], model[3]);
    models.insert(model);
    // Ends a loop that would repeat models instead of stopping.
    ASSERT_LE(count, 8);
  }
  EXPECT_EQ(count, 8);
  EXPECT_EQ(models.size(), 8u);
  EXPECT_FALSE(solver.nextModel());
}
