// The reachability walk visits every statement of every function exactly once
// and keeps nothing afterwards.
#include "SequentialProgramFixture.h"

#include "sat/sequential/CheckFunctions.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// Counts the visits per statement.
class CountingCheckFunctions : public Sat::CheckFunctions {
public:
  // The pair of function number and statement number keys the map, so statements of different
  // functions stay apart.
  std::map<std::pair<int, int>, int> visits;

  void count(Sat::SatSymbolTable::ASTBase &statement) { ++visits[{statement.function->number, statement.number}]; }
  // Each override counts the statement and then defers to the base visit, so the walk goes on
  // exactly as it would without counting.
  void visit(Sat::SatSymbolTable::ASTAbort &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTAssert &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTAssign &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTAssume &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTCall &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTGoto &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTReturn &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTSkip &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTThreadStart &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTThreadEnd &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTAtomicBegin &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
  void visit(Sat::SatSymbolTable::ASTAtomicEnd &s) override {
    count(s);
    CheckFunctions::visit(s);
  }
};

TEST(CheckFunctionsTest, VisitsEveryStatementOnceAndKeepsNothing) {
  setEngineOptions({"--quiet"});
  // The program holds a loop, nested branches, a call with a return value, an atomic section, a
  // nondeterministic branch and a return, so the walk meets many kinds of statement.
  BuiltProgram program(R"(decl g;
bool f(a)
begin
  decl x;
  while (a) do
    x := !x;
    if (x) then
      assume(g);
    else
      g := *;
    fi
  od
  assert(g);
  return x;
end

void main()
begin
  decl y;
  y := f(T);
  atomic_begin;
  g := y;
  atomic_end;
  if (*) then
    skip;
  fi
end
)");
  CountingCheckFunctions walk;
  walk.run(*program.table());
  size_t statements = 0;
  for (Sat::SatSymbolTable::Function *function : program.table()->functions)
    for (Sat::SatSymbolTable::ASTBase *statement : function->statements) {
      ++statements;
      SCOPED_TRACE(function->getName() + ":" + std::to_string(statement->number));
      // `operator[]` adds a zero entry for a statement that was never visited, so a missed
      // statement fails here with 0.
      EXPECT_EQ(1, walk.visits[std::make_pair(function->number, statement->number)]);
    }
  EXPECT_EQ(statements, walk.visits.size());
  // Both sets are empty after `run`, which shows the walk keeps no state once it ends.
  EXPECT_TRUE(walk.getPending().empty());
  EXPECT_TRUE(walk.getVisited().empty());
}

} // namespace
