// The reached-state store of the summarisation engine. A stored state Y
// covers a candidate X when for every assignment of X's inputs there is one
// of Y's such that X's guard implies Y's and the live values agree; the
// question goes to the QBF solver chain as a 2QBF (universal: X's inputs).
#include "sat/sequential/QbfHistory.h"
#include "support/StandardOutput.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/QBFCache.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"
#include "sat/SkizzoSolver.h"
#include "sat/sequential/FormulaMarks.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>

namespace Sat {
namespace Sequential {

QbfHistoryException::~QbfHistoryException() = default;

namespace {

// Shared by every history in the process: only the first construction after start or after
// resetSetUp prepares the dump directory and the statistics files.
bool setUpDone = false;

// An earlier dump directory holds nothing but regular dump files.
bool isDumpDirectory(const boost::filesystem::path &directory) {
  // The pattern matches the names dumpInstance writes: stmt, the stored state's statement number,
  // the stored dump number, and the candidate dump number. An empty directory passes.
  static const std::regex dumpName("stmt[0-9]+_[0-9]+_[0-9]+\\.qdimacs");
  for (boost::filesystem::directory_iterator entry(directory), end; entry != end; ++entry) {
    // symlink_status does not follow links, so a symbolic link or a subdirectory inside makes the
    // directory count as foreign and keeps it from being cleared.
    if (boost::filesystem::symlink_status(entry->path()).type() != boost::filesystem::regular_file)
      return false;
    if (!std::regex_match(entry->path().filename().string(), dumpName))
      return false;
  }
  return true;
}

// Refuses a symbolic link or a non-directory path by throwing, creates the directory when it does
// not exist (one level only, through create_directory), and otherwise clears it, but only when it
// holds nothing except earlier dumps.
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
  // The paths are gathered first so that no entry is removed while the directory iterator is still
  // walking it.
  for (fs::directory_iterator entry(directory), end; entry != end; ++entry)
    dumps.push_back(entry->path());
  for (const fs::path &dump : dumps)
    fs::remove(dump);
}

// One letter per value: T for constant true, F for constant false, ? for anything that needs a
// solver.
void printLetters(const char *head, const std::vector<Formula_nodet *> &values) {
  std::cout << head;
  for (Formula_nodet *value : values)
    std::cout << " " << (value->isTrue() ? "T" : value->isFalse() ? "F" : "?");
  std::cout << "\n";
}

} // namespace

// Serial numbers start at 1, so the zero that lastCheckLine starts with never matches a live
// history.
static std::atomic<uint64_t> historyCount{0};

QbfHistory::QbfHistory(SatSymbolTable &) : serial(historyCount.fetch_add(1, std::memory_order_relaxed) + 1) {
  if (!setUpDone) {
    const ModelCheckingOptions &options = ModelCheckingOptions::instance();
    if (!options.qbfBenchmarks.empty()) {
      std::cout << "Writing qbf-formulas to <" << options.qbfBenchmarks.string() << ">\n";
      prepareDumpDirectory(options.qbfBenchmarks);
    }
    // Both statistics files are truncated and given a header row; a file that cannot be opened is
    // skipped without an error.
    if (!options.qbfStatisticsFile.empty())
      for (const char *suffix : {"_sat.csv", "_unsat.csv"}) {
        std::ofstream file(options.qbfStatisticsFile + suffix, std::ios::trunc);
        if (file)
          file << "Zeit,Literale,Klauseln\n";
      }
  }
  // Set even when neither option is given, so later histories do not read the options again.
  setUpDone = true;
}

QbfHistory::~QbfHistory() = default;

void QbfHistory::resetSetUp() { setUpDone = false; }

// States are appended per statement, so the lookups below try stored states in the order they were
// added.
void QbfHistory::addState(const SatStatePtr &state) { statesByStatement[state->pc].push_back(state); }

// Returns the first stored state that matches exactly: same guard node and, at each index alive at
// the statement, the same value node. Both comparisons are by pointer, so values that are equal
// but built as different nodes do not match. Indices beyond the alive set's size are not compared.
// Stored states marked dontTouchAgain and states with a different entry are passed over.
SatStatePtr QbfHistory::findIdentical(const SatState &candidate) {
  const std::vector<SatStatePtr> &stored = statesByStatement[candidate.pc];
  for (const SatStatePtr &state : stored) {
    if (state->dontTouchAgain)
      continue;
    // A candidate marked excludeFromNondet can only be matched by a stored state with the same
    // mark; an unmarked candidate may be matched by either kind.
    if (candidate.excludeFromNondet && !state->excludeFromNondet)
      continue;
    if (state->getEntry() != candidate.getEntry())
      continue;
    const BitSet &alive = state->pc->alive;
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

// Returns the first stored state that covers the candidate under the QBF test, or null. Each
// dontTouchAgain state passed over is counted in the statistics.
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
    const bool covered =
        state->getEntry() == nullptr ? checkStateFixpoint(*state, candidate) : checkPathEdgeFixpoint(*state, candidate);
    if (covered)
      return state;
  }
  return nullptr;
}

// Builds the list of indices the solver must compare. Where both values are constants, their kinds
// decide at once: stored true against candidate false returns false with no query, while equal
// constants are left out. Any other index is selected only when it is alive at the stored state's
// statement. Constants are compared even at dead indices.
bool QbfHistory::selectVariables(const SatState &stored, const SatState &candidate, std::vector<uint32_t> &selected) {
  const SatState::Variables &storedValues = *stored.variables;
  const SatState::Variables &candidateValues = *candidate.variables;
  const BitSet &alive = stored.pc->alive;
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

// The last check line written and what for: a candidate writes one for every
// stored state it is compared with, most of the engine's output. One buffer
// for all histories keeps its capacity; the summary search makes a history
// per check, often for the same line.
namespace {
// text is the full line, ready to print; name, number and title are what it was built from;
// history and pc say which history and statement last used it.
struct CheckLine {
  std::string text;
  std::string name;
  int32_t number = 0;
  const char *title = nullptr;
  uint64_t history = 0;
  const SatSymbolTable::ASTBase *pc = nullptr; // valid while `history` lives
};
} // namespace
// thread_local gives each thread its own buffer, so histories on different threads do not
// overwrite each other's line.
static thread_local CheckLine lastCheckLine;

// The cheap test compares the history serial, the title pointer and the pc; only when one differs
// are the name and number compared, and the text is rebuilt only when those differ too. The titles
// are string literals, so they are compared by address. For example, two histories checking the
// same statement under the same title reuse the text and only update the key.
void QbfHistory::printCheckLine(const char *title, const SatState &candidate) {
  CheckLine &line = lastCheckLine;
  if (line.history != serial || line.title != title || line.pc != candidate.pc) {
    const std::string name = candidate.pc->function->getName();
    if (line.title != title || line.number != candidate.pc->number || line.name != name) {
      line.text.assign(title);
      line.text += name;
      line.text += ':';
      char digits[16];
      // One byte is held back for the newline; 15 digits are more than enough for any int32_t,
      // whose longest form, with sign, takes 11 characters.
      const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits - 1, candidate.pc->number);
      *end.ptr = '\n';
      line.text.append(digits, end.ptr + 1);
      line.name = name;
      line.number = candidate.pc->number;
    }
    line.history = serial;
    line.title = title;
    line.pc = candidate.pc;
  }
  writeProgress(std::cout, line.text);
}

// Compares the stored state alone with the candidate, for the entry function's initial edge.
bool QbfHistory::checkStateFixpoint(const SatState &stored, const SatState &candidate) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    printCheckLine("Checking state fixpoint @ ", candidate);
  std::vector<uint32_t> selected;
  if (!selectVariables(stored, candidate, selected))
    return false;
  // With nothing left to compare and a stored guard that is constant true, the stored state holds
  // every candidate, so no query is built.
  if (selected.empty() && stored.guard->isTrue())
    return true;
  std::vector<Formula_nodet *> candidateValues, storedValues;
  for (uint32_t i : selected) {
    candidateValues.push_back((*candidate.variables)[i]);
    storedValues.push_back((*stored.variables)[i]);
  }
  return solveCoverage(stored, candidate, candidate.guard, stored.guard, candidateValues, storedValues);
}

