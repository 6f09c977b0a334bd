#ifndef VORN_SUPPORT_PROBLEMSTATISTICS_H
#define VORN_SUPPORT_PROBLEMSTATISTICS_H

#include "support/BigInt.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// The process-wide "Problem Statistics" record. Passes and engines update its
// fields directly (single thread, no locking); the driver prints it.
// Each field's comment gives the printed row name.
class ProblemStatistics {
public:
  using Row = std::pair<std::string, std::string>;
  using RowList = std::vector<Row>;

  // The one record: `ProblemStatistics::instance->locations` (or
  // `ProblemStatistics::instance()->locations`). Created on first use.
  struct InstanceHandle {
    ProblemStatistics *operator->() const { return get(); }
    ProblemStatistics *operator()() const { return get(); }
    ProblemStatistics &operator*() const { return *get(); }
    operator ProblemStatistics *() const { return get(); }
    static ProblemStatistics *get();
  };
  static const InstanceHandle instance;

  ProblemStatistics(const ProblemStatistics &) = delete;
  ProblemStatistics &operator=(const ProblemStatistics &) = delete;

  RowList toList() const;
  static void addRow(RowList &list, const std::string &name, const std::string &value);
  static void addRow(RowList &list, const std::string &name, const char *value);
  static void addRow(RowList &list, const std::string &name, const BigInt &value);
  static void addRow(RowList &list, const std::string &name, uint32_t value);

  // The framed table.
  std::ostream &print(std::ostream &out) const;
  // The framed table of any row list.
  static std::ostream &printBox(std::ostream &out, const RowList &list);
  // Row names joined by ",", no line end.
  std::ostream &printHeader(std::ostream &out) const;

  uint32_t distinctStates = 0;       // "Distinct state objects found"
  uint32_t constructedStates = 0;    // "Constructed states"
  uint32_t invisibleTransitions = 0; // "Invisible transitions"
  uint32_t visibleTransitions = 0;   // "Visible transitions"
  uint32_t persistentSets = 0;       // "Persistent sets"
  uint32_t pathsCut = 0;             // "Paths cutted by fixpoint detection"
  // Fixpoint tests that found no covering state; "Paths tested for fixpoint"
  // prints pathsCut + pathsNotCut.
  uint32_t pathsNotCut = 0;
  uint32_t transformedAssertions = 0;          // "Transformed assertions into guarded gotos"
  uint32_t partiallyTransformedAssertions = 0; // "Partially transformed assertions into guarded gotos"
  uint32_t pathsCutNondetComparison = 0;       // "Paths cutted by nondeterministic formula comparison"
  uint32_t subsumedStatesExcluded = 0;         // "Subsumed states excluded from fixpoint computation"
  uint32_t pathsCutNoAssertion = 0;            // "Paths cutted that don't lead to assertions"
  uint32_t pathsFound = 0;                     // "Paths found"
  uint32_t statesMerged = 0;                   // "States merged"
  uint32_t failedMerges = 0;                   // "Failed merging attempts"
  uint32_t maxStackDepth = 0;                  // "Max. stack depth"
  uint32_t maxRecursionDepth = 0;              // "Max. recursion depth"
  uint32_t pathSplits = 0;                     // "Path splits"
  uint32_t globalVariables = 0;                // "Global variables"
  uint32_t maxLocalVariables = 0;              // "Max. local variables"
  // "Max. visible variables"; the row is left out while it holds the initial value.
  uint32_t maxVisibleVariables = 4294967295u;
  uint32_t locations = 0;                      // "Locations"
  uint32_t functions = 0;                      // "Functions"
  uint32_t recursiveFunctions = 0;             // "Recursive functions"
  uint32_t universalSummariesBuilt = 0;        // "Universal SAT summaries built"
  uint32_t universalSummaryDepth = 0;          // "Call graph depth of universal summaries"
  uint32_t biggestUniversalSummary = 0;        // "Size of biggest universal summary"
  uint32_t universalSummariesUsed = 0;         // "Universal SAT summaries used"
  uint32_t failedUniversalSummaries = 0;       // "Failed attempts to build universal SAT summaries"
  uint32_t pathSummariesBuilt = 0;             // "Path summaries built"
  uint32_t pathSummariesUsed = 0;              // "Path summaries used"
  uint32_t nondetUniversalSummariesUsed = 0;   // "Nondet universal summaries used"
  std::string summariesNeededForTraces;        // "Universal summaries needed to refine traces"
  uint32_t qbfRestartsForTraces = 0;           // "QBF restarts for traces containing nondet summaries"
  uint32_t spuriousTraces = 0;                 // "Spurious traces found"
  uint32_t satQbfInstances = 0;                // "SAT QBF instances"
  uint32_t unsatQbfInstances = 0;              // "UNSAT QBF instances"
  uint32_t qbfCacheHits = 0;                   // "QBF cache hit"
  uint32_t qbfCacheMisses = 0;                 // "QBF cache miss"
  uint32_t qbfCacheUpdates = 0;                // "QBF cache updates"
  uint32_t qbfCacheUpdatesUsed = 0;            // "QBF cache updates used"
  uint32_t homomorphDiscardedStates = 0;       // "States discarded using homomorph comparison"
  uint32_t diameter = 0;                       // "Diameter"
  uint32_t threadLocalFixpointDepth = 0;       // "Depth of thread-local fixpoint"
  std::string modelType;                       // "Model type"
  std::string stableIntervals;                 // "Stable intervals"
  BigInt conceivableGlobalStates;              // "Conceivable global states"
  BigInt explicitGlobalStates;                 // "Explicit global states"
  BigInt conceivableThreadStates;              // "Conceivable thread states"
  BigInt explicitThreadStates;                 // "Explicit thread states"
  BigInt unboundedThreadStates;                // "Unbounded model checking thread states"
  uint32_t subsumedStates = 0;                 // "Subsumed states"
  uint32_t freeSlotCacheHits = 0;              // "Free slot cache hit"
  uint32_t splitExpansionsPerVariable = 0;     // "Split expansions performed one pro variable"
  uint32_t splitExpansionsAvoided = 0;         // "Split expansions avoided"
  uint32_t dynamicConstraintStatements = 0;    // "Dynamic constraint generating statements"
  uint32_t dynamicNonConstraintStatements = 0; // "Dynamic non constraint generating statements"
  uint32_t staticConstraintStatements = 0;     // "Static constraint generating statements"
  uint32_t staticNonConstraintStatements = 0;  // "Static non constraint generating statements"
  uint32_t splitVariables = 0;                 // "Total number of split variables"
  uint32_t independentStmtsSamePc = 0;         // "Independent stmts with same PC"
  uint32_t independentStmtsOtherPc = 0;        // "Independent stmts with other PC"
  double averageSlotsUsed = 0.0;               // "Average of number of slots used"
  uint32_t medianSlotsUsed = 0;                // "Median of number of slots used"
  uint32_t maxSlotsUsed = 0;                   // "Max number of slots used"

private:
  ProblemStatistics() = default;
};

#endif
