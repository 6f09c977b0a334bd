// Text form of the bit-pattern trie's keys.

#include "bdd/counter/bitpattern_tree.h"

namespace bitpattern_tree {

std::string keyText(const Key &key) {
  std::string text;
  boost::to_string(key, text);
  return text;
}

} // namespace bitpattern_tree
