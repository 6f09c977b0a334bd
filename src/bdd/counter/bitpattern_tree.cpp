// Key relations of the bit-pattern trie, block-wise on the bit sets' blocks.

#include "bdd/counter/bitpattern_tree.h"

namespace bitpattern_tree {

bool isSubsetOf(const Key &a, const Key &b) { return a.is_subset_of(b); }

bool isLess(const Key &a, const Key &b) {
  if (a.size() == 0 || b.size() == 0)
    return false;
  return a < b;
}

std::string keyText(const Key &key) {
  std::string text;
  boost::to_string(key, text);
  return text;
}

} // namespace bitpattern_tree