// Compares the pairs (entry, state): the entries' selected values come first, then the states', in
// one vector. Both entries are dereferenced, so both must be non-null; findCovering calls this
// only when they are.
bool QbfHistory::checkPathEdgeFixpoint(const SatState &stored, const SatState &candidate) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    printCheckLine("Checking path-edge fixpoint @ ", candidate);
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

namespace {

// Refuses whenever the options time, compare or name the solvers, so that their output stays
// whole. Otherwise it answers by projection only for queries with more than
// valueVectorMinVariables variables and at most valueVectorMaxValues compared values.
bool decidedByProjection(const QCnf &query, size_t values) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // Chains that time or compare their solvers, or pick one by size and say
  // which, keep asking them.
  if (options.skizzoVsQelim || !options.qbfStatisticsFile.empty() ||
      options.qbfSolver == ModelCheckingOptions::QBF_SKIZZOORQELIM)
    return false;
  return query.getNumVars() > valueVectorMinVariables && values <= valueVectorMaxValues;
}

// Answers as the solver chain would, with its cache and counts: a query the
// cache knows goes to the chain, which answers from the cache; any other is
// decided here and recorded in the cache as the chain records its solver's
// answers, and an external solver's verdict count grows as it would.
template <typename Decide> bool answerByProjection(QBFSolver &chain, const QCnf &query, bool quiet, Decide decide) {
  QBFCache *cache = QBFCache::instance();
  // A cached query is still handed to the chain, so that the chain's own hit counting and answer
  // stay as they would be.
  if (cache && cache->lookup(query))
    return chain.solve(query, quiet);
  const bool answer = decide();
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  if (cache) {
    ++statistics.qbfCacheMisses;
    cache->insert(query, answer);
  }
  // Under QBF_QELIM the instance counters are left alone; with any other solver setting, the
  // verdict is counted as a sat or unsat instance.
  if (ModelCheckingOptions::instance().qbfSolver != ModelCheckingOptions::QBF_QELIM)
    ++(answer ? statistics.satQbfInstances : statistics.unsatQbfInstances);
  return answer;
}

} // namespace

