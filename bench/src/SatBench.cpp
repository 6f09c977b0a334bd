// Measurements for bench/sat-bench.sh: Tseitin encoding time and the rate of
// small expression checks.
#include "ir/InternalSymbolTable.h"
#include "sat/Cnf.h"
#include "sat/CompareExprVisitor.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

using IST = Internal::InternalSymbolTable;
using Sat::Formula_nodet;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A random shared formula graph with `size` operator nodes over 64 fresh
// variables; every node reuses earlier ones, as symbolic states do.
Formula_nodet *buildGraph(Sat::FormulaFactory &factory, size_t size, std::mt19937 &random) {
  // The first 64 entries are the fresh variables, so every pick has at least 64 candidates.
  std::vector<Formula_nodet *> pool;
  for (int i = 0; i < 64; ++i)
    pool.push_back(factory.newVariable());
  pool.reserve(size + 64);
  // Mostly recent operands, so the graph is deep as well as wide.
  auto pick = [&]() {
    // Picks uniformly among the last min(size, 256) entries; with 1,000 entries, that means
    // indices 744 to 999.
    const size_t window = std::min<size_t>(pool.size(), 256);
    return pool[pool.size() - 1 - std::uniform_int_distribution<size_t>(0, window - 1)(random)];
  };
  // Stops on the factory's node count, not the pool size, so the target counts the 64 variables as
  // well.
  while (factory.nodeCount() < size + 64) {
    Formula_nodet *made = nullptr;
    // Five shapes, drawn equally often; the last is a three-way conjunction with one negated
    // operand.
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
    case 0:
      made = factory.mkAnd(pick(), pick());
      break;
    case 1:
      made = factory.mkOr(pick(), pick());
      break;
    case 2:
      made = factory.mkEq(pick(), pick());
      break;
    case 3:
      made = factory.mkNeq(pick(), pick());
      break;
    default:
      made = factory.mkAndList({pick(), factory.mkNot(pick()), pick()});
      break;
    }
    // Constant results are not kept, so later operators are built only on non-constant nodes.
    if (!made->isConstant())
      pool.push_back(made);
  }
  // The pool holds at least 64 entries, so the last three exist; their conjunction is the root to
  // encode.
  return factory.mkAndList({pool.back(), pool[pool.size() - 2], pool[pool.size() - 3]});
}

void tseitinEncoding() {
  std::printf("%-12s %12s %12s %12s %12s %14s\n", "nodes", "build_s", "encode_s", "clear_s", "clauses", "ns_per_node");
  for (size_t size : {250000u, 500000u, 1000000u, 2000000u}) {
    // The seed is reset for each size, so every run builds the same graphs.
    std::mt19937 random(7);
    Sat::FormulaFactory factory;
    const Clock::time_point buildStart = Clock::now();
    Formula_nodet *root = buildGraph(factory, size, random);
    const double build = secondsSince(buildStart);
    Sat::Cnf cnf;
    const Clock::time_point encodeStart = Clock::now();
    root->addToCnf(cnf);
    const double encode = secondsSince(encodeStart);
    const Clock::time_point clearStart = Clock::now();
    // Timed separately from the encoding it follows.
    root->clearVisited();
    const double clear = secondsSince(clearStart);
    // ns_per_node divides the encoding time by all nodes: 0.5 s over 1,000,064 nodes gives about
    // 500 ns.
    std::printf("%-12zu %12.3f %12.3f %12.3f %12zu %14.1f\n", factory.nodeCount(), build, encode, clear,
                cnf.numClauses(), 1e9 * encode / static_cast<double>(factory.nodeCount()));
  }
}

// Fails (false) when a check misses the equivalence.
bool expressionChecks() {
  auto program = std::make_shared<IST>(nullptr);
  auto *function = new IST::ASTFunction(program.get(), nullptr, /*formalCount=*/0, /*returnCount=*/0);
  program->functions.push_back(function);
  std::vector<IST::ExprPtr> vars;
  for (int i = 0; i < 6; ++i) {
    auto *symbol = new IST::SimpleSymbol(nullptr, "v" + std::to_string(i), function, IST::LOCAL);
    function->addSymbol(symbol);
    vars.push_back(std::make_shared<IST::ExprVar>(symbol, /*primed=*/false));
  }
  // (v0 & v1) | (v2 & !v3) | (v4 == v5) against its commuted form: needs the solver.
  auto a = std::make_shared<IST::ExprOr>(
      IST::ExprList{std::make_shared<IST::ExprAnd>(IST::ExprList{vars[0], vars[1]}),
                    std::make_shared<IST::ExprAnd>(IST::ExprList{vars[2], std::make_shared<IST::ExprNot>(vars[3])}),
                    std::make_shared<IST::ExprEq>(vars[4], vars[5])});
  // b lists a's disjuncts in reverse and swaps each operator's operands, so the two are equivalent
  // without being equal in form.
  auto b = std::make_shared<IST::ExprOr>(
      IST::ExprList{std::make_shared<IST::ExprEq>(vars[5], vars[4]),
                    std::make_shared<IST::ExprAnd>(IST::ExprList{std::make_shared<IST::ExprNot>(vars[3]), vars[2]}),
                    std::make_shared<IST::ExprAnd>(IST::ExprList{vars[1], vars[0]})});
  const int checks = 20000;
  const Clock::time_point start = Clock::now();
  int equivalent = 0;
  for (int i = 0; i < checks; ++i) {
    // A new checker each iteration, so no state carries over between checks.
    Sat::CompareExprVisitor checker;
    // The bool result adds 0 or 1.
    equivalent += checker.areEquivalent(a, b);
  }
  const double seconds = secondsSince(start);
  // Every check must confirm the equivalence; a single miss fails the measurement.
  if (equivalent != checks) {
    std::fprintf(stderr, "only %d of %d checks found the equivalence\n", equivalent, checks);
    return false;
  }
  std::printf("equivalence checks: %d in %.3f s = %.0f checks/s (one MiniSat instance each)\n", checks, seconds,
              checks / seconds);

  Sat::Cnf small;
  for (int i = 0; i < 20; ++i)
    small.newVar();
  // Two-literal clauses, each over the consecutive indices v and v + 1.
  for (uint32_t v = 2; v < 21; ++v)
    small.addClause({2 * v, 2 * (v + 1) + 1});
  const Clock::time_point solveStart = Clock::now();
  for (int i = 0; i < checks; ++i) {
    // A fresh solver per solve, matching the checks above.
    Sat::MinisatSolver solver;
    solver.solve(small);
  }
  const double solveSeconds = secondsSince(solveStart);
  std::printf("bare solves (21 vars, 20 clauses): %.0f solves/s\n", checks / solveSeconds);
  return true;
}

} // namespace

// Runs both measurements, or the one named: "tseitin" or "checks".
int main(int argc, char **argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "tseitin")
    tseitinEncoding();
  // A failed check run makes the program exit with 1.
  if ((only.empty() || only == "checks") && !expressionChecks())
    return 1;
  return 0;
}
