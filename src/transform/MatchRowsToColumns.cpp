// Row matching: a depth-first search that gives each row, in increasing
// order, the lowest free column with a set bit, and on a dead end moves the
// previous row on to its next candidate column.
#include "transform/MatchRowsToColumns.h"

#include <cassert>
#include <utility>

namespace Internal {

bool matchRowsToColumns(const std::vector<uint32_t> &words, unsigned rows, unsigned columns) {
  if (rows == 0)
    return true;
  assert(words.size() * 32 >= static_cast<uint64_t>(rows) * columns && "matrix shorter than its size");
  auto bit = [&](unsigned row, unsigned column) {
    const uint64_t index = static_cast<uint64_t>(row) * columns + column;
    return ((words[index / 32] >> (index % 32)) & 1u) != 0;
  };
  std::vector<std::pair<unsigned, unsigned>> chosen;
  chosen.reserve(rows);
  std::vector<bool> used(columns, false);
  unsigned row = 0;
  unsigned column = 0;
  for (;;) {
    while (column < columns && (used[column] || !bit(row, column)))
      ++column;
    if (column < columns) {
      chosen.emplace_back(row, column);
      used[column] = true;
      if (++row == rows)
        return true;
      column = 0;
      continue;
    }
    if (chosen.empty())
      return false;
    row = chosen.back().first;
    column = chosen.back().second;
    chosen.pop_back();
    used[column] = false;
    ++column;
  }
}

} // namespace Internal
