/*
 * Keeps the answers of decided QBF instances and the solver layer that asks it first: on a hit the
 * proxy counts and returns the stored answer without calling the inner solver, and on a miss it
 * solves and stores the answer. Instances match by QCnf equality, which compares prefix and
 * clauses in order. The cache is a lazily created process-wide object.
 */
#include "sat/QBFCache.h"
#include "support/StandardOutput.h"

#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <cstdint>
#include <iostream>
#include <utility>

namespace Sat {

// Mixes the same data that QCnf equality compares, the clauses and prefix in order but not the
// variable count, so equal instances always hash alike.
std::size_t QBFCache::Hash::operator()(const QCnf &qcnf) const {
  uint32_t h = 0;
  for (const auto clause : qcnf.clauses()) {
    uint32_t c = 0;
    for (const uint32_t literal : clause)
      c = (literal - c) ^ (c << 2);
    h = (c - h) ^ (h << 2);
  }
  for (const auto &entry : qcnf.getPrefix())
    h = (((static_cast<uint32_t>(entry.quantifier) << 24) ^ entry.variable) - h) ^ (h * 2);
  return h;
}

QBFCache *QBFCache::instance() {
  static std::unique_ptr<QBFCache> cache;
  // Created on the first call that finds qbfCache set; every call before that returns null.
  if (!cache && ModelCheckingOptions::instance().qbfCache)
    cache = std::make_unique<QBFCache>();
  return cache.get();
}

std::optional<bool> QBFCache::lookup(const QCnf &qcnf) const {
  const auto found = table.find(qcnf);
  if (found == table.end())
    return std::nullopt;
  return found->second.answer;
}

// emplace leaves an already stored equal instance and its answer untouched.
void QBFCache::insert(const QCnf &qcnf, bool answer) { table.emplace(qcnf, Entry{answer, /*recorded=*/false}); }

void QBFCache::insertRecorded(const QCnf &qcnf, bool answer) { table.emplace(qcnf, Entry{answer, /*recorded=*/true}); }

std::ostream &QBFCache::print(std::ostream &os) const {
  os << "[QBF CACHE] (#formulas=" << table.size() << ")\n";
  for (const auto &entry : table) {
    entry.first.print(os);
    os << "\n";
  }
  return os;
}

QBFCache::CacheSolverProxy::CacheSolverProxy(std::unique_ptr<QBFSolver> inner, QBFCache *cache)
    : QBFSolverProxy(std::move(inner)), cache(cache) {}

QBFCache::CacheSolverProxy::~CacheSolverProxy() = default;

bool QBFCache::CacheSolverProxy::solve(const QCnf &qcnf, bool quiet) {
  if (cache) {
    const auto found = cache->table.find(qcnf);
    if (found != cache->table.end()) {
      const Entry &known = found->second;
      ++ProblemStatistics::instance->qbfCacheHits;
      if (known.recorded)
        ++ProblemStatistics::instance->qbfCacheUpdatesUsed;
      if (!quiet)
        std::cout << "QBF instance is in cache: " << (known.answer ? "SAT" : "UNSAT") << endLine;
      return known.answer;
    }
  }
  // If the inner solver throws, nothing is counted or stored, and the exception reaches the
  // caller.
  const bool answer = inner->solve(qcnf, quiet);
  if (cache) {
    ++ProblemStatistics::instance->qbfCacheMisses;
    cache->insert(qcnf, answer);
  }
  return answer;
}

} // namespace Sat
