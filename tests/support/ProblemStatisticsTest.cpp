/*
 * Tests the boxed statistics table: printBox's padding of given rows, and the process-wide
 * record's row list, table, comma-separated header and the conversion of its fields into row
 * values.
 */
#include "support/ProblemStatistics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

std::string valueOf(const ProblemStatistics::RowList &list, const std::string &name) {
  for (const auto &row : list) {
    if (row.first == name)
      return row.second;
  }
  return "<missing>";
}

// Names are padded with dots to the longest name plus three ("Recursive functions", 19, gives 22)
// and values to the longest value. Each line is 3 + 22 + 2 + 3 + 3 = 33 characters, matching the
// frames, with the title's odd = on the right.
TEST(ProblemStatisticsTest, BoxLayout) {
  std::ostringstream out;
  ProblemStatistics::printBox(out, {{"Locations", "128"}, {"Functions", "3"}, {"Recursive functions", "0"}});
  EXPECT_EQ(out.str(), "=====[ Problem Statistics ]======\n"
                       "|  Locations.............: 128  |\n"
                       "|  Functions.............: 3    |\n"
                       "|  Recursive functions...: 0    |\n"
                       "=================================\n");
  std::ostringstream header;
  ProblemStatistics::RowList list;
  // addRow turns unsigned, BigInt and string values into the same text as the literal rows above.
  ProblemStatistics::addRow(list, "Locations", 128u);
  ProblemStatistics::addRow(list, "Functions", BigInt(3));
  ProblemStatistics::addRow(list, "Recursive functions", std::string("0"));
  ProblemStatistics::printBox(header, list);
  EXPECT_EQ(header.str(), out.str());
}

// One test changes the process-wide record: the rows, sums and conversions.
TEST(ProblemStatisticsTest, RecordRowsAndValues) {
  ProblemStatistics &record = *ProblemStatistics::instance;
  ASSERT_EQ(ProblemStatistics::instance(), &record);

  ProblemStatistics::RowList list = record.toList();
  ASSERT_EQ(list.size(), 64u) << "no program built yet: no visible-variable row";
  EXPECT_EQ(list.front().first, "Distinct state objects found");
  EXPECT_EQ(list.back().first, "Max number of slots used");
  EXPECT_EQ(list[5].first, "States discarded using homomorph comparison");
  EXPECT_EQ(list[8].first, "Paths tested for fixpoint");
  EXPECT_EQ(valueOf(list, "Max. visible variables"), "<missing>");

  std::ostringstream table;
  record.print(table);
  const std::vector<std::string> lines = linesOf(table.str());
  // 64 rows plus two frame lines; with the longest name 51 characters and every value one digit, a
  // line is 3 + 54 + 2 + 1 + 3 = 63.
  ASSERT_EQ(lines.size(), 66u);
  for (const std::string &line : lines)
    EXPECT_EQ(line.size(), 63u) << line;
  EXPECT_EQ(lines[0], "====================[ Problem Statistics ]=====================");
  EXPECT_EQ(lines[1], "|  Distinct state objects found" + std::string(51 - 28 + 3, '.') + ": 0  |");

  std::ostringstream header;
  record.printHeader(header);
  EXPECT_EQ(header.str().rfind("Distinct state objects found,Constructed states,Invisible transitions,", 0), 0u);
  EXPECT_EQ(header.str().substr(header.str().size() - 25), ",Max number of slots used");

  // Setting maxVisibleVariables adds its row, giving 65. The fixpoint row is pathsCut +
  // pathsNotCut, 3 + 4 = 7, and the average 2.9 is truncated to 2.
  record.pathsCut = 3;
  record.pathsNotCut = 4;
  record.maxVisibleVariables = 12;
  record.averageSlotsUsed = 2.9;
  record.modelType = "hybrid";
  record.explicitGlobalStates = BigInt::pow(BigInt(2), 70);
  list = record.toList();
  EXPECT_EQ(list.size(), 65u);
  EXPECT_EQ(valueOf(list, "Paths tested for fixpoint"), "7");
  EXPECT_EQ(valueOf(list, "Max. visible variables"), "12");
  EXPECT_EQ(valueOf(list, "Average of number of slots used"), "2");
  EXPECT_EQ(valueOf(list, "Model type"), "hybrid");
  EXPECT_EQ(valueOf(list, "Explicit global states"), "1180591620717411303424");

  // 2^70 has 22 digits, so the value column and every line grow by 21.
  std::ostringstream wide;
  record.print(wide);
  for (const std::string &line : linesOf(wide.str()))
    EXPECT_EQ(line.size(), 63u + 21u) << line;

  // The average is clamped to the 32-bit unsigned range and truncated: negatives give 0, 1e12
  // gives 4294967295 and 7.999 gives 7.
  const struct {
    double average;
    const char *text;
  } averages[] = {{0.0, "0"}, {-3.5, "0"}, {1e12, "4294967295"}, {4294967295.5, "4294967295"}, {7.999, "7"}};
  for (const auto &c : averages) {
    SCOPED_TRACE(c.average);
    record.averageSlotsUsed = c.average;
    EXPECT_EQ(valueOf(record.toList(), "Average of number of slots used"), c.text);
  }

  // The sum is taken in 32-bit unsigned arithmetic: 4294967295 + 2 wraps to 1.
  record.pathsCut = 4294967295u;
  record.pathsNotCut = 2;
  EXPECT_EQ(valueOf(record.toList(), "Paths tested for fixpoint"), "1");
}

} // namespace
