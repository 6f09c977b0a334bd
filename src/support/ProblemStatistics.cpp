/*
 * Builds the problem statistics report. toList turns the counters of the one shared record into
 * name and value rows, both held as strings. printBox lays those rows out as a framed box, and
 * printHeader writes only the names, separated by commas. Both use the same list, so the row order
 * in toList is the order of the box lines and of the header fields. The record is created on first
 * use through InstanceHandle::get, and a namespace-scope pointer forces that call before main.
 */
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <ostream>
#include <string>

const ProblemStatistics::InstanceHandle ProblemStatistics::instance{};

// Created on first use (at the latest by the static handle below), so that
// updates from other units' static initialisers find it too.
ProblemStatistics *ProblemStatistics::InstanceHandle::get() {
  // The function-local static is initialised on the first call only, and every later call returns
  // the same pointer; it is not deleted here.
  static ProblemStatistics *record = new ProblemStatistics();
  return record;
}

namespace {
// Makes sure the record exists before main runs.
ProblemStatistics *const createdAtStartUp = ProblemStatistics::InstanceHandle::get();

// The average row shows the value truncated toward zero, clamped into the
// unsigned 32-bit range (NaN shows as 0).
uint32_t truncatedAverage(double value) {
  // A negated comparison catches zero, negatives and NaN in one test, because any comparison with
  // NaN is false; for example -3.5 gives 0.
  if (!(value > 0.0))
    return 0;
  // A double at or above the unsigned 32-bit maximum cannot be cast to uint32_t, so it is clamped
  // first; below that the cast truncates, so 7.9 gives 7.
  if (value >= 4294967295.0)
    return 4294967295u;
  return static_cast<uint32_t>(value);
}
} // namespace

// Each overload turns one kind of value into the text of its row: strings are stored as they are,
// BigInt goes through its toString, and uint32_t becomes decimal digits.
void ProblemStatistics::addRow(RowList &list, const std::string &name, const std::string &value) {
  list.emplace_back(name, value);
}

void ProblemStatistics::addRow(RowList &list, const std::string &name, const char *value) {
  list.emplace_back(name, value);
}

void ProblemStatistics::addRow(RowList &list, const std::string &name, const BigInt &value) {
  list.emplace_back(name, value.toString());
}

void ProblemStatistics::addRow(RowList &list, const std::string &name, uint32_t value) {
  list.emplace_back(name, std::to_string(value));
}

