// Writes generated sequential programs for bench/summarisation-bench.sh and
// the QBF benches into $VORN_BENCH_PROGRAMS: VORN_BENCH_COUNT programs of
// growing size (size<n>.bp, default 8). With VORN_BENCH_SEEDS=first:count it
// writes that range of the larger agreement programs instead (seed<n>.bp),
// e.g. to time --dfs on them, in the shape
// VORN_BENCH_SHAPE="globals:functions:statements:depth:assert percent".
#include "sat/sequential/AgreementShapes.h"
#include "support/ProgramGenerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main() {
  const char *directory = std::getenv("VORN_BENCH_PROGRAMS");
  if (!directory) {
    std::fprintf(stderr, "VORN_BENCH_PROGRAMS not set\n");
    return 2;
  }
  if (const char *seeds = std::getenv("VORN_BENCH_SEEDS")) {
    const uint32_t first = std::strtoul(seeds, nullptr, 10);
    const char *colon = std::strchr(seeds, ':');
    const uint32_t number = colon ? std::strtoul(colon + 1, nullptr, 10) : 1;
    TestSupport::ProgramShape shape = largeAgreementShape();
    if (const char *text = std::getenv("VORN_BENCH_SHAPE"))
      std::sscanf(text, "%d:%d:%d:%d:%d", &shape.globals, &shape.functions, &shape.statements, &shape.depth,
                  &shape.assertPercent);
    for (uint32_t seed = first; seed < first + number; ++seed)
      std::ofstream(std::string(directory) + "/seed" + std::to_string(seed) + ".bp")
          << TestSupport::generateProgram(seed, shape);
    return 0;
  }
  const char *count = std::getenv("VORN_BENCH_COUNT");
  const int programs = count ? std::atoi(count) : 8;
  for (int size = 1; size <= programs; ++size) {
    TestSupport::ProgramShape shape;
    shape.globals = 2 + size / 4 > 4 ? 4 : 2 + size / 4;
    shape.functions = 1 + size;
    shape.statements = 3 + size;
    shape.depth = 2;
    shape.assertPercent = 1;
    std::ofstream(std::string(directory) + "/size" + (size < 10 ? "0" : "") + std::to_string(size) + ".bp")
        << TestSupport::generateProgram(1000 + size, shape);
  }
  return 0;
}
