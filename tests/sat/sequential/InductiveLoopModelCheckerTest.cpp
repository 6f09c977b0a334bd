// The loop variant of the inductive engine differs from it only in the line
// that opens each forward step.
#include "SequentialProgramFixture.h"

#include "sat/sequential/InductiveLoopModelChecker.h"
#include "sat/sequential/InductiveModelChecker.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Runs one engine with default options and returns all it printed, so both engines can be run on
// the same text under the same settings.
template <typename Checker> std::string output(const std::string &text) {
  setEngineOptions({});
  BuiltProgram program(text);
  CapturedOutput captured;
  Checker checker(program.table());
  checker.check();
  return captured.text();
}

TEST(InductiveLoopModelCheckerTest, CountsStepsAsUnrollingsFromOne) {
  const char *const programs[] = {
      R"(void main()
begin
  decl x, y, z;
  y := T;
  while (*) do
    x := F;
    assert(!x);
  od
  z := !z;
  assert(!y);
end
)",
      R"(decl g;
void main()
begin
  g := F;
  while (T) do
    assert(!g);
  od
end
)",
  };
  for (const char *text : programs) {
    SCOPED_TRACE(text);
    const std::string base = output<Sat::Sequential::InductiveModelChecker>(text);
    const std::string loop = output<Sat::Sequential::InductiveLoopModelChecker>(text);
    // The loop engine numbers its first forward step 1, not 0.
    EXPECT_NE(std::string::npos, loop.find("Unrolling all loops 1 times, queue size: 1\n"));
    EXPECT_NE(std::string::npos, loop.find("Unrolling all loops 2 times, queue size: "));
    // Renumber the base engine's step lines and the outputs agree.
    std::string renumbered;
    // Group 1 holds the base engine's step number.
    std::regex stepLine("Step: ([0-9]+), queue size: ");
    auto position = base.cbegin();
    // The text before each match is copied as it is, and the step line's opening is rewritten with
    // the number plus one: "Step: 0, queue size: " becomes "Unrolling all loops 1 times, queue
    // size: ". The queue size after it comes from the base text unchanged.
    for (std::sregex_iterator match(base.begin(), base.end(), stepLine), end; match != end; ++match) {
      renumbered.append(position, (*match)[0].first);
      renumbered += "Unrolling all loops " + std::to_string(std::stoul((*match)[1]) + 1) + " times, queue size: ";
      position = (*match)[0].second;
    }
    // This adds the text after the last step line, which includes the verdict.
    renumbered.append(position, base.cend());
    EXPECT_EQ(renumbered, loop);
  }
}

} // namespace