// Guard first, then the values, in the same order on both sides, so position k of one list pairs
// with position k of the other.
bool QbfHistory::coversByProjection(Formula_nodet *candidateGuard, Formula_nodet *storedGuard,
                                    const std::vector<Formula_nodet *> &candidateValues,
                                    const std::vector<Formula_nodet *> &storedValues) {
  std::vector<Formula_nodet *> candidateRoots{candidateGuard}, storedRoots{storedGuard};
  candidateRoots.insert(candidateRoots.end(), candidateValues.begin(), candidateValues.end());
  storedRoots.insert(storedRoots.end(), storedValues.begin(), storedValues.end());
  return coversByValueVectors(candidateRoots, storedRoots);
}

// Builds the 2QBF: for all inputs of the candidate, there exist values of everything else such
// that gX implies gY and each pair of compared values is equal. Its truth means that every
// concrete candidate state is matched by some state the stored one holds.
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
  // Marks are cleared over the candidate's roots, so that its translation starts clean and shares
  // CNF variables only within the candidate side.
  clearVisitedFrom(candidateRoots);
  const uint32_t candidateGuardLiteral = candidateGuard->toCnf(query);
  std::vector<uint32_t> candidateLiterals;
  candidateLiterals.reserve(candidateValues.size());
  for (Formula_nodet *value : candidateValues)
    candidateLiterals.push_back(value->toCnf(query));
  std::set<uint32_t> universal;
  // Collects the literals of the nondeterministic inputs reached from the candidate's roots; these
  // become the universal variables.
  collectNondetLiterals(candidateRoots, universal);

  std::vector<Formula_nodet *> storedRoots(storedValues);
  storedRoots.push_back(storedGuard);
  // Clearing the marks again gives the stored side fresh CNF variables, even for nodes it shares
  // with the candidate. Its inputs therefore become separate existential variables that the solver
  // may choose.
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
    // A literal is its variable shifted left by one plus a sign bit, so shifting right recovers
    // the variable; both polarities of one input collapse into one entry of the set.
    universalVariables.insert(literal >> 1);
  }
  for (uint32_t variable : universalVariables)
    query.addForall(variable);
  // Every other variable is existential, gate outputs included; variable numbers run from 1 to
  // getNumVars.
  for (uint32_t variable = 1; variable <= query.getNumVars(); ++variable)
    if (!universalVariables.count(variable))
      query.addExists(variable);

  // The dump is written before solving, so a run that stops in the solver still leaves the
  // instance on disk.
  dumpInstance(stored, candidate, query);
  QBFSolver &solver = getQBFSolver();
  printRunning(std::cout, solver.name(), query) << endLine;
  // The projection path is taken only when decidedByProjection allows it; either path returns the
  // verdict that the prints and the caller use.
  const bool result =
      decidedByProjection(query, candidateValues.size())
          ? answerByProjection(
                solver, query, quiet,
                [&] { return coversByProjection(candidateGuard, storedGuard, candidateValues, storedValues); })
          : solver.solve(query, quiet);
  if (!quiet)
    std::cout << (result ? "Fixpoint" : "No fixpoint") << " found\n";
  return result;
}

