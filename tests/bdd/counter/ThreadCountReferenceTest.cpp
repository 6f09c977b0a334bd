// The coverability reference against the explicit N-thread exploration, and
// its own consistency with thread creation. VORN_COUNTER_SWEEP=<n> runs n
// programs per case instead of the small CI sample.
#include "support/ExplicitThreads.h"
#include "support/ProgramGenerator.h"
#include "support/ProgramText.h"
#include "support/ThreadCountReference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

int sweepSize(int ciDefault) {
  const char *text = std::getenv("VORN_COUNTER_SWEEP");
  return text ? std::atoi(text) : ciDefault;
}

TEST(ThreadCountReferenceTest, AgreesWithExplicitThreads) {
  for (int seed = 0; seed < sweepSize(40); ++seed) {
    TestSupport::ProgramShape shape = TestSupport::threadProgramShape();
    shape.statements = 4;
    std::string text = TestSupport::generateProgram(seed, shape);
    SCOPED_TRACE(text);
    auto program = TestSupport::buildProgram(text);
    for (bool initZero : {false, true}) {
      ThreadCountReference reference(*program, initZero);
      bool unbounded = reference.assertionCanFail(0);
      for (unsigned threads = 1; threads <= 2; ++threads) {
        bool expected = TestSupport::ExplicitThreads(*program, threads).explore(initZero).assertionFails;
        ASSERT_EQ(reference.assertionCanFail(threads), expected) << threads << " threads, initZero " << initZero;
        if (expected) {
          ASSERT_TRUE(unbounded) << "a failure with finitely many threads is a failure with unboundedly many";
        }
      }
    }
  }
}

TEST(ThreadCountReferenceTest, MoreInitialThreadsNeverHideFailures) {
  for (int seed = 0; seed < sweepSize(40); ++seed) {
    TestSupport::ProgramShape shape = TestSupport::spawnProgramShape();
    shape.statements = 4;
    std::string text = TestSupport::generateProgram(seed, shape);
    SCOPED_TRACE(text);
    auto program = TestSupport::buildProgram(text);
    ThreadCountReference reference(*program, /*initZero=*/false);
    bool previous = false;
    for (unsigned threads : {1u, 2u, 0u}) {
      bool fails;
      try {
        fails = reference.assertionCanFail(threads);
      } catch (const std::runtime_error &) {
        break; // the graph grew too large; the sweep skips the program
      }
      if (previous) {
        ASSERT_TRUE(fails) << threads << " threads";
      }
      previous = fails;
    }
  }
}

TEST(ThreadCountReferenceTest, SmallCases) {
  struct Case {
    const char *text;
    unsigned threads;
    bool fails;
  };
  const Case cases[] = {
      // A lock taken in an atomic section: never two threads inside.
      {"decl l, in; void main() begin L0: atomic_begin; assume !l; l := T; atomic_end; "
       "L1: assert !in; in := T; in := F; l := F; return; end",
       0, false},
      // Without the atomic section the test and the set race.
      {"decl l, in; void main() begin L0: assume !l; l := T; "
       "L1: assert !in; in := T; in := F; l := F; return; end",
       2, true},
      {"decl l, in; void main() begin L0: assume !l; l := T; "
       "L1: assert !in; in := T; in := F; l := F; return; end",
       1, false},
      // A started thread sees what its creator read: here the flag another thread set.
      {"decl g; void main() begin decl x; L0: x := g; g := T; start_thread goto L2; L1: return; "
       "L2: assert !x; return; end",
       2, true},
      {"decl g; void main() begin decl x; L0: x := g; g := T; start_thread goto L2; L1: return; "
       "L2: assert !x; return; end",
       1, false},
      // A started thread inherits its creator's locals.
      {"decl g; void main() begin decl x; L0: x := F; start_thread goto L2; L1: return; "
       "L2: assert !x; return; end",
       0, false},
      // A thread started inside an atomic section waits until its creator
      // leaves the section.
      {"decl g; void main() begin L0: atomic_begin; start_thread goto L2; atomic_end; assert F; "
       "L2: return; end",
       1, true},
      {"decl g; void main() begin L0: atomic_begin; start_thread goto L2; g := T; g := F; atomic_end; "
       "return; L2: assert !g; return; end",
       1, false},
      // A thread that ends inside its atomic section blocks every other thread.
      {"decl g; void main() begin L0: atomic_begin; start_thread goto L2; return; "
       "L2: assert F; return; end",
       1, false},
      // A spawn loop builds up unboundedly many threads; three are needed here.
      {"decl a, b; void main() begin L0: start_thread goto L1; goto L0; "
       "L1: if a then if b then assert F; fi b := T; fi a := T; return; end",
       1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto program = TestSupport::buildProgram(c.text);
    ThreadCountReference reference(*program, /*initZero=*/true);
    EXPECT_EQ(reference.assertionCanFail(c.threads), c.fails);
  }
}

} // namespace
