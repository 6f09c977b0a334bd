#ifndef VORN_TRANSFORM_MATCHROWSTOCOLUMNS_H
#define VORN_TRANSFORM_MATCHROWSTOCOLUMNS_H

#include <cstdint>
#include <vector>

namespace Internal {

// Whether every row of the bit matrix can be given a column of its own whose
// bit is set. The matrix is stored row by row: the bit of (row i, column j)
// is bit (i * columns + j) % 32 of word (i * columns + j) / 32, least
// significant first. Exhaustive backtracking; `words` must hold rows * columns
// bits.
bool matchRowsToColumns(const std::vector<uint32_t> &words, unsigned rows, unsigned columns);

} // namespace Internal

#endif
