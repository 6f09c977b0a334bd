// Speed of the liveness and access-set analysis on a generated program; run
// by bench/analysis-bench.sh.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

#include "analysis/HandBuiltProgram.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/LiveVariableAnalysis.h"

using namespace AnalysisTest;

namespace {

// Fixed-seed generator, so every run analyses the same program.
struct Lcg {
  // Fixed start value: every run, and every call of generate, draws the same sequence.
  std::uint64_t state = 12345;
  unsigned next(unsigned bound) {
    // Unsigned arithmetic wraps modulo 2^64, so this step is well defined for any state.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Drops the low 33 bits and reduces the upper 31 by bound, which must not be zero; next(20)
    // yields 0 to 19.
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

// 100 globals; main with 60 locals and ten helpers with 4 locals each (200
// variables in all); 100,000 statements: assignments, assumptions, guarded
// forward branches, short loops, calls, atomic sections.
void generate(HandBuiltProgram &p, std::size_t statementCount) {
  Lcg random;
  std::vector<IST::Symbol *> globals;
  for (int i = 0; i < 100; ++i)
    globals.push_back(p.global("g" + std::to_string(i)));
  IST::ASTFunction *main = p.function();
  std::vector<IST::ASTFunction *> helpers;
  for (int i = 0; i < 10; ++i)
    helpers.push_back(p.function());
  // Builds one function whose variables are every global plus localCount fresh locals. It draws
  // statements until one slot is left for the closing return, and resolves the recorded branches
  // only after that, because their targets may lie past the end while drawing.
  auto fill = [&](IST::ASTFunction *f, int localCount, std::size_t count, bool withCalls) {
    std::vector<IST::Symbol *> vars = globals;
    for (int i = 0; i < localCount; ++i)
      vars.push_back(HandBuiltProgram::local(f, "l" + std::to_string(i)));
    auto anyVar = [&]() { return HandBuiltProgram::var(vars[random.next(static_cast<unsigned>(vars.size()))]); };
    std::vector<std::pair<IST::ASTGoto *, std::size_t>> pending; // forward branches: target position
    while (f->statements.size() + 1 < count) {
      const std::size_t position = f->statements.size();
      // Of 20 values, 0-11 assign, 12-13 branch forward, 14 branches back, 15 calls, 16 adds an
      // atomic section, and the rest assume. A failed guard falls through to the next case, so 14
      // at position 10 or less gives a call in main and an atomic section in a helper.
      const unsigned choice = random.next(20);
      if (choice < 12) {
        HandBuiltProgram::assign(
            f, {{vars[random.next(static_cast<unsigned>(vars.size()))], IST::makeAnd(anyVar(), anyVar())}});
      } else if (choice < 14) {
        auto *branch = HandBuiltProgram::jump(f, anyVar());
        // The target lies 1 to 30 statements past the goto.
        pending.emplace_back(branch, position + 1 + random.next(30));
      } else if (choice < 15 && position > 10) {
        auto *back = HandBuiltProgram::jump(f, anyVar());
        // The back target is 1 to 10 statements before the goto; position > 10 keeps the index at
        // least 1.
        back->targets = {f->statements[position - 1 - random.next(10)], nullptr};
        pending.emplace_back(back, position + 1);
      } else if (choice < 16 && withCalls) {
        HandBuiltProgram::call(f, helpers[random.next(10)]);
      } else if (choice < 17) {
        HandBuiltProgram::atomicBegin(f);
        HandBuiltProgram::assign(f, {{globals[random.next(100)], anyVar()}});
        HandBuiltProgram::atomicEnd(f);
      } else {
        HandBuiltProgram::assume(f, IST::makeOr(anyVar(), anyVar()));
      }
    }
    IST::ASTBase *last = HandBuiltProgram::ret(f);
    for (auto &entry : pending) {
      // A target past the end goes to the return instead.
      IST::ASTBase *target = entry.second < f->statements.size() ? f->statements[entry.second] : last;
      // Empty targets mark a forward branch, which gets its drawn target and its fall-through. A
      // backward branch already holds its target, so only its second slot is set.
      if (entry.first->targets.empty())
        entry.first->targets = {target, entry.first->getNext() ? entry.first->getNext() : last};
      else
        entry.first->targets[1] = target;
    }
  };
  // Gotos never link to their successor; give each its fall-through first.
  for (IST::ASTFunction *helper : helpers)
    fill(helper, 4, statementCount / 50, false);
  // Main gets the remainder: with 100,000, each helper takes 2,000 and main 80,000.
  fill(main, 60, statementCount - 10 * (statementCount / 50), true);
}

void livenessAndAccessSets() {
  HandBuiltProgram p;
  generate(p, 100000);
  std::size_t statements = 0;
  for (const IST::ASTFunction *f : p.program->functions)
    statements += f->statements.size();
  // Blocks are built before the clock starts, so only the analysis is timed.
  Internal::BlockBuilderVisitor().build(*p.program);

  // The analysis's own lines are not measured output.
  std::ostringstream analysisOutput;
  std::streambuf *standardOutput = std::cout.rdbuf(analysisOutput.rdbuf());
  const auto start = std::chrono::steady_clock::now();
  Internal::LiveVariableAnalysis(*p.program).run();
  const auto stop = std::chrono::steady_clock::now();
  std::cout.rdbuf(standardOutput);
  const double seconds = std::chrono::duration<double>(stop - start).count();
  std::cout << "statements=" << statements << " variables=" << p.program->symbols.size()
            << " liveness_and_access_sets_seconds=" << seconds << "\n";
}

} // namespace

int main() {
  livenessAndAccessSets();
  return 0;
}
