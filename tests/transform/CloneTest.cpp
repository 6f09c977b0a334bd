/*
 * Tests two cloners. CloneFunctionVisitor copies a whole function: its statements, their edges,
 * its symbols and some of its flags. CloneStmtVisitor copies one statement into a chosen function.
 * Each test compares the describe text of the source and the copy. It also checks pointers, to see
 * which parts are deep copies and which are shared. Function clones are freed through
 * CloneFunctionVisitor::deleteClone by way of ClonePtr, so they go even when an ASSERT ends a test
 * early.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProgramFixture.h"
#include "transform/CloneFunctionVisitor.h"
#include "ir/CloneStmtVisitor.h"

namespace TransformTest {
namespace {

typedef ProgramFixture P;

// Makes unique_ptr release clones through deleteClone instead of plain delete.
struct CloneDeleter {
  void operator()(IST::ASTFunction *copy) const { Internal::CloneFunctionVisitor::deleteClone(copy); }
};
typedef std::unique_ptr<IST::ASTFunction, CloneDeleter> ClonePtr;

// main gets one statement of each kind, indexed 0 to 12: assertion, assignAll, assume, call,
// atomic begin and end, two thread starts (6 and 7), a goto, a skip, a thread end, a guarded goto
// (11) and a return.
TEST(CloneFunctionVisitor, CopiesEveryStatementClassWithItsEdges) {
  ProgramFixture fixture;
  IST::ASTFunction *worker = fixture.function("worker");
  IST::ASTFunction *main = fixture.function("main", 1, 1);
  IST::Symbol *g = fixture.global("g");
  IST::Symbol *a = fixture.variable(main, "a", IST::FORMAL);
  IST::Symbol *x = fixture.variable(main, "x");
  // The call's source statement; the copy must have its own statementMap entry for it.
  NodeStatement *callSource = fixture.source();
  fixture.assertion(main, P::var(x));
  fixture.assignAll(main, {{x, IST::makeAnd(P::var(a), P::nondet())}}, IST::makeEq(P::var(x, true), P::var(g)));
  IST::ASTBase *assume = fixture.assume(main, P::var(g));
  assume->asAssume()->fromEnforce = true;
  fixture.call(main, worker, {}, {}, callSource);
  fixture.atomicBegin(main);
  fixture.atomicEnd(main);
  IST::ASTThreadStart *start = fixture.threadStart(main, nullptr, nullptr);
  IST::ASTThreadStart *call = fixture.threadStart(main, worker, nullptr);
  IST::ASTGoto *choice = fixture.jump(main);
  IST::ASTBase *threadBody = fixture.skip(main);
  fixture.threadEnd(main);
  IST::ASTBase *guarded = fixture.jump(main, IST::negate(P::var(x)));
  IST::ASTBase *end = fixture.ret(main, {P::var(x)});
  // Edges set after all statements exist. The equal describe texts show that the copy's jumps keep
  // the same indices, while the pointer checks below show they point at new statements.
  start->target = threadBody;
  P::targets(choice, {end, threadBody, guarded});
  P::targets(guarded->asGoto(), {end, choice});
  (void)call;
  // use is carried over and ref is not: the copy's ref has size 0 although main's was resized to
  // 3.
  main->lifeVarInit = true;
  main->use.resize(3);
  main->use.set(1);
  main->ref.resize(3);

  const std::string before = describe(*main);
  ClonePtr copy(Internal::CloneFunctionVisitor().clone(*main));

  EXPECT_EQ(before, describe(*copy));
  ASSERT_EQ(main->statements.size(), copy->statements.size());
  for (size_t i = 0; i < copy->statements.size(); ++i) {
    IST::ASTBase *original = main->statements[i];
    IST::ASTBase *duplicate = copy->statements[i];
    SCOPED_TRACE(i);
    EXPECT_NE(original, duplicate);
    EXPECT_EQ(original->kind, duplicate->kind);
    EXPECT_EQ(copy.get(), duplicate->owner);
    // Copies are numbered by their position, whatever number the original had.
    EXPECT_EQ(static_cast<int>(i), duplicate->number);
    // The source statement is shared, not copied.
    EXPECT_EQ(original->getStmt(), duplicate->getStmt());
  }
  EXPECT_EQ(main->symbols, copy->symbols);
  EXPECT_EQ(main->enforce, copy->enforce);
  EXPECT_EQ(1, copy->formalCount);
  EXPECT_EQ(1, copy->returnCount);
  EXPECT_TRUE(copy->lifeVarInit);
  EXPECT_EQ(main->use, copy->use);
  EXPECT_EQ(0u, copy->ref.size());
  EXPECT_TRUE(copy->statementMap.count(callSource) != 0);
  // Cloning does not register the copied call as a call site of worker.
  EXPECT_EQ(1u, worker->callSites.size()); // the copied call is not a call site
  EXPECT_TRUE(copy->statements[2]->asAssume()->fromEnforce);
  EXPECT_EQ(worker, copy->statements[7]->asThreadStart()->function);

  // Deep copies share only the nondeterministic leaf.
  auto *originalValue = static_cast<IST::ExprAnd *>(main->statements[1]->asAssign()->assignments[0].second.get());
  auto *copiedValue = static_cast<IST::ExprAnd *>(copy->statements[1]->asAssign()->assignments[0].second.get());
  EXPECT_NE(originalValue, copiedValue);
  EXPECT_NE(originalValue->operands[0], copiedValue->operands[0]);
  EXPECT_EQ(originalValue->operands[1], copiedValue->operands[1]);
  EXPECT_EQ(x, copy->statements[1]->asAssign()->assignments[0].first);

  // Changing the copy leaves the source alone.
  copy->statements[11]->asGoto()->guard = P::var(g);
  EXPECT_EQ(before, describe(*main));
}

// first jumps straight to the return at index 2, skipping second. The copy keeps that edge, and
// second's forced number 7 becomes its index, 1.
TEST(CloneFunctionVisitor, KeepsSuccessorsThatAreNotTheNextStatementAndRenumbers) {
  ProgramFixture fixture;
  IST::ASTFunction *main = fixture.function("main");
  IST::Symbol *x = fixture.variable(main, "x");
  IST::ASTBase *first = fixture.assign(main, x, P::t());
  IST::ASTBase *second = fixture.assign(main, x, P::f());
  IST::ASTBase *end = fixture.ret(main);
  first->setNext(end);
  second->number = 7;
  ClonePtr copy(Internal::CloneFunctionVisitor().clone(*main));
  EXPECT_EQ("0 ASSIGN x:=T -> 2\n1 ASSIGN x:=F -> 2\n2 RETURN\n", describe(*copy));
  EXPECT_EQ(1, copy->statements[1]->number);

  // A function with a symbol but no statements clones to an empty statement list with the same
  // symbols.
  IST::ASTFunction *empty = fixture.function("empty");
  fixture.variable(empty, "y");
  ClonePtr emptyCopy(Internal::CloneFunctionVisitor().clone(*empty));
  EXPECT_TRUE(emptyCopy->statements.empty());
  EXPECT_EQ(empty->symbols, emptyCopy->symbols);
}

// With no targetFunction set, the copy belongs to the source statement's function, f. Each copy is
// taken from cloner.result, and result is reset to nullptr so that the visitor does not free it as
// well.
TEST(CloneStmtVisitor, CopyBelongsToTheTargetFunctionAndCarriesItsOwnSets) {
  ProgramFixture fixture;
  IST::ASTFunction *f = fixture.function("f");
  IST::ASTFunction *g = fixture.function("g");
  IST::ASTGoto *jump = fixture.jump(f, P::nondet());
  IST::ASTBase *end = fixture.ret(f);
  P::targets(jump, {end, end});
  jump->use.resize(4);
  jump->use.set(2);
  jump->read.resize(2);
  jump->read.set(0);
  jump->onCycle = true;
  jump->assertionLiveIn = false;
  jump->splitVariables.insert(nullptr);

  Internal::CloneStmtVisitor cloner;
  jump->accept(cloner);
  std::unique_ptr<IST::ASTBase> sameOwner(cloner.result);
  cloner.result = nullptr;
  EXPECT_EQ(f, sameOwner->owner);

  cloner.targetFunction = g;
  jump->accept(cloner);
  jump->accept(cloner); // the first copy still held is deleted
  std::unique_ptr<IST::ASTBase> copy(cloner.result);
  cloner.result = nullptr;
  // Of the statement's own sets, use is copied. read, onCycle, assertionLiveIn, splitVariables and
  // number go back to their defaults: empty, false, true, empty and 0.
  EXPECT_EQ(g, copy->owner);
  IST::ASTGoto *copiedJump = copy->asGoto();
  ASSERT_NE(nullptr, copiedJump);
  EXPECT_EQ(jump->targets, copiedJump->targets);
  EXPECT_EQ(jump->guard, copiedJump->guard); // a lone `*` is shared
  EXPECT_EQ(jump->use, copy->use);
  EXPECT_EQ(0u, copy->read.size());
  EXPECT_FALSE(copy->onCycle);
  EXPECT_TRUE(copy->assertionLiveIn);
  EXPECT_TRUE(copy->splitVariables.empty());
  EXPECT_EQ(0, copy->number);

  // This copy stays in cloner.result and is freed when cloner goes out of scope.
  end->accept(cloner); // held until the visitor is destroyed
}

} // namespace
} // namespace TransformTest
