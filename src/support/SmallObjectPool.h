#ifndef VORN_SUPPORT_SMALLOBJECTPOOL_H
#define VORN_SUPPORT_SMALLOBJECTPOOL_H

#include <cstddef>

// Every program linking the support library allocates small objects (up to
// smallObjectLimit bytes) through the global operator new from pools: one free
// list per size class and thread, refilled from runs carved out of one
// reserved address range. The front end, passes and analyses make millions of
// statements, expression nodes, set and map nodes and bit-set blocks whose
// malloc and free took about half of their time. Memory returns to the pool,
// never to the system. Larger objects, and every object when the range
// cannot be reserved, go to malloc. Sanitizer builds keep malloc throughout,
// so that its checks see every object.

constexpr std::size_t smallObjectLimit = 1024;

// Whether `pointer` came from a pool (for tests).
bool isPoolObject(const void *pointer);

#endif