// Numbers are keyed by the state's address and handed out from dumpCount on first sight, so one
// state keeps one number across all the dumps of this history.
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
  // The name pairs the stored and candidate numbers; dumping the same pair at the same statement
  // again truncates the earlier file.
  const boost::filesystem::path file =
      options.qbfBenchmarks / ("stmt" + std::to_string(stored.pc->number) + "_" + std::to_string(storedNumber) + "_" +
                               std::to_string(candidateNumber) + ".qdimacs");
  std::ofstream out(file.string(), std::ios::trunc);
  if (out)
    formula.print(out);
}

// The tests below build their queries the same way as the coverage test:
// candidate side first, its inputs universal, then the stored side on fresh
// CNF variables, and one clause that starts with the negated candidate guard.
namespace {

// Selected variable of one level: which state pair and which index.
struct LevelVariable {
  // Pointers to the state pair of one stack level; the levels are held by the caller chains, which
  // outlive the check.
  const SatState *stored;
  const SatState *candidate;
  uint32_t index;
};

// The compared-variable rule over the candidate's variables with the alive
// set of the candidate's statement; false when differing constants decide.
bool selectLevel(const SatState &stored, const SatState &candidate, std::vector<LevelVariable> &selected) {
  const SatState::Variables &candidateValues = *candidate.variables;
  const SatState::Variables &storedValues = *stored.variables;
  const SatSymbolTable::VariableSet &alive = candidate.pc->alive;
  for (uint32_t i = 0; i < candidateValues.size() && i < storedValues.size(); ++i) {
    Formula_nodet *x = candidateValues[i];
    Formula_nodet *y = storedValues[i];
    if (y->isConstant() && x->isConstant()) {
      if (y->kind != x->kind)
        return false;
      continue;
    }
    if (i < alive.size() && alive[i])
      selected.push_back({&stored, &candidate, i});
  }
  return true;
}

// Translates in order, so literal k belongs to formula k; marks are left as the caller set them.
std::vector<uint32_t> translateAll(QCnf &query, const std::vector<Formula_nodet *> &formulas) {
  std::vector<uint32_t> literals;
  literals.reserve(formulas.size());
  for (Formula_nodet *formula : formulas)
    literals.push_back(formula->toCnf(query));
  return literals;
}

// Prints the running line only when asked to, and the verdict only when not quiet.
bool solveQuery(QBFSolver &solver, const QCnf &query, bool announce, bool quiet) {
  if (announce)
    printRunning(std::cout, solver.name(), query) << endLine;
  const bool result = solver.solve(query, quiet);
  if (!quiet)
    std::cout << (result ? "Fixpoint" : "No fixpoint") << " found\n";
  return result;
}

// The candidate-side translation: guards and values on clean marks, then the
// literals of the inputs they meet.
struct CandidateSide {
  std::vector<uint32_t> guardLiterals;
  std::vector<uint32_t> valueLiterals;
  std::set<uint32_t> inputs;
};

// Guard literals come first and value literals second, each in input order; the inputs are
// gathered over both kinds of root.
CandidateSide translateCandidate(QCnf &query, const std::vector<Formula_nodet *> &guards,
                                 const std::vector<Formula_nodet *> &values) {
  std::vector<Formula_nodet *> roots(guards);
  roots.insert(roots.end(), values.begin(), values.end());
  clearVisitedFrom(roots);
  CandidateSide side;
  side.guardLiterals = translateAll(query, guards);
  side.valueLiterals = translateAll(query, values);
  collectNondetLiterals(roots, side.inputs);
  return side;
}

// The alive variables of a state's statement that it has values for, ascending.
std::vector<uint32_t> aliveVariables(const SatState &state) {
  std::vector<uint32_t> indices;
  const SatSymbolTable::VariableSet &alive = state.pc->alive;
  for (uint32_t i = 0; i < state.variables->size(); ++i)
    if (i >= alive.size() || alive[i])
      indices.push_back(i);
  return indices;
}

} // namespace

