// Persistent-set groups. Merging repeats its pass until nothing merges, so
// the groups are the connected components of the conflict relation (a group
// conflicts with another exactly when some member pair does).

#include "analysis/PersistentSets.h"

#include <algorithm>

#include "analysis/AmpleSets.h"

namespace Internal {
namespace Concurrent {

typedef InternalSymbolTable IST;

PersistentSets::PersistentSets() = default;

PersistentSets::~PersistentSets() = default;

// One record per entry of threads, in the same order. Each bitset is sized largest+1 with only its
// own bit set, so threads {0,3} give two four-bit records with bits 0 and 3. Statements are looked
// up by thread number; a negative or out-of-range thread gets empty reads and writes, and a list
// of only negative threads gives no records.
std::vector<PersistentSets::ThreadAccess> PersistentSets::threadAccesses(const StatementVector &statements,
                                                                         const ThreadList &threads) {
  std::vector<ThreadAccess> records;
  if (threads.empty())
    return records;
  const int largest = *std::max_element(threads.begin(), threads.end());
  if (largest < 0)
    return records;
  records.reserve(threads.size());
  for (int thread : threads) {
    ThreadAccess record;
    record.threads.resize(static_cast<std::size_t>(largest) + 1);
    if (thread >= 0)
      record.threads.set(static_cast<std::size_t>(thread));
    const IST::ASTBase *s =
        thread >= 0 && static_cast<std::size_t>(thread) < statements.size() ? statements[thread] : nullptr;
    if (s) {
      record.reads = s->readInfty;
      record.writes = s->writeInfty;
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Only read/write, write/read and write/write overlaps count; a record whose reads are empty
// conflicts with nothing, whatever its writes.
bool PersistentSets::conflict(const ThreadAccess &a, const ThreadAccess &b) {
  if (a.reads.size() == 0 || b.reads.size() == 0)
    return false;
  return setsMeet(a.reads, b.writes) || setsMeet(a.writes, b.reads) || setsMeet(a.writes, b.writes);
}

void PersistentSets::mergeConflicting(std::vector<ThreadAccess> &records) {
  bool merged = true;
  // The pass repeats because a merge widens record a, which may then conflict with a record
  // earlier in the list that was already compared with it.
  while (merged) {
    merged = false;
    for (std::size_t a = 0; a < records.size(); ++a) {
      std::size_t b = a + 1;
      // After an erase b is not advanced, since the next record has slid into its place.
      while (b < records.size()) {
        if (!conflict(records[a], records[b])) {
          ++b;
          continue;
        }
        ThreadAccess &into = records[a];
        into.threads |= records[b].threads;
        uniteInto(into.reads, records[b].reads);
        uniteInto(into.writes, records[b].writes);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(b));
        merged = true;
      }
    }
  }
}

std::vector<PersistentSets::Group> PersistentSets::compute(const StatementVector &statements,
                                                           const ThreadList &threads) {
  std::vector<ThreadAccess> records = threadAccesses(statements, threads);
  mergeConflicting(records);
  std::vector<Group> groups;
  groups.reserve(records.size());
  for (const ThreadAccess &record : records) {
    Group group;
    // A negative thread, or one beyond the bitset, always goes to the outside list.
    for (int thread : threads) {
      const bool member = thread >= 0 && static_cast<std::size_t>(thread) < record.threads.size() &&
                          record.threads.test(static_cast<std::size_t>(thread));
      (member ? group.first : group.second).push_back(thread);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<PersistentSets::Group> PersistentSets::compute(const std::vector<IST::ASTBase *> &statements,
                                                           const ThreadList &threads) {
  // Converts the statements to a StatementVector and forwards.
  return compute(StatementVector(statements.begin(), statements.end()), threads);
}

} // namespace Concurrent
} // namespace Internal
