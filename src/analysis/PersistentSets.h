#ifndef VORN_ANALYSIS_PERSISTENTSETS_H
#define VORN_ANALYSIS_PERSISTENTSETS_H

#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "analysis/EnabledThreads.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {
namespace Concurrent {

// Persistent-set groups of one state: the enabled threads split into groups
// whose future accesses (readInfty/writeInfty) conflict, merged until no two
// groups conflict. Built on the caller's stack for one call.
class PersistentSets {
public:
  struct ThreadAccess {
    boost::dynamic_bitset<> threads; // by thread index
    InternalSymbolTable::VariableSet reads;
    InternalSymbolTable::VariableSet writes;
  };
  // First the enabled threads of the group, then the enabled threads
  // outside it, both in the order of the enabled list.
  typedef std::pair<ThreadList, ThreadList> Group;

  PersistentSets();
  virtual ~PersistentSets();

  std::vector<Group> compute(const StatementVector &statements, const ThreadList &threads);
  std::vector<Group> compute(const std::vector<InternalSymbolTable::ASTBase *> &statements, const ThreadList &threads);

  std::vector<ThreadAccess> threadAccesses(const StatementVector &statements, const ThreadList &threads);
  // Merges conflicting records until no two conflict; a merged record
  // takes the place of the earliest of its parts.
  void mergeConflicting(std::vector<ThreadAccess> &records);

  static bool conflict(const ThreadAccess &a, const ThreadAccess &b);
};

} // namespace Concurrent
} // namespace Internal

#endif