// Builds the same single-level query as solveCoverage, without solving it; the quantifier prefix
// over the candidate's inputs is added by addCoveragePrefix.
void QbfHistory::buildCoverageQuery(QCnf &query, Formula_nodet *candidateGuard, Formula_nodet *storedGuard,
                                    const std::vector<Formula_nodet *> &candidateValues,
                                    const std::vector<Formula_nodet *> &storedValues) {
  CandidateSide side = translateCandidate(query, {candidateGuard}, candidateValues);
  std::vector<Formula_nodet *> storedRoots(storedValues);
  storedRoots.push_back(storedGuard);
  clearVisitedFrom(storedRoots);
  const uint32_t storedGuardLiteral = storedGuard->toCnf(query);
  const std::vector<uint32_t> storedLiterals = translateAll(query, storedValues);
  std::vector<uint32_t> conjuncts;
  for (size_t k = 0; k < storedLiterals.size(); ++k)
    conjuncts.push_back(query.equivGate(storedLiterals[k], side.valueLiterals[k]));
  conjuncts.push_back(storedGuardLiteral);
  query.addClause({Cnf::negate(side.guardLiterals.front()), query.andGateList(conjuncts)});
  addCoveragePrefix(query, side.inputs);
}

// Compares two whole call stacks level by level: the candidate's guards are conjoined into one,
// each stored level's guard is a conjunct of the covered side, and the selected values of every
// level must agree. This query always goes to a fresh SkizzoSolver, not to the solver chain.
bool QbfHistory::checkDeepFixpoint(const SatState &stored, const SatState &candidate) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  std::cout << "Checking deep fixpoint @ " << candidate.pc->function->getName() << ":" << candidate.pc->number
            << endLine;
  std::vector<const SatState *> candidateLevels, storedLevels;
  // Level 0 is the state itself, and each further level is the caller of the one before.
  for (const SatState *level = &candidate; level; level = level->caller.get())
    candidateLevels.push_back(level);
  for (const SatState *level = &stored; level; level = level->caller.get())
    storedLevels.push_back(level);
  // Stacks of different depth cannot cover each other.
  if (candidateLevels.size() != storedLevels.size())
    return false;
  std::vector<LevelVariable> selected;
  // Selection stops at the first level where differing constants rule out coverage.
  for (size_t level = 0; level < candidateLevels.size(); ++level)
    if (!selectLevel(*storedLevels[level], *candidateLevels[level], selected))
      return false;
  if (selected.empty())
    return true;

  std::vector<Formula_nodet *> candidateGuards, storedGuards, candidateValues, storedValues;
  for (size_t level = 0; level < candidateLevels.size(); ++level) {
    candidateGuards.push_back(candidateLevels[level]->guard);
    storedGuards.push_back(storedLevels[level]->guard);
  }
  for (const LevelVariable &variable : selected) {
    candidateValues.push_back((*variable.candidate->variables)[variable.index]);
    storedValues.push_back((*variable.stored->variables)[variable.index]);
  }
  QCnf query;
  CandidateSide side = translateCandidate(query, candidateGuards, candidateValues);
  // The candidate holds only where all its levels' guards hold together.
  const uint32_t candidateGuard = query.andGateList(side.guardLiterals);
  std::vector<Formula_nodet *> storedRoots(storedGuards);
  storedRoots.insert(storedRoots.end(), storedValues.begin(), storedValues.end());
  clearVisitedFrom(storedRoots);
  std::vector<uint32_t> conjuncts = translateAll(query, storedGuards);
  const std::vector<uint32_t> storedLiterals = translateAll(query, storedValues);
  for (size_t k = 0; k < storedLiterals.size(); ++k)
    conjuncts.push_back(query.equivGate(storedLiterals[k], side.valueLiterals[k]));
  query.addClause({Cnf::negate(candidateGuard), query.andGateList(conjuncts)});
  addCoveragePrefix(query, side.inputs);
  SkizzoSolver solver;
  return solveQuery(solver, query, /*announce=*/!quiet, quiet);
}

