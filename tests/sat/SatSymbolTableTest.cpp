/*
 * Checks the Sat symbol table's printed form for each statement class and for the whole table, the
 * tag and successor queries of the simpler statements, the order of statement sets, and visitor
 * dispatch by class. The fixture builds an internal program with one global and one function,
 * wraps it in a Sat table and registers a single function record. Tests create statements through
 * add, which sizes their variable sets and hands them to the table. Statement numbers count from 0
 * in the order statements are added, while the serial after @ goes on from the function record's
 * 1.
 */
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "frontend/NodeFunction.h"
#include "ir/InternalSymbolTable.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTVisitor.h"
#include "sat/SatSymbolTable.h"

namespace {

typedef Internal::InternalSymbolTable IST;
typedef Sat::SatSymbolTable SST;

std::string print(const SST::ASTBase &statement) {
  std::ostringstream out;
  statement.print(out);
  return out.str();
}

// A table over one global and a function "main" without locals, filled by
// hand; statements are made in the order the cases use them.
class SatSymbolTableTest : public ::testing::Test {
protected:
  // The table is built over an internal program holding global g and a function main with no
  // locals or arguments, which is what the table print's head reports.
  void SetUp() override {
    program = std::make_shared<IST>(nullptr);
    auto *g = new IST::SimpleSymbol(nullptr, "g", &program->globals, IST::GLOBAL);
    program->globals.addSymbol(g);
    parseFunction = std::make_unique<NodeFunction>(nullptr, "main", 0);
    function = new IST::ASTFunction(program.get(), parseFunction.get(), 0, 0);
    program->functions.push_back(function);
    table = std::make_unique<SST>(program.get(), 1);
    record = new SST::Function(table.get(), function); // serial 1
    // enforce true, ref empty and mod with its single bit set show in the table print as
    // enforce=T, ref={}(1) and mod={v0}(1).
    record->enforce = table->factory->getTrue();
    record->ref = SST::VariableSet(1);
    record->mod = SST::VariableSet(1);
    record->mod.set();
    table->addFunction(record);
  }

  // Gives each statement one-bit alive, local-alive and cumulated-mod sets, all clear, which print
  // as empty lists, and registers it so it gets the next number and serial.
  template <class Statement> Statement *add(Statement *statement) {
    statement->alive = SST::VariableSet(1);
    statement->localAlive = SST::VariableSet(1);
    statement->cumulatedMod = SST::VariableSet(1);
    table->addStatement(statement);
    return statement;
  }

  // The Sat table is reset first, while the program it was built over still exists.
  void TearDown() override {
    table.reset();
    program.reset();
  }

