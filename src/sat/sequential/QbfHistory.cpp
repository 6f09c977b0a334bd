// The reached-state store of the summarisation engine. A stored state Y
// covers a candidate X when for every assignment of X's inputs there is one
// of Y's such that X's guard implies Y's and the live values agree; the
// question goes to the QBF solver chain as a 2QBF (universal: X's inputs).
#include "sat/sequential/QbfHistory.h"
#include "support/StandardOutput.h"

#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/Cnf.h"
#include "sat/FormulaFactory.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"
#include "sat/sequential/FormulaMarks.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iostream>
#include <regex>
#include <set>

namespace Sat {
namespace Sequential {

QbfHistoryException::~QbfHistoryException() = default;

namespace {

bool setUpDone = false;

// An earlier dump directory holds nothing but regular dump files.
bool isDumpDirectory(const boost::filesystem::path &directory) {
  static const std::regex dumpName("stmt[0-9]+_[0-9]+_[0-9]+\\.qdimacs");
  for (boost::filesystem::directory_iterator entry(directory), end; entry != end; ++entry) {
    if (boost::filesystem::symlink_status(entry->path()).type() != boost::filesystem::regular_file)
      return false;
    if (!std::regex_match(entry->path().filename().string(), dumpName))
      return false;
  }
  return true;
}

void prepareDumpDirectory(const boost::filesystem::path &directory) {
  namespace fs = boost::filesystem;
  const fs::file_status status = fs::symlink_status(directory);
  if (status.type() == fs::symlink_file)
    throw QbfHistoryException("qbf-benchmarks: <" + directory.string() + "> is a symbolic link; not used");
  if (status.type() == fs::file_not_found) {
    fs::create_directory(directory);
    return;
  }
  if (status.type() != fs::directory_file)
    throw QbfHistoryException("qbf-benchmarks: <" + directory.string() + "> exists and is not a directory");
  if (!isDumpDirectory(directory))
    throw QbfHistoryException("qbf-benchmarks: <" + directory.string() +
                              "> is not empty and holds files other than qbf dumps; not overwritten");
  // Only earlier dump files are removed.
  std::vector<fs::path> dumps;
  for (fs::directory_iterator entry(directory), end; entry != end; ++entry)
    dumps.push_back(entry->path());
  for (const fs::path &dump : dumps)
    fs::remove(dump);
}

void printLetters(const char *head, const std::vector<Formula_nodet *> &values) {
  std::cout << head;
  for (Formula_nodet *value : values)
    std::cout << " " << (value->isTrue() ? "T" : value->isFalse() ? "F" : "?");
  std::cout << "\n";
}

} // namespace

QbfHistory::QbfHistory(SatSymbolTable &) {
  if (!setUpDone) {
    const ModelCheckingOptions &options = ModelCheckingOptions::instance();
    if (!options.qbfBenchmarks.empty()) {
      std::cout << "Writing qbf-formulas to <" << options.qbfBenchmarks.string() << ">\n";
      prepareDumpDirectory(options.qbfBenchmarks);
    }
    if (!options.qbfStatisticsFile.empty())
      for (const char *suffix : {"_sat.csv", "_unsat.csv"}) {
        std::ofstream file(options.qbfStatisticsFile + suffix, std::ios::trunc);
        if (file)
          file << "Zeit,Literale,Klauseln\n";
      }
  }
  setUpDone = true;
}

QbfHistory::~QbfHistory() = default;

void QbfHistory::resetSetUp() { setUpDone = false; }

void QbfHistory::addState(const SatStatePtr &state) { statesByStatement[state->pc].push_back(state); }

SatStatePtr QbfHistory::findIdentical(const SatState &candidate) {
  const std::vector<SatStatePtr> &stored = statesByStatement[candidate.pc];
  for (const SatStatePtr &state : stored) {
    if (state->dontTouchAgain)
      continue;
    if (candidate.excludeFromNondet && !state->excludeFromNondet)
      continue;
    if (state->getEntry() != candidate.getEntry())
      continue;
    const boost::dynamic_bitset<> &alive = state->pc->alive;
    const SatState::Variables &values = *state->variables;
    const SatState::Variables &candidateValues = *candidate.variables;
    bool same = state->guard == candidate.guard;
    for (size_t i = 0; same && i < values.size(); ++i)
      if (i < alive.size() && alive[i] && values[i] != candidateValues[i])
        same = false;
    if (same) {
      ++ProblemStatistics::instance->homomorphDiscardedStates;
      return state;
    }
  }
  return nullptr;
}

SatStatePtr QbfHistory::findCovering(const SatState &candidate) {
  const std::vector<SatStatePtr> &stored = statesByStatement[candidate.pc];
  for (const SatStatePtr &state : stored) {
    if (state->dontTouchAgain) {
      ++ProblemStatistics::instance->subsumedStatesExcluded;
      continue;
    }
    if (candidate.excludeFromNondet && !state->excludeFromNondet)
      continue;
    if (state->getEntry() != candidate.getEntry())
      continue;
    // In the entry function's initial edge nothing is returned, so the states
    // alone decide; elsewhere the pair (entry, state) must be covered.
    const bool covered = state->getEntry() == nullptr ? checkStateFixpoint(*state, candidate)
                                                      : checkPathEdgeFixpoint(*state, candidate);
    if (covered)
      return state;
  }
  return nullptr;
}

bool QbfHistory::selectVariables(const SatState &stored, const SatState &candidate,
                                 std::vector<uint32_t> &selected) {
  const SatState::Variables &storedValues = *stored.variables;
  const SatState::Variables &candidateValues = *candidate.variables;
  const boost::dynamic_bitset<> &alive = stored.pc->alive;
  for (uint32_t i = 0; i < storedValues.size(); ++i) {
    Formula_nodet *y = storedValues[i];
    Formula_nodet *x = candidateValues[i];
    if (y->isConstant() && x->isConstant()) {
      if (y->kind != x->kind)
        return false;
      continue;
    }
    if (i < alive.size() && alive[i])
      selected.push_back(i);
  }
  return true;
}

bool QbfHistory::checkStateFixpoint(const SatState &stored, const SatState &candidate) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    std::cout << "Checking state fixpoint @ " << candidate.pc->function->getName() << ":" << candidate.pc->number
              << endLine;
  std::vector<uint32_t> selected;
  if (!selectVariables(stored, candidate, selected))
    return false;
  if (selected.empty() && stored.guard->isTrue())
    return true;
  std::vector<Formula_nodet *> candidateValues, storedValues;
  for (uint32_t i : selected) {
    candidateValues.push_back((*candidate.variables)[i]);
    storedValues.push_back((*stored.variables)[i]);
  }
  return solveCoverage(stored, candidate, candidate.guard, stored.guard, candidateValues, storedValues);
}

bool QbfHistory::checkPathEdgeFixpoint(const SatState &stored, const SatState &candidate) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    std::cout << "Checking path-edge fixpoint @ " << candidate.pc->function->getName() << ":"
              << candidate.pc->number << endLine;
  const SatState &storedEntry = *stored.getEntry();
  const SatState &candidateEntry = *candidate.getEntry();
  std::vector<uint32_t> entrySelected, selected;
  if (!selectVariables(storedEntry, candidateEntry, entrySelected))
    return false;
  if (!selectVariables(stored, candidate, selected))
    return false;
  if (entrySelected.empty() && selected.empty() && stored.guard->isTrue())
    return true;
  std::vector<Formula_nodet *> candidateValues, storedValues;
  for (uint32_t i : entrySelected) {
    candidateValues.push_back((*candidateEntry.variables)[i]);
    storedValues.push_back((*storedEntry.variables)[i]);
  }
  for (uint32_t i : selected) {
    candidateValues.push_back((*candidate.variables)[i]);
    storedValues.push_back((*stored.variables)[i]);
  }
  return solveCoverage(stored, candidate, candidate.guard, stored.guard, candidateValues, storedValues);
}