bool QbfHistory::checkSummaryFixpoint(const SatState &stored, const SatState &candidate) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  std::cout << "Checking summary fixpoint @ " << candidate.pc->function->getName() << ":" << candidate.pc->number
            << endLine;
  // The call site of a summary state is the caller of its predecessor.
  const SatState *storedSite = stored.prev ? stored.prev->caller.get() : nullptr;
  const SatState *candidateSite = candidate.prev ? candidate.prev->caller.get() : nullptr;
  // Without call sites on both sides there is no pair to compare.
  if (storedSite == nullptr || candidateSite == nullptr)
    return false;
  std::vector<uint32_t> siteSelected, selected;
  // Site values are compared first and the state's values second, the same order in which both
  // value vectors are filled below.
  if (!selectVariables(*storedSite, *candidateSite, siteSelected) || !selectVariables(stored, candidate, selected))
    return false;
  if (siteSelected.empty() && selected.empty())
    return true;
  std::vector<Formula_nodet *> candidateValues, storedValues;
  for (uint32_t i : siteSelected) {
    candidateValues.push_back((*candidateSite->variables)[i]);
    storedValues.push_back((*storedSite->variables)[i]);
  }
  for (uint32_t i : selected) {
    candidateValues.push_back((*candidate.variables)[i]);
    storedValues.push_back((*stored.variables)[i]);
  }
  QCnf query;
  // The candidate side's guard is the conjunction of the call site's guard and the candidate's
  // guard.
  CandidateSide side = translateCandidate(query, {candidateSite->guard, candidate.guard}, candidateValues);
  const uint32_t candidateGuard = query.andGateList(side.guardLiterals);
  std::vector<Formula_nodet *> storedRoots(storedValues);
  storedRoots.push_back(storedSite->guard);
  storedRoots.push_back(stored.guard);
  clearVisitedFrom(storedRoots);
  std::vector<uint32_t> conjuncts = translateAll(query, {storedSite->guard, stored.guard});
  const std::vector<uint32_t> storedLiterals = translateAll(query, storedValues);
  for (size_t k = 0; k < storedLiterals.size(); ++k)
    conjuncts.push_back(query.equivGate(storedLiterals[k], side.valueLiterals[k]));
  query.addClause({Cnf::negate(candidateGuard), query.andGateList(conjuncts)});
  addCoveragePrefix(query, side.inputs);
  return solveQuery(getQBFSolver(), query, /*announce=*/!quiet, quiet);
}