ProblemStatistics::RowList ProblemStatistics::toList() const {
  RowList list;
  addRow(list, "Distinct state objects found", distinctStates);
  addRow(list, "Constructed states", constructedStates);
  addRow(list, "Invisible transitions", invisibleTransitions);
  addRow(list, "Visible transitions", visibleTransitions);
  addRow(list, "Persistent sets", persistentSets);
  addRow(list, "States discarded using homomorph comparison", homomorphDiscardedStates);
  addRow(list, "Transformed assertions into guarded gotos", transformedAssertions);
  addRow(list, "Partially transformed assertions into guarded gotos", partiallyTransformedAssertions);
  // The sum is cast to uint32_t, so a total above 4294967295 wraps around; with 3 paths cut and 5
  // not cut the row shows 8.
  addRow(list, "Paths tested for fixpoint", static_cast<uint32_t>(pathsCut + pathsNotCut));
  addRow(list, "Paths cutted by fixpoint detection", pathsCut);
  addRow(list, "Paths cutted by nondeterministic formula comparison", pathsCutNondetComparison);
  addRow(list, "Subsumed states excluded from fixpoint computation", subsumedStatesExcluded);
  addRow(list, "Paths cutted that don't lead to assertions", pathsCutNoAssertion);
  addRow(list, "Paths found", pathsFound);
  addRow(list, "States merged", statesMerged);
  addRow(list, "Failed merging attempts", failedMerges);
  addRow(list, "Max. stack depth", maxStackDepth);
  addRow(list, "Max. recursion depth", maxRecursionDepth);
  addRow(list, "Path splits", pathSplits);
  addRow(list, "Global variables", globalVariables);
  addRow(list, "Max. local variables", maxLocalVariables);
  // When the value equals 4294967295 the row is left out, so the box and the header each have one
  // row fewer.
  if (maxVisibleVariables != 4294967295u)
    addRow(list, "Max. visible variables", maxVisibleVariables);
  addRow(list, "Locations", locations);
  addRow(list, "Functions", functions);
  addRow(list, "Recursive functions", recursiveFunctions);
  addRow(list, "Universal SAT summaries built", universalSummariesBuilt);
  addRow(list, "Universal SAT summaries used", universalSummariesUsed);
  addRow(list, "Call graph depth of universal summaries", universalSummaryDepth);
  addRow(list, "Size of biggest universal summary", biggestUniversalSummary);
  addRow(list, "Failed attempts to build universal SAT summaries", failedUniversalSummaries);
  addRow(list, "Path summaries built", pathSummariesBuilt);
  addRow(list, "Path summaries used", pathSummariesUsed);
  addRow(list, "Nondet universal summaries used", nondetUniversalSummariesUsed);
  addRow(list, "Universal summaries needed to refine traces", summariesNeededForTraces);
  addRow(list, "QBF restarts for traces containing nondet summaries", qbfRestartsForTraces);
  addRow(list, "Spurious traces found", spuriousTraces);
  addRow(list, "SAT QBF instances", satQbfInstances);
  addRow(list, "UNSAT QBF instances", unsatQbfInstances);
  addRow(list, "QBF cache hit", qbfCacheHits);
  addRow(list, "QBF cache miss", qbfCacheMisses);
  addRow(list, "QBF cache updates", qbfCacheUpdates);
  addRow(list, "QBF cache updates used", qbfCacheUpdatesUsed);
  addRow(list, "Diameter", diameter);
  addRow(list, "Depth of thread-local fixpoint", threadLocalFixpointDepth);
  addRow(list, "Model type", modelType);
  addRow(list, "Stable intervals", stableIntervals);
  addRow(list, "Conceivable global states", conceivableGlobalStates);
  addRow(list, "Explicit global states", explicitGlobalStates);
  addRow(list, "Conceivable thread states", conceivableThreadStates);
  addRow(list, "Explicit thread states", explicitThreadStates);
  addRow(list, "Unbounded model checking thread states", unboundedThreadStates);
  addRow(list, "Subsumed states", subsumedStates);
  addRow(list, "Free slot cache hit", freeSlotCacheHits);
  addRow(list, "Split expansions performed one pro variable", splitExpansionsPerVariable);
  addRow(list, "Split expansions avoided", splitExpansionsAvoided);
  addRow(list, "Dynamic constraint generating statements", dynamicConstraintStatements);
  addRow(list, "Dynamic non constraint generating statements", dynamicNonConstraintStatements);
  addRow(list, "Static constraint generating statements", staticConstraintStatements);
  addRow(list, "Static non constraint generating statements", staticNonConstraintStatements);
  addRow(list, "Total number of split variables", splitVariables);
  addRow(list, "Independent stmts with same PC", independentStmtsSamePc);
  addRow(list, "Independent stmts with other PC", independentStmtsOtherPc);
  // The average is a double and goes through truncatedAverage, so 2.7 shows as 2.
  addRow(list, "Average of number of slots used", truncatedAverage(averageSlotsUsed));
  addRow(list, "Median of number of slots used", medianSlotsUsed);
  addRow(list, "Max number of slots used", maxSlotsUsed);
  return list;
}

// The row list is rebuilt on each call, so the output shows the counters as they are at that
// moment.
std::ostream &ProblemStatistics::print(std::ostream &out) const { return printBox(out, toList()); }

std::ostream &ProblemStatistics::printBox(std::ostream &out, const RowList &list) {
  size_t nameWidth = 0;
  size_t valueWidth = 0;
  for (const Row &row : list) {
    nameWidth = std::max(nameWidth, row.first.size());
    valueWidth = std::max(valueWidth, row.second.size());
  }
  // The 11 extra columns are the "|  " prefix (3), the shortest dot run (3), ": " (2) and the "
  // |" suffix (3), so every row is exactly width characters; a longest name of 10 and a longest
  // value of 4 give 25.
  const size_t width = nameWidth + valueWidth + 11;
  // The title is 22 characters, and the odd fill character goes to the right; width 25 gives 1 '='
  // on the left and 2 on the right. If width is 22 or less there is no fill, and the title line is
  // longer than the box.
  const size_t titleFill = width > 22 ? width - 22 : 0;
  out << std::string(titleFill / 2, '=') << "[ Problem Statistics ]" << std::string(titleFill / 2 + titleFill % 2, '=')
      << endLine;
  for (const Row &row : list) {
    // The dots pad each name to nameWidth + 3 and the spaces pad each value to valueWidth, which
    // keeps the colons and the right border in line.
    out << "|  " << row.first << std::string(nameWidth - row.first.size() + 3, '.') << ": " << row.second
        << std::string(valueWidth - row.second.size(), ' ') << "  |" << endLine;
  }
  out << std::string(width, '=') << endLine;
  return out;
}

std::ostream &ProblemStatistics::printHeader(std::ostream &out) const {
  const RowList list = toList();
  // The separator is empty before the first name and a comma after it, so there is no leading
  // comma; no line end is written after the last name.
  const char *separator = "";
  for (const Row &row : list) {
    out << separator << row.first;
    separator = ",";
  }
  return out;
}