bool QbfHistory::solveCoverage(const SatState &stored, const SatState &candidate, Formula_nodet *candidateGuard,
                               Formula_nodet *storedGuard, const std::vector<Formula_nodet *> &candidateValues,
                               const std::vector<Formula_nodet *> &storedValues) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet) {
    printLetters("X:  ", candidateValues);
    printLetters("Y:  ", storedValues);
  }
  QCnf query;
  std::vector<Formula_nodet *> candidateRoots(candidateValues);
  candidateRoots.push_back(candidateGuard);
  clearVisitedFrom(candidateRoots);
  const uint32_t candidateGuardLiteral = candidateGuard->toCnf(query);
  std::vector<uint32_t> candidateLiterals;
  candidateLiterals.reserve(candidateValues.size());
  for (Formula_nodet *value : candidateValues)
    candidateLiterals.push_back(value->toCnf(query));
  std::set<uint32_t> universal;
  collectNondetLiterals(candidateRoots, universal);

  std::vector<Formula_nodet *> storedRoots(storedValues);
  storedRoots.push_back(storedGuard);
  clearVisitedFrom(storedRoots);
  const uint32_t storedGuardLiteral = storedGuard->toCnf(query);
  std::vector<uint32_t> storedLiterals;
  storedLiterals.reserve(storedValues.size());
  for (Formula_nodet *value : storedValues)
    storedLiterals.push_back(value->toCnf(query));

  std::vector<uint32_t> conjuncts;
  conjuncts.reserve(storedLiterals.size() + 1);
  for (size_t k = 0; k < storedLiterals.size(); ++k)
    conjuncts.push_back(query.equivGate(storedLiterals[k], candidateLiterals[k]));
  conjuncts.push_back(storedGuardLiteral);
  const uint32_t covered = query.andGateList(conjuncts);
  query.addClause({Cnf::negate(candidateGuardLiteral), covered});

  std::set<uint32_t> universalVariables;
  for (uint32_t literal : universal) {
    universalVariables.insert(literal >> 1);
  }
  for (uint32_t variable : universalVariables)
    query.addForall(variable);
  for (uint32_t variable = 1; variable <= query.getNumVars(); ++variable)
    if (!universalVariables.count(variable))
      query.addExists(variable);

  dumpInstance(stored, candidate, query);
  QBFSolver &solver = getQBFSolver();
  std::cout << "Running " << solver.name() << ", " << query.getNumVars() << " variables, " << query.numClauses()
            << " clauses" << endLine;
  const bool result = solver.solve(query, quiet);
  if (!quiet)
    std::cout << (result ? "Fixpoint" : "No fixpoint") << " found\n";
  return result;
}

uint32_t QbfHistory::dumpNumber(const SatState *state) {
  auto found = dumpNumbers.find(state);
  if (found != dumpNumbers.end())
    return found->second;
  const uint32_t number = dumpCount++;
  dumpNumbers.emplace(state, number);
  return number;
}

void QbfHistory::dumpInstance(const SatState &stored, const SatState &candidate, const QCnf &formula) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  if (options.qbfBenchmarks.empty())
    return;
  const uint32_t storedNumber = dumpNumber(&stored);
  const uint32_t candidateNumber = dumpNumber(&candidate);
  const boost::filesystem::path file =
      options.qbfBenchmarks / ("stmt" + std::to_string(stored.pc->number) + "_" + std::to_string(storedNumber) +
                               "_" + std::to_string(candidateNumber) + ".qdimacs");
  std::ofstream out(file.string(), std::ios::trunc);
  if (out)
    formula.print(out);
}

} // namespace Sequential
} // namespace Sat
