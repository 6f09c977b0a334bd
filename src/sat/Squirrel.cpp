// Universal reduction by expansion: the innermost universal variable u is
// replaced by two copies of the matrix, one with u = FALSE in which every
// existential variable inside u's scope is renamed to a fresh one, and one
// with u = TRUE. Repeating this until no universal is left gives a purely
// existential CNF of the same truth, which MiniSat decides. The size doubles
// per universal variable, so this only suits small instances.

#include "sat/Squirrel.h"
#include "support/StandardOutput.h"

#include "support/ProblemStatistics.h"
#include "sat/MinisatSolver.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <set>
#include <unordered_map>
#include <vector>

namespace Sat {

namespace {

using Clause = std::vector<uint32_t>;

std::vector<Clause> takeClauses(QCnf &qcnf) {
  std::vector<Clause> taken;
  taken.reserve(qcnf.numClauses());
  for (const auto clause : qcnf.clauses())
    taken.push_back(clause.toVector());
  qcnf.clearClauses();
  return taken;
}

// Keeps the first occurrence of every clause, in order.
void removeRepeatedClauses(QCnf &qcnf) {
  std::set<Clause> seen;
  for (const Clause &clause : takeClauses(qcnf))
    if (seen.insert(clause).second)
      qcnf.appendRawClause(clause);
}

// Expands the innermost universal variable; false when there is none.
bool expandInnermostUniversal(QCnf &qcnf) {
  std::vector<QCnf::PrefixEntry> prefix = qcnf.getPrefix();
  std::set<uint32_t> inner; // existential variables inside the universal's scope
  size_t position = prefix.size();
  while (position > 0 && prefix[position - 1].quantifier != QCnf::FORALL) {
    if (prefix[position - 1].quantifier == QCnf::EXISTS)
      inner.insert(prefix[position - 1].variable);
    --position;
  }
  if (position == 0)
    return false;
  QCnf::PrefixEntry &universal = prefix[position - 1];
  universal.quantifier = QCnf::EXISTS;
  const uint32_t u = universal.variable;
  qcnf.clearPrefix();
  for (const QCnf::PrefixEntry &entry : prefix)
    qcnf.addPrefix(entry.quantifier, entry.variable);

  const uint32_t trueLiteral = qcnf.getTrueLiteral();
  const uint32_t falseLiteral = qcnf.getFalseLiteral();
  const std::vector<Clause> taken = takeClauses(qcnf);
  std::unordered_map<uint32_t, uint32_t> renamed; // variable -> positive literal of its copy
  Clause copy;
  for (const Clause &clause : taken) {
    copy.clear();
    for (const uint32_t literal : clause) {
      const uint32_t variable = literal / 2;
      const uint32_t sign = literal & 1u;
      if (variable == u) {
        copy.push_back(falseLiteral ^ sign);
      } else if (inner.count(variable)) {
        auto found = renamed.find(variable);
        if (found == renamed.end()) {
          found = renamed.emplace(variable, qcnf.newVar()).first;
          qcnf.addExists(found->second / 2);
        }
        copy.push_back(found->second ^ sign);
      } else {
        copy.push_back(literal);
      }
    }
    qcnf.addClause(copy);
  }
  for (const Clause &clause : taken) {
    copy.clear();
    for (const uint32_t literal : clause)
      copy.push_back(literal / 2 == u ? trueLiteral ^ (literal & 1u) : literal);
    qcnf.addClause(copy);
  }
  removeRepeatedClauses(qcnf);
  return true;
}

void printHarassLine(const QCnf &qcnf, const SatSolver &solver) {
  std::cout << "Squirrel harasses " << solver.name() << ", " << qcnf.getNumVars() << " variables, " << qcnf.numClauses()
            << " clauses" << endLine;
}

// Appends to `negation` one clause of negated literals per choice of one
// literal from each clause (the negation of the CNF, by distribution).
void distributeNegation(const std::vector<Clause> &clauses, size_t index, Clause &choice, QCnf &negation) {
  if (index == clauses.size()) {
    std::cout << "clause size: " << choice.size() << endLine;
    negation.addClause(choice);
    return;
  }
  for (const uint32_t literal : clauses[index]) {
    choice.push_back(literal ^ 1u);
    distributeNegation(clauses, index + 1, choice, negation);
    choice.pop_back();
  }
}

} // namespace

Squirrel::~Squirrel() = default;

std::size_t Squirrel::ClauseListHash::operator()(const QCnf &qcnf) const {
  uint32_t h = 0;
  for (const auto clause : qcnf.clauses()) {
    uint32_t c = 0;
    for (const uint32_t literal : clause)
      c = (c << 2) ^ (literal - c);
    h = (c - h) ^ (h << 2);
  }
  return h;
}

void Squirrel::expandUniversals(QCnf &qcnf) {
  while (expandInnermostUniversal(qcnf)) {
  }
  std::vector<Clause> clauses = takeClauses(qcnf);
  std::sort(clauses.begin(), clauses.end());
  clauses.erase(std::unique(clauses.begin(), clauses.end()), clauses.end());
  for (const Clause &clause : clauses)
    qcnf.appendRawClause(clause);
}

bool Squirrel::solve(const QCnf &qcnf, bool quiet) {
  QCnf expanded(qcnf);
  expandUniversals(expanded);
  const auto found = cache.find(expanded);
  if (found != cache.end()) {
    ++ProblemStatistics::instance->qbfCacheHits;
    return found->second;
  }
  ++ProblemStatistics::instance->qbfCacheMisses;
  const bool answer = solveWithMinisat(expanded, quiet);
  cache.emplace(std::move(expanded), answer);
  return answer;
}

bool Squirrel::solveWithMinisat(const QCnf &qcnf, bool quiet) const {
  MinisatSolver solver;
  if (!quiet)
    printHarassLine(qcnf, solver);
  return solver.solve(qcnf);
}

bool Squirrel::solveReduced(const QCnf &qcnf) {
  const std::vector<QCnf::PrefixEntry> &prefix = qcnf.getPrefix();
  std::set<uint32_t> reduced;
  bool fromHere = false;
  for (const QCnf::PrefixEntry &entry : prefix) {
    fromHere = fromHere || entry.quantifier == QCnf::EXISTS;
    if (fromHere)
      reduced.insert(entry.variable);
  }
  std::cout << "forall variables: " << reduced.size() << " of " << prefix.size() << endLine;
  std::cout << "number of clauses: " << qcnf.numClauses() << endLine;

  std::vector<Clause> remaining;
  bool everyClauseShrank = true;
  for (const auto clause : qcnf.clauses()) {
    Clause kept;
    for (const uint32_t literal : clause)
      if (!reduced.count(literal / 2))
        kept.push_back(literal);
    everyClauseShrank = everyClauseShrank && kept.size() < clause.size();
    if (!kept.empty())
      remaining.push_back(std::move(kept));
  }
  if (everyClauseShrank)
    return true;

  std::cout << "number of clauses after removal of forall variables: " << remaining.size() << endLine;
  QCnf negation(qcnf);
  negation.clearClauses();
  Clause choice;
  distributeNegation(remaining, 0, choice, negation);
  MinisatSolver solver;
  printHarassLine(negation, solver);
  return !solver.solve(negation);
}

std::string Squirrel::name() const { return "Squirrel"; }

} // namespace Sat