// One query for the union of the stored states: (not gX) or C0 or C1 ...,
// where Ck says that the k-th stored state holds the candidate's values.
static bool checkUnion(const std::vector<SatStatePtr> &stored, const SatState &candidate, bool pathEdge) {
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    std::cout << (pathEdge ? "Checking path-edge fixpoint @ " : "Checking state fixpoint @ ")
              << candidate.pc->function->getName() << ":" << candidate.pc->number << endLine;
  const SatState *candidateEntry = pathEdge ? candidate.getEntry() : nullptr;
  if (pathEdge && candidateEntry == nullptr)
    return false;
  // The indices come from the candidate side only, with the entry's indices placed before the
  // state's, and the same positions are read from every stored state.
  const std::vector<uint32_t> entryIndices = pathEdge ? aliveVariables(*candidateEntry) : std::vector<uint32_t>();
  const std::vector<uint32_t> indices = aliveVariables(candidate);
  auto valuesOf = [&](const SatState &state, const SatState *entry) {
    std::vector<Formula_nodet *> values;
    for (uint32_t i : entryIndices)
      values.push_back(i < entry->variables->size() ? (*entry->variables)[i] : nullptr);
    for (uint32_t i : indices)
      values.push_back(i < state.variables->size() ? (*state.variables)[i] : nullptr);
    return values;
  };

  QCnf query;
  const std::vector<Formula_nodet *> candidateValues = valuesOf(candidate, candidateEntry);
  CandidateSide side = translateCandidate(query, {candidate.guard}, candidateValues);
  printLetters("X:  ", candidateValues);
  std::vector<uint32_t> clause{Cnf::negate(side.guardLiterals.front())};
  uint32_t k = 0;
  for (const SatStatePtr &state : stored) {
    if (state->dontTouchAgain)
      continue;
    const SatState *entry = pathEdge ? state->getEntry() : nullptr;
    if (pathEdge && entry == nullptr)
      continue;
    std::vector<Formula_nodet *> values = valuesOf(*state, entry);
    if (std::find(values.begin(), values.end(), nullptr) != values.end())
      continue;
    std::vector<Formula_nodet *> roots(values);
    roots.push_back(state->guard);
    // Each stored state gets clean marks, so its translation uses variables of its own, apart from
    // the candidate and from the other stored states.
    clearVisitedFrom(roots);
    const uint32_t guard = state->guard->toCnf(query);
    const std::vector<uint32_t> literals = translateAll(query, values);
    std::cout << "Y" << k++ << ": ";
    printLetters("", values);
    std::vector<uint32_t> conjuncts;
    for (size_t i = 0; i < literals.size(); ++i)
      conjuncts.push_back(query.equivGate(side.valueLiterals[i], literals[i]));
    conjuncts.push_back(guard);
    clause.push_back(query.andGateList(conjuncts));
  }
  query.addClause(clause);
  addCoveragePrefix(query, side.inputs);
  return solveQuery(getQBFSolver(), query, /*announce=*/true, quiet);
}

// Union test over the states alone, with no entries compared.
bool QbfHistory::checkStateFixpointAll(const std::vector<SatStatePtr> &stored, const SatState &candidate) {
  return checkUnion(stored, candidate, /*pathEdge=*/false);
}

// Union test over (entry, state) pairs; a candidate without an entry is never covered.
bool QbfHistory::checkPathEdgeFixpointAll(const std::vector<SatStatePtr> &stored, const SatState &candidate) {
  return checkUnion(stored, candidate, /*pathEdge=*/true);
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("QbfHistory");