  std::shared_ptr<IST> program;
  std::unique_ptr<NodeFunction> parseFunction;
  IST::ASTFunction *function = nullptr;
  std::unique_ptr<SST> table;
  SST::Function *record = nullptr;
};

TEST_F(SatSymbolTableTest, StatementPrints) {
  Sat::FormulaFactory &factory = *table->factory;
  auto *assign = add(new SST::ASTAssign(record, nullptr));     // serial 2
  auto *assertion = add(new SST::ASTAssert(record, nullptr));  // 3
  auto *jump = add(new SST::ASTGoto(record, nullptr));         // 4
  auto *call = add(new SST::ASTCall(record, nullptr));         // 5
  auto *start = add(new SST::ASTThreadStart(record, nullptr)); // 6
  auto *guarded = add(new SST::ASTGoto(record, nullptr));      // 7
  auto *ret = add(new SST::ASTReturn(record, nullptr));        // 8

  assign->alive.set(0);
  assign->onCycle = true;
  assign->constraint = factory.getTrue();
  // The negated variable prints as 0:=!v0, and the fresh variable from newVariable prints as *0.
  assign->assignments = {{0, factory.mkNot(factory.mkVariable(Sat::Formula_nodet::VAR, 0))},
                         {0, factory.newVariable()}};
  assign->next = assertion;
  // A primed variable prints with a leading quote, as 'v0.
  assertion->condition = factory.mkVariable(Sat::Formula_nodet::PRIMED_VAR, 0);
  assertion->next = jump;
  jump->targets = {assign};
  // The call's print shows only next=4; the callee does not appear in it.
  call->callee = record;
  call->next = start;
  start->next = guarded;
  start->func = record;
  guarded->guard = factory.getTrue();
  // Targets print in the given order: ret (number 6) before assign (0).
  guarded->targets = {ret, assign};

  // Fields every statement except the assignment prints alike: off any cycle, empty one-bit sets,
  // empty prevar and postvar.
  const std::string common = "cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, local alive=, "
                             "cumulated mod=, prevar={}, postvar={}";
  // For assign and assert, next prints the successor's number and serial; for call and thread
  // start it prints the number only.
  EXPECT_EQ(print(*assign), "0: [ASSIGN] (@0x2, cycle=yes, onPathToAssertion=true, bound=0, pathGuard=0, alive=v0, "
                            "local alive=, cumulated mod=, prevar={}, postvar={}, constraint=T, next=1 @0x3)"
                            "\n\t0:=!v0\n\t0:=*0");
  EXPECT_EQ(print(*assertion), "1: [ASSERT] (@0x3, " + common + ", condition='v0, next=2 @0x4)");
  EXPECT_EQ(print(*jump), "2: [GOTO] (@0x4, " + common + ", targets = {0}, guard=<none>)");
  EXPECT_EQ(print(*call), "3: [CALL] (@0x5, " + common + ", next=4)");
  EXPECT_EQ(print(*start), "4: [Thread Start] (@0x6, " + common + ", next=5, func=main)");
  EXPECT_EQ(print(*guarded), "5: [GOTO] (@0x7, " + common + ", targets = {6, 0}, guard=T)");
  EXPECT_EQ(print(*ret), "6: [RETURN] (@0x8, " + common + ")");

  std::ostringstream out;
  table->print(out);
  const std::string head = "#globals: 1\n[FUNCTION @0x1] name=main, enforce=T, #locals=0, #args=0, "
                           "#return values=0, onPathToAssertion=true, ref={}(1), mod={v0}(1)\n";
  ASSERT_EQ(out.str().substr(0, head.size()), head);
  // The suffix starts that many characters from the end: the last statement's print followed by
  // three newlines.
  EXPECT_EQ(out.str().substr(out.str().size() - 3 - print(*ret).size()), print(*ret) + "\n\n\n");
}

TEST_F(SatSymbolTableTest, SimpleStatementsAndPhis) {
  auto *skip = add(new SST::ASTSkip(record, nullptr));
  auto *begin = add(new SST::ASTAtomicBegin(record, nullptr));
  auto *end = add(new SST::ASTAtomicEnd(record, nullptr));
  auto *threadEnd = add(new SST::ASTThreadEnd(record, nullptr));
  auto *labelStart = add(new SST::ASTThreadStart(record, nullptr));
  auto *abort = add(new SST::ASTAbort(record));
  skip->next = begin;
  begin->next = end;
  // A labelled thread start prints label=0, the skip's number, instead of next and func.
  labelStart->label = skip;
  abort->next = skip;
  // prevar and postvar print their members as v-names in ascending order.
  skip->prevar = {4, 7};
  skip->postvar = {5, 7};
  SST::Phi phi;
  phi.variable = 9;
  // Operand keys 5 and 3 print ascending as 9=phi(3,5); the statements held in each operand set do
  // not appear.
  phi.operands[5].insert(begin);
  phi.operands[3].insert(nullptr);
  skip->phis.push_back(phi);
  abort->phis.push_back(phi);

  const struct {
    const SST::ASTBase *statement;
    std::string tail;
  } cases[] = {
      {skip, ": [SKIP] (@0x2, cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, local alive=, "
             "cumulated mod=, prevar={v4,v7}, postvar={v5,v7}, next=1, 9=phi(3,5))"},
      {begin, ": [Atomic Begin] (@0x3, cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, "
              "local alive=, cumulated mod=, prevar={}, postvar={}, next=2)"},
      {end, ": [Atomic End] (@0x4, cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, "
            "local alive=, cumulated mod=, prevar={}, postvar={})"},
      {threadEnd, ": [Thread End] (@0x5, cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, "
                  "local alive=, cumulated mod=, prevar={}, postvar={})"},
      {labelStart, ": [Thread Start] (@0x6, cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, "
                   "local alive=, cumulated mod=, prevar={}, postvar={}, label=0)"},
      // An abort writes no phis.
      {abort, ": [ABORT] (@0x7, cycle=no, onPathToAssertion=true, bound=0, pathGuard=0, alive=, "
              "local alive=, cumulated mod=, prevar={}, postvar={}, next=0)"},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.tail);
    // Numbers depend on add order, so each expected line is prefixed with the statement's own
    // number.
    EXPECT_EQ(print(*entry.statement), std::to_string(entry.statement->number) + entry.tail);
  }

