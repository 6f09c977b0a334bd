/*
 * Checks the statement classes of the internal symbol table: defaults after construction, the
 * chain that addStatement builds, the printed form of each kind, the as* conversions, setNext on
 * jumps and returns, variable-set printing after liveness, visitor dispatch and the storage size
 * of variable sets. Each test builds a Program with globals g, h and one function main with local
 * x, then adds statements to it. Printed text is made stable by masking the hexadecimal part after
 * each statement number.
 */
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace {

typedef Internal::InternalSymbolTable IST;

// Replaces each " @ 0x...:" with " @ @:" so expected strings do not depend on the run.
std::string text(const IST::ASTBase &statement) {
  std::ostringstream out;
  statement.print(out);
  // Creation numbers depend on the statements made before.
  return std::regex_replace(out.str(), std::regex(" @ 0x[0-9a-f]+:"), " @ @:");
}

// Globals g, h; function main with local x; names come from the name text.
struct Program {
  Program() : table(nullptr) {
    for (const char *name : {"g", "h"})
      table.globals.addSymbol(new IST::SimpleSymbol(nullptr, name, &table.globals, IST::GLOBAL));
    function = new IST::ASTFunction(&table, nullptr, 0, 0);
    table.functions.push_back(function);
    function->addSymbol(new IST::SimpleSymbol(nullptr, "x", function, IST::LOCAL));
  }
  IST::ExprPtr var(IST::Symbol *symbol) { return std::make_shared<IST::ExprVar>(symbol, false); }
  IST table;
  IST::ASTFunction *function;
};

// The assertion suffix that every statement in these tests prints.
const char *kFlags = ", assertion: {liveIn=yes, liveOut=yes, deadIn=yes, deadOut=yes}";

TEST(StatementTest, NewStatementDefaultsAndPrints) {
  Program p;
  IST::ASTFunction *f = p.function;
  IST::Symbol *g = p.table.globals.symbols[0];
  IST::Symbol *x = f->symbols[0];
  auto *assign = new IST::ASTAssign(f, nullptr, {{g, p.var(x)}, {x, IST::constFalse()}}, IST::constTrue());
  f->addStatement(assign, true, true);
  auto *jump = new IST::ASTGoto(f, nullptr, nullptr);
  f->addStatement(jump, true, true);
  auto *guarded = new IST::ASTGoto(f, nullptr, IST::negate(p.var(g)));
  f->addStatement(guarded, true, true);
  auto *assume = new IST::ASTAssume(f, nullptr, p.var(x));
  f->addStatement(assume, true, true);
  auto *start = new IST::ASTThreadStart(f, f, assume, nullptr);
  f->addStatement(start, true, true);
  auto *end = new IST::ASTThreadEnd(f, nullptr);
  f->addStatement(end, true, true);
  auto *ret = new IST::ASTReturn(f, nullptr, {p.var(g), IST::constTrue()});
  f->addStatement(ret, true, true);
  auto *bare = new IST::ASTReturn(f, nullptr);
  f->addStatement(bare, true, true);
  auto *begin = new IST::ASTAtomicBegin(f, nullptr);
  f->addStatement(begin, true, false);
  auto *dead = new IST::ASTDead(f, nullptr, {x});
  f->addStatement(dead, true, false);
  auto *atomicEnd = new IST::ASTAtomicEnd(f, nullptr);
  f->addStatement(atomicEnd, true, true);
  // Targets are set after the statements are added. They print by statement number: {2,6}, with a
  // null target left empty, as in {3,}.
  jump->targets = {guarded, ret};
  guarded->targets = {assume, nullptr};

  // getNext follows insertion order for the statements checked here. end's next is ret although
  // end prints no next, and begin, added last but one with false as its final flag, has none.
  EXPECT_EQ(assign->getNext(), jump);
  EXPECT_EQ(jump->getNext(), guarded);
  EXPECT_EQ(end->getNext(), ret);
  EXPECT_EQ(begin->getNext(), nullptr);
  // A new statement is off any cycle, has no block and has an empty liveIn.
  EXPECT_FALSE(assign->onCycle);
  EXPECT_EQ(assign->block, nullptr);
  EXPECT_EQ(assign->liveIn.size(), 0u);

  struct Case {
    const IST::ASTBase *statement;
    std::string expected;
  };
  // Statements are numbered 0 to 10 in the order they were added, and a printed next uses that
  // number.
  std::vector<Case> cases = {
      {assign, std::string("0 @ @: [ASSIGN] (block = 0, stmt = 0, next = 1") + kFlags + ")\n    g = x\n    x = F"},
      {jump, std::string("1 @ @: [GOTO] (block = 0, stmt = 0, guard = <none>, targets = {2,6}") + kFlags + ")"},
      {guarded, std::string("2 @ @: [GOTO] (block = 0, stmt = 0, guard = !g, targets = {3,}") + kFlags + ")"},
      {assume, std::string("3 @ @: [ASSUME] (block = 0, stmt = 0, next = 4") + kFlags + ") expr=x"},
      {start, std::string("4 @ @: [THREAD_START] (block = 0, stmt = 0, next = 5") + kFlags + ", func = , label = 3)"},
      {end, std::string("5 @ @: [THREAD_END] (block = 0, stmt = 0") + kFlags + ")"},
      {ret, std::string("6 @ @: [RETURN] (block = 0, stmt = 0") + kFlags + ", retval = g,T)"},
      {bare, std::string("7 @ @: [RETURN] (block = 0, stmt = 0") + kFlags + ")"},
      {begin, std::string("8 @ @: [ATOMIC_BEGIN] (block = 0, stmt = 0") + kFlags + ")"},
      // The dead variables are not shown.
      {dead, std::string("9 @ @: [DEAD] (block = 0, stmt = 0, next = 10") + kFlags + ")"},
      {atomicEnd, std::string("10 @ @: [ATOMIC_END] (block = 0, stmt = 0") + kFlags + ")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(text(*c.statement), c.expected);
  }
}

// Each as* conversion returns the statement itself for its own class and null for any other, on
// const and non-const pointers alike.
TEST(StatementTest, ConversionsAndSetNext) {
  Program p;
  IST::ASTFunction *f = p.function;
  auto *assume = new IST::ASTAssume(f, nullptr, IST::constTrue());
  auto *skip = new IST::ASTSkip(f, nullptr);
  auto *jump = new IST::ASTGoto(f, nullptr, nullptr);
  auto *ret = new IST::ASTReturn(f, nullptr);
  for (IST::ASTBase *s : std::vector<IST::ASTBase *>{assume, skip, jump, ret})
    f->addStatement(s, false, false);
  const IST::ASTBase *constAssume = assume;
  EXPECT_EQ(assume->asAssume(), assume);
  EXPECT_EQ(constAssume->asAssume(), assume);
  EXPECT_EQ(assume->asAssert(), nullptr);
  EXPECT_EQ(skip->asAssume(), nullptr);
  EXPECT_EQ(skip->asGoto(), nullptr);
  EXPECT_EQ(skip->asThreadStart(), nullptr);
  // setNext on a goto or a return changes nothing: getNext stays null and the goto's targets stay
  // empty.
  EXPECT_EQ(jump->getNext(), nullptr);
  jump->setNext(skip);
  ret->setNext(skip);
  EXPECT_EQ(jump->getNext(), nullptr);
  EXPECT_TRUE(jump->targets.empty());
  EXPECT_EQ(ret->getNext(), nullptr);
}

// Variable sets print only once the function's lifeVarInit is set. Bits index g, h, then x, so use
// with bits 1 and 2 prints {h,x} and read with bit 0 prints {g}.
TEST(StatementTest, SetsPrintOnlyAfterLiveness) {
  Program p;
  IST::ASTFunction *f = p.function;
  auto *skip = new IST::ASTSkip(f, nullptr);
  f->addStatement(skip, true, true);
  skip->use.resize(3);
  skip->use.set(1); // h
  skip->use.set(2); // x
  skip->read.resize(2);
  skip->read.set(0); // g
  EXPECT_EQ(text(*skip), std::string("0 @ @: [SKIP] (block = 0, stmt = 0") + kFlags + ")");
  f->lifeVarInit = true;
  std::string printed = text(*skip);
  EXPECT_NE(printed.find(", use={h,x}, def={}, liveIn={}"), std::string::npos) << printed;
  EXPECT_NE(printed.find(", localLiveOut={}, ref={}, mod={}, cumulatedMod={}, read={g}, write={}"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("atomicWrite={})"), std::string::npos) << printed;
}

// Records which visit each statement reached.
struct KindRecorder : Internal::InternalASTVisitor {
  void visit(IST::ASTAssert &) override { seen.push_back("assert"); }
  void visit(IST::ASTAssign &) override { seen.push_back("assign"); }
  void visit(IST::ASTAssume &) override { seen.push_back("assume"); }
  void visit(IST::ASTCall &) override { seen.push_back("call"); }
  void visit(IST::ASTDead &) override { seen.push_back("dead"); }
  void visit(IST::ASTGoto &) override { seen.push_back("goto"); }
  void visit(IST::ASTReturn &) override { seen.push_back("return"); }
  void visit(IST::ASTSkip &) override { seen.push_back("skip"); }
  void visit(IST::ASTAtomicBegin &) override { seen.push_back("atomic_begin"); }
  void visit(IST::ASTAtomicEnd &) override { seen.push_back("atomic_end"); }
  void visit(IST::ASTThreadStart &) override { seen.push_back("thread_start"); }
  void visit(IST::ASTThreadEnd &) override { seen.push_back("thread_end"); }
  std::vector<std::string> seen;
};

// accept picks the overload of the concrete class, and kind matches the class.
TEST(StatementTest, AcceptDispatchesOnClass) {
  Program p;
  IST::ASTFunction *f = p.function;
  std::vector<IST::ASTBase *> statements = {new IST::ASTAtomicBegin(f, nullptr),
                                            new IST::ASTAtomicEnd(f, nullptr),
                                            new IST::ASTThreadStart(f, nullptr, nullptr, nullptr),
                                            new IST::ASTThreadEnd(f, nullptr),
                                            new IST::ASTDead(f, nullptr, {}),
                                            new IST::ASTCall(f, nullptr, f, {}, {})};
  KindRecorder recorder;
  for (IST::ASTBase *s : statements) {
    f->addStatement(s, true, true);
    s->accept(recorder);
  }
  EXPECT_EQ(recorder.seen,
            (std::vector<std::string>{"atomic_begin", "atomic_end", "thread_start", "thread_end", "dead", "call"}));
  EXPECT_EQ(statements[2]->kind, IST::THREAD_START);
  EXPECT_EQ(statements[1]->kind, IST::ATOMIC_END);
}

} // namespace

namespace {

// Every statement carries seventeen variable sets; a program of millions of
// statements keeps them all. Sets of up to 64 variables must sit inside the
// statement (no heap words), and the statement must stay small.
TEST(StatementTest, VariableSetsStayInsideTheStatement) {
  // A VariableSet takes 16 bytes and holds up to 64 variables inline. Larger sets such as 3000
  // bits still work, and find_first gives npos while no bit is set.
  EXPECT_EQ(sizeof(IST::VariableSet), 16u);
  EXPECT_LE(sizeof(IST::ASTSkip), 400u);
  Program p;
  IST::ASTSkip skip(p.function, nullptr);
  skip.liveIn.resize(64);
  skip.liveIn.set(63);
  skip.deadOut.resize(3000);
  EXPECT_TRUE(skip.liveIn.test(63));
  EXPECT_EQ(skip.deadOut.find_first(), IST::VariableSet::npos);
  skip.deadOut.set(2999);
  EXPECT_EQ(skip.deadOut.find_first(), 2999u);
}

} // namespace
