// Programs and reference verdicts for bench/sequential-sweep.sh.
//   sequential_sweep write DIR FIRST COUNT
// writes seed<n>.bp for the seeds FIRST .. FIRST+COUNT-1, cycling through
// three shapes of the extended generator (jumps back into loop bodies from
// after the loop; mutual recursion with loops in the callees; larger
// programs with both), and for every third seed a label question:
// label<n>.bp without assertions, label<n>.txt with the label asked for and
// label<n>.ref.bp, the same program with "assert F;" at that label.
//   sequential_sweep reference FILE
// prints FAILED or SUCCESSFUL, the reference checker's verdict.
#include "sat/sequential/ReferenceChecker.h"
#include "support/ProgramGenerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

TestSupport::ProgramShape sweepShape(uint32_t seed) {
  TestSupport::ProgramShape shape;
  shape.functions = 2;
  shape.statements = 5;
  shape.reentryPercent = 40;
  switch (seed % 3) {
  case 0:
    shape.jumpPercent = 4;
    break;
  case 1:
    shape.mutualRecursion = true;
    break;
  default:
    shape.functions = 3;
    shape.statements = 7;
    shape.mutualRecursion = true;
    shape.jumpPercent = 3;
    break;
  }
  return shape;
}

void writeLabelQuestion(const std::string &directory, uint32_t seed) {
  TestSupport::ProgramShape shape = sweepShape(seed);
  shape.assertPercent = 0;
  const std::string text = TestSupport::generateProgram(seed, shape);
  // Labels of the functions other than main (which comes last).
  const size_t mainStart = text.find("void main()");
  std::vector<std::string> labels;
  for (size_t at = text.find(": "); at != std::string::npos && at < mainStart; at = text.find(": ", at + 1)) {
    size_t start = at;
    while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\n')
      --start;
    if (text[start] == 'L')
      labels.push_back(text.substr(start, at - start));
  }
  if (labels.empty())
    return;
  std::mt19937 random(seed);
  const std::string label = labels[std::uniform_int_distribution<size_t>(0, labels.size() - 1)(random)];
  const std::string name = directory + "/label" + std::to_string(seed);
  std::ofstream(name + ".bp") << text;
  std::ofstream(name + ".txt") << label << "\n";
  std::string reference = text;
  const size_t at = reference.find(label + ": ");
  reference.insert(at + label.size() + 2, "assert F; ");
  std::ofstream(name + ".ref.bp") << reference;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    const std::string directory = argv[2];
    const uint32_t first = std::strtoul(argv[3], nullptr, 10);
    const uint32_t count = std::strtoul(argv[4], nullptr, 10);
    for (uint32_t seed = first; seed < first + count; ++seed) {
      std::ofstream(directory + "/seed" + std::to_string(seed) + ".bp")
          << TestSupport::generateProgram(seed, sweepShape(seed));
      if (seed % 3 == 0)
        writeLabelQuestion(directory, seed);
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "reference") == 0) {
    std::shared_ptr<Internal::InternalSymbolTable> program = loadProgram(argv[2]);
    std::puts(ReferenceChecker(*program).assertionCanFail() ? "FAILED" : "SUCCESSFUL");
    return 0;
  }
  std::fprintf(stderr, "usage: sequential_sweep write DIR FIRST COUNT | reference FILE\n");
  return 2;
}