  // Tags and the fall-through queries.
  EXPECT_EQ(abort->getTag(), 'A');
  EXPECT_EQ(threadEnd->getTag(), '.');
  EXPECT_EQ(begin->getTag(), '.');
  EXPECT_EQ(threadEnd->getNext(), nullptr);
  // A thread end ignores a new successor and keeps answering null.
  threadEnd->setNext(skip);
  EXPECT_EQ(threadEnd->getNext(), nullptr);
  EXPECT_EQ(abort->getStmt(), nullptr);
  EXPECT_EQ(abort->getNext(), skip);
  // Operand sets are ordered by statement number with the entry first.
  const SST::StatementSet set = {begin, nullptr, skip};
  EXPECT_EQ(std::vector<SST::ASTBase *>(set.begin(), set.end()), std::vector<SST::ASTBase *>({nullptr, skip, begin}));
}

// Accept calls the visit of the statement's own class.
TEST_F(SatSymbolTableTest, AcceptDispatchesByClass) {
  // Appends one word per visit overload, so the string shows which overload each statement's
  // accept chose.
  struct Recorder : Sat::SatASTVisitor {
    void visit(SST::ASTAbort &) override { seen += "abort "; }
    void visit(SST::ASTAssert &) override { seen += "assert "; }
    void visit(SST::ASTAssign &) override { seen += "assign "; }
    void visit(SST::ASTAssume &) override { seen += "assume "; }
    void visit(SST::ASTCall &) override { seen += "call "; }
    void visit(SST::ASTGoto &) override { seen += "goto "; }
    void visit(SST::ASTReturn &) override { seen += "return "; }
    void visit(SST::ASTSkip &) override { seen += "skip "; }
    void visit(SST::ASTThreadStart &) override { seen += "start "; }
    void visit(SST::ASTThreadEnd &) override { seen += "end "; }
    void visit(SST::ASTAtomicBegin &) override { seen += "begin "; }
    void visit(SST::ASTAtomicEnd &) override { seen += "atomic_end "; }
    std::string seen;
  } recorder;
  add(new SST::ASTAbort(record));
  add(new SST::ASTAssert(record, nullptr));
  add(new SST::ASTAssign(record, nullptr));
  add(new SST::ASTAssume(record, nullptr));
  add(new SST::ASTCall(record, nullptr));
  add(new SST::ASTGoto(record, nullptr));
  add(new SST::ASTReturn(record, nullptr));
  add(new SST::ASTSkip(record, nullptr));
  add(new SST::ASTThreadStart(record, nullptr));
  add(new SST::ASTThreadEnd(record, nullptr));
  add(new SST::ASTAtomicBegin(record, nullptr));
  add(new SST::ASTAtomicEnd(record, nullptr));
  std::string kinds;
  // The function record lists statements in the order add registered them, so the visits follow
  // creation order.
  for (SST::ASTBase *statement : record->statements) {
    statement->accept(recorder);
    kinds += std::to_string(statement->kind) + " ";
  }
  EXPECT_EQ(recorder.seen, "abort assert assign assume call goto return skip start end begin atomic_end ");
  // Kind values rise in that order, and 5 belongs to none of these twelve classes.
  EXPECT_EQ(kinds, "0 1 2 3 4 6 7 8 9 10 11 12 ");
}

} // namespace
