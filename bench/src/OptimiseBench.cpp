// Speed of the control-flow optimisation on a generated function; run by
// bench/optimise-bench.sh.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "transform/ProgramFixture.h"
#include "transform/EnumerateStatements.h"
#include "transform/OptimizeControlFlowVisitor2.h"

namespace TransformTest {
namespace {

typedef ProgramFixture P;

// Appends the lowered forms of assignments, if-else, while loops, guarded
// nondeterministic branches, assertions and trivial assumptions, as the
// builder of the internal program produces them, until `count` statements.
static IST::ASTFunction *generate(ProgramFixture &p, size_t count) {
  IST::ASTFunction *main = p.function("main");
  std::vector<IST::Symbol *> variables;
  // Four globals g0-g3 and four locals of main, named l4 to l7 by their index.
  for (int i = 0; i < 8; ++i)
    variables.push_back(i < 4 ? p.global("g" + std::to_string(i)) : p.variable(main, "l" + std::to_string(i)));
  // The seed restarts at each call of generate, so the three measurements each get the same
  // function.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    // 32-bit unsigned arithmetic wraps; the result drops the low 16 bits before reducing by bound.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  auto anyVar = [&]() { return P::var(variables[next(8)]); };
  auto assignment = [&]() { p.assign(main, variables[next(8)], IST::makeAnd(anyVar(), anyVar())); };

  // Size is checked only between constructs, so a multi-statement construct can carry the function
  // past count before the return is added.
  while (main->statements.size() < count) {
    switch (next(6)) {
    case 0:
      assignment();
      break;
    // The skips serve as jump targets: test goes to the then part or the else part, and the then
    // part jumps over the else part to end.
    case 1: { // if c then A else B fi
      IST::ASTGoto *test = p.jump(main, anyVar());
      IST::ASTBase *then = p.skip(main);
      assignment();
      IST::ASTGoto *toEnd = p.jump(main);
      IST::ASTBase *otherwise = p.skip(main);
      assignment();
      IST::ASTBase *end = p.skip(main);
      // Targets are set once the construct is complete, since they point forward.
      P::targets(test, {then, otherwise});
      P::targets(toEnd, {end});
      break;
    }
    // enter jumps straight to the test at the bottom, which loops back to body or leaves to out.
    case 2: { // while c do A od
      IST::ASTGoto *enter = p.jump(main);
      IST::ASTBase *body = p.skip(main);
      assignment();
      IST::ASTGoto *test = p.jump(main, anyVar());
      IST::ASTBase *out = p.skip(main);
      P::targets(enter, {test});
      P::targets(test, {body, out});
      break;
    }
    case 3: { // goto L1, L2; L1: assume c; A; goto E; L2: assume !c; B; E: skip
      // Seven draws in eight make a plain assignment, so this branch shape is rare.
      if (next(8) != 0) {
        assignment();
        break;
      }
      // One condition, assumed in one branch and negated in the other, so for a given valuation
      // only one branch can proceed.
      IST::ExprPtr condition = anyVar();
      IST::ASTGoto *choice = p.jump(main);
      IST::ASTBase *first = p.assume(main, condition);
      assignment();
      IST::ASTGoto *toEnd = p.jump(main);
      IST::ASTBase *second = p.assume(main, IST::negate(condition));
      assignment();
      IST::ASTBase *end = p.skip(main);
      P::targets(choice, {first, second});
      P::targets(toEnd, {end});
      break;
    }
    case 4:
      p.assertion(main, IST::makeOr(anyVar(), anyVar()));
      break;
    default:
      // Case 5: a nondeterministic assumption followed by a skip.
      p.assume(main, P::nondet());
      p.skip(main);
      break;
    }
  }
  p.ret(main);
  return main;
}

static size_t statementCount() {
  const char *text = std::getenv("VORN_BENCH_STATEMENTS");
  // strtoul yields 0 for text without digits; the loop then adds nothing, and the function is only
  // its return.
  return text != nullptr ? std::strtoul(text, nullptr, 10) : 100000;
}

static bool optimizeGeneratedFunction() {
  ProgramFixture fixture;
  IST::ASTFunction *main = generate(fixture, statementCount());
  const size_t before = main->statements.size();
  const auto start = std::chrono::steady_clock::now();
  Internal::OptimizeControlFlowVisitor2(fixture.program.get()).optimize(/*rewriteReturns=*/true, "");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::cout << "optimize statements=" << before << " after=" << main->statements.size()
            << " seconds=" << elapsed.count() << std::endl;
  // False only if the optimisation left main without statements, which makes main exit with 1.
  return !main->statements.empty();
}

// The same work step by step, with the time of each phase.
static void optimizePhases() {
  ProgramFixture fixture;
  IST::ASTFunction *main = generate(fixture, statementCount());
  Internal::OptimizeControlFlowVisitor2 optimizer(fixture.program.get());
  // Times any callable and prints its seconds under name.
  auto phase = [](const char *name, auto &&work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << name << " seconds=" << elapsed.count() << std::endl;
  };
  phase("build", [&] { optimizer.buildGraph(*main); });
  phase("returns+skips", [&] {
    optimizer.mergeReturns();
    optimizer.removeSkips();
  });
  int sweeps = 0;
  phase("sweeps", [&] {
    // Each call stands before || changed, so every pass runs in every sweep. The sweeps stop after
    // the first sweep in which no pass changes anything.
    bool changed = true;
    while (changed) {
      ++sweeps;
      changed = optimizer.mergeChunks();
      changed = optimizer.removeUnreachableChunks() || changed;
      changed = optimizer.simplifyGotos() || changed;
      changed = optimizer.removeEmptyChunks() || changed;
    }
  });
  std::cout << "sweeps=" << sweeps << std::endl;
  phase("writeBack", [&] { optimizer.writeBack(); });
}

static void enumerateGeneratedFunction() {
  ProgramFixture fixture;
  IST::ASTFunction *main = generate(fixture, statementCount());
  const auto start = std::chrono::steady_clock::now();
  Internal::EnumerateStatements().enumerate(*fixture.program);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::cout << "enumerate statements=" << main->statements.size() << " seconds=" << elapsed.count() << std::endl;
}

} // namespace
} // namespace TransformTest

// Runs the measurement named ("optimize", "phases" or "enumerate"; all three
// without a name) on VORN_BENCH_STATEMENTS statements (default 100,000).
int main(int argc, char **argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  // A failed optimize run ends the program before the other measurements.
  if ((only.empty() || only == "optimize") && !TransformTest::optimizeGeneratedFunction())
    return 1;
  if (only.empty() || only == "phases")
    TransformTest::optimizePhases();
  if (only.empty() || only == "enumerate")
    TransformTest::enumerateGeneratedFunction();
  return 0;
}
