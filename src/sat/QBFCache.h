#ifndef VORN_SAT_QBFCACHE_H
#define VORN_SAT_QBFCACHE_H

#include "sat/QBFSolver.h"
#include "sat/QCnf.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <unordered_map>

namespace Sat {

// Process-wide table of decided QBF instances. An instance is keyed by its
// prefix and clauses in order (the variable count is ignored); entries are
// never removed or replaced.
class QBFCache {
public:
  struct Hash {
    std::size_t operator()(const QCnf &qcnf) const;
  };
  struct Equal {
    bool operator()(const QCnf &a, const QCnf &b) const { return a == b; }
  };
  struct Entry {
    bool answer;
    // Inserted by the concurrent engine's reached-state history, not by a
    // solver call of this layer.
    bool recorded;
  };
  using Map = std::unordered_map<QCnf, Entry, Hash, Equal>;

  // The solver chain layer that asks the cache first. With a null cache it
  // only forwards.
  class CacheSolverProxy : public QBFSolverProxy {
  public:
    CacheSolverProxy(std::unique_ptr<QBFSolver> inner, QBFCache *cache);
    ~CacheSolverProxy() override;

    bool solve(const QCnf &qcnf, bool quiet) override;

  private:
    QBFCache *cache; // not owned
  };

  QBFCache() = default;
  QBFCache(const QBFCache &) = delete;
  QBFCache &operator=(const QBFCache &) = delete;

  // The process-wide cache, created on the first call while caching is on
  // (no --no-qbf-cache); null while it is off.
  static QBFCache *instance();

  std::optional<bool> lookup(const QCnf &qcnf) const;
  // Stores a copy unless an equal instance is stored already.
  void insert(const QCnf &qcnf, bool answer);
  // The same for an answer the reached-state history derived; a later hit
  // on it counts in "QBF cache updates used".
  void insertRecorded(const QCnf &qcnf, bool answer);
  std::size_t size() const { return table.size(); }

  // "[QBF CACHE] (#formulas=N)" and every stored instance as QDIMACS.
  std::ostream &print(std::ostream &os) const;

private:
  Map table;
};

} // namespace Sat

#endif
