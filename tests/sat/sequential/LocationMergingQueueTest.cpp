// The location-keyed queue of the inductive and bounded engines: merging per
// statement and call context, the order states are taken in, exchange.
#include "SequentialProgramFixture.h"

#include "support/ProblemStatistics.h"
#include "sat/sequential/ForwardVisitor.h"
#include "sat/sequential/LocationMergingQueue.h"

#include <gtest/gtest.h>

namespace {

using Sat::Sequential::LocationMergingQueue;
using Sat::Sequential::SatState;
using Sat::Sequential::SatStatePtr;

const char *const twoFunctions = R"(decl g;
void f()
begin
  g := !g;
  g := !g;
  return;
end

void main()
begin
  g := T;
  f();
  f();
  g := F;
end
)";

class LocationMergingQueueTest : public ::testing::Test {
protected:
  // The program gives main and f the statements that at() looks up by function name and statement
  // number.
  BuiltProgram program{twoFunctions};
  // noPruning is passed as true; in these tests the visitor is used only to make states through
  // arbitraryState, and it never visits any of them.
  Sat::Sequential::ForwardVisitor visitor{program.table(), /*noPruning=*/true};

  // Each call makes a fresh state, so two calls at the same statement give distinct pointers that
  // the queue may merge or keep apart. The caller field is left for each test to set.
  SatStatePtr at(const std::string &function, int number) {
    return visitor.arbitraryState(program.statement(function, number));
  }
};

