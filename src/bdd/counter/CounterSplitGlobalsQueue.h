#ifndef VORN_BDD_COUNTER_COUNTERSPLITGLOBALSQUEUE_H
#define VORN_BDD_COUNTER_COUNTERSPLITGLOBALSQUEUE_H

#include "bdd/counter/CounterQueues.h"

#include <functional>
#include <iosfwd>
#include <list>
#include <utility>

namespace Bdd {
namespace Concurrent {

// Split-globals states in a list of (occupied-pc bit set, state) entries in
// insertion order: covering candidates are the entries whose bit set is a
// subset or superset of the new state's, merge partners those with the same
// bit set. The trie queue finds the same candidates without a linear walk.
class CounterSplitGlobalsQueue {
public:
  typedef bitpattern_tree::Key Key;

  explicit CounterSplitGlobalsQueue(bool keepMergeInputs) : keepMergeInputs(keepMergeInputs) {}

  bool addState(const CounterStatePtr &state, TrashedStates &trashed);
  unsigned size() const { return static_cast<unsigned>(entries.size()); }
  std::ostream &print(std::ostream &out) const;
  void forEach(const std::function<void(const CounterStatePtr &)> &visit) const;
  void swap(CounterSplitGlobalsQueue &other) { entries.swap(other.entries); }
  // Removes every entry whose state is in the set.
  void removeTrashed(const TrashedStates &states);

private:
  bool checkSubsumption(const CounterStatePtr &state, const Key &key, TrashedStates &trashed);
  void appendState(const Key &key, const CounterStatePtr &state);

  std::list<std::pair<Key, CounterStatePtr>> entries;
  bool keepMergeInputs;
};

} // namespace Concurrent
} // namespace Bdd

#endif