TEST_F(LocationMergingQueueTest, MergesOnlyWithinOneCallContext) {
  struct Case {
    const char *name;
    bool sameCaller;
    size_t queued;
    uint32_t merges;
    const char *output;
  };
  // With the same caller, the second push is expected to fold into the first state, leave one
  // queued, count one merge and print one MERGING line. With different callers, both states stay
  // queued and nothing is printed.
  const Case cases[] = {
      {"same caller", true, 1, 1, "MERGING @0 !!!!!!!!!!!\n"},
      {"different callers", false, 2, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Unlike the later tests, these options omit --quiet, so the merge line reaches the captured
    // output that the case checks.
    setEngineOptions({});
    LocationMergingQueue queue(&program.factory());
    SatStatePtr callerA = at("main", 1);
    // Sharing one caller pointer is what makes the two contexts equal. A second state at another
    // statement of main makes them differ.
    SatStatePtr callerB = c.sameCaller ? callerA : at("main", 2);
    SatStatePtr first = at("f", 0);
    first->caller = callerA;
    SatStatePtr second = at("f", 0);
    second->caller = callerB;
    // statesMerged is a process-wide counter, so the test compares its change across the pushes
    // rather than its value.
    const uint32_t mergedBefore = ProblemStatistics::instance->statesMerged;
    CapturedOutput output;
    EXPECT_EQ(first, queue.push(first));
    // push returns the state that stands in the queue for the pushed one: the earlier state after
    // a merge, the pushed one otherwise.
    const SatStatePtr standing = queue.push(second);
    EXPECT_EQ(c.sameCaller ? first : second, standing);
    EXPECT_EQ(c.queued, queue.size());
    EXPECT_EQ(c.merges, ProblemStatistics::instance->statesMerged - mergedBefore);
    EXPECT_EQ(c.output, output.text());
    // The absorbed second state is expected to be flagged dontTouchAgain exactly when it was
    // merged.
    EXPECT_EQ(c.sameCaller, second->dontTouchAgain);
  }
}

TEST_F(LocationMergingQueueTest, TakesByFunctionThenStatementThenArrival) {
  setEngineOptions({"--quiet"});
  LocationMergingQueue queue(&program.factory());
  // f is function 1, main function 0.
  SatStatePtr f1 = at("f", 1);
  // The two states at main's statement 2 have different callers (none, and a state in f), so they
  // are not merged and both stay queued.
  SatStatePtr main2a = at("main", 2);
  SatStatePtr main2b = at("main", 2);
  main2b->caller = at("f", 2);
  SatStatePtr main0 = at("main", 0);
  for (const SatStatePtr &state : {f1, main2a, main2b, main0})
    queue.push(state);
  ASSERT_EQ(4u, queue.size());
  // Expected order: main before f because functions go by number, main's statement 0 before
  // statement 2, and the two statement-2 states in push order.
  for (const SatStatePtr &expected : {main0, main2a, main2b, f1})
    EXPECT_EQ(expected, queue.take());
  EXPECT_TRUE(queue.empty());
  // take on an empty queue is expected to give nullptr.
  EXPECT_EQ(nullptr, queue.take());
}

// Pushes between takes, and a queue emptied and filled again (the engines
// keep their queues from step to step): a state pushed ahead of the states
// still queued comes first, and a later context at a statement comes after
// the earlier one that is left.
TEST_F(LocationMergingQueueTest, TakesInOrderAcrossPushesBetweenTakes) {
  setEngineOptions({"--quiet"});
  LocationMergingQueue queue(&program.factory());
  SatStatePtr main1 = at("main", 1);
  SatStatePtr main3 = at("main", 3);
  queue.push(main3);
  queue.push(main1);
  // main1 leaves before main3 even though it was pushed later, because the lower statement comes
  // first.
  EXPECT_EQ(main1, queue.take());
  SatStatePtr main0 = at("main", 0);
  SatStatePtr f0a = at("f", 0);
  f0a->caller = main1;
  SatStatePtr f0b = at("f", 0);
  f0b->caller = main3;
  for (const SatStatePtr &state : {f0a, f0b, main0})
    queue.push(state);
  // main0 was pushed last yet leaves first. main3, still queued from before, then goes ahead of
  // both f states, and f0a, pushed before f0b, leads at f's statement 0.
  EXPECT_EQ(main0, queue.take());
  EXPECT_EQ(main3, queue.take());
  EXPECT_EQ(f0a, queue.take());
  SatStatePtr f0c = at("f", 0);
  f0c->caller = main0;
  // f0c arrives at the statement where f0b still waits, with another caller, so it is queued
  // behind f0b rather than merged.
  queue.push(f0c);
  EXPECT_EQ(2u, queue.size());
  EXPECT_EQ(f0b, queue.take());
  EXPECT_EQ(f0c, queue.take());
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(nullptr, queue.take());
  SatStatePtr f2 = at("f", 2);
  SatStatePtr main2 = at("main", 2);
  queue.push(f2);
  queue.push(main2);
  // After the queue has run empty, it orders by function again: main2 leaves before the
  // earlier-pushed f2.
  EXPECT_EQ(main2, queue.take());
  EXPECT_EQ(f2, queue.take());
  EXPECT_TRUE(queue.empty());
}

TEST_F(LocationMergingQueueTest, PushingTheQueuedStateAgainChangesNothing) {
  setEngineOptions({});
  LocationMergingQueue queue(&program.factory());
  SatStatePtr state = at("main", 0);
  queue.push(state);
  Sat::Formula_nodet *guard = state->guard;
  CapturedOutput output;
  // Pushing a pointer that is already queued returns it without merging it into itself: no
  // message, the same guard, nothing added to merged, and still one entry.
  EXPECT_EQ(state, queue.push(state));
  EXPECT_EQ("", output.text());
  EXPECT_EQ(guard, state->guard);
  EXPECT_TRUE(state->merged.empty());
  EXPECT_EQ(1u, queue.size());
}

TEST_F(LocationMergingQueueTest, SwapExchangesTheStates) {
  setEngineOptions({"--quiet"});
  LocationMergingQueue queue(&program.factory());
  LocationMergingQueue local(&program.factory());
  queue.push(at("main", 0));
  queue.push(at("main", 1));
  // After the swap, all the states pushed into queue are held by local.
  local.swap(queue);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(2u, local.size());
}

} // namespace
