#ifndef VORN_SAT_FORMULAFACTORY_H
#define VORN_SAT_FORMULAFACTORY_H

#include "sat/Formula.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Sat {

// Makes and owns formula nodes. Construction folds constants locally and
// otherwise always makes a new node (no hash-consing). Not copyable or
// movable: nodes point at the factory's constants.
class FormulaFactory {
public:
  // Nodes live in chunks that never move; chunk sizes grow from small (a
  // translator makes a handful of nodes) to a fixed maximum.
  struct ChunkRelease {
    size_t capacity;
    void operator()(Formula_nodet *nodes) const;
  };
  struct Chunk {
    std::unique_ptr<Formula_nodet[], ChunkRelease> nodes;
    size_t capacity;
    size_t used;
  };

  // Newest-first view of every node the factory made (constants excluded).
  class NodeRange {
  public:
    class iterator {
    public:
      iterator(const std::vector<Chunk> *chunks, size_t chunk, size_t position)
          : chunks(chunks), chunk(chunk), position(position) {}
      Formula_nodet &operator*() const { return (*chunks)[chunk - 1].nodes[position - 1]; }
      Formula_nodet *operator->() const { return &**this; }
      iterator &operator++() {
        if (--position == 0 && --chunk > 0)
          position = (*chunks)[chunk - 1].used;
        return *this;
      }
      bool operator==(const iterator &other) const { return chunk == other.chunk && position == other.position; }
      bool operator!=(const iterator &other) const { return !(*this == other); }

    private:
      const std::vector<Chunk> *chunks;
      size_t chunk;    // one past the current chunk; 0 at the end
      size_t position; // one past the current node in its chunk
    };

    explicit NodeRange(const std::vector<Chunk> &chunks, size_t count) : chunks(&chunks), count(count) {}
    iterator begin() const { return count == 0 ? end() : iterator(chunks, chunks->size(), chunks->back().used); }
    iterator end() const { return iterator(chunks, 0, 0); }
    size_t size() const { return count; }

  private:
    const std::vector<Chunk> *chunks;
    size_t count;
  };

  FormulaFactory();
  FormulaFactory(const FormulaFactory &) = delete;
  FormulaFactory &operator=(const FormulaFactory &) = delete;

  Formula_nodet *getTrue() { return &trueNode; }
  Formula_nodet *getFalse() { return &falseNode; }
  NodeRange nodes() const { return NodeRange(chunks, count); }
  size_t nodeCount() const { return count; }
  int32_t getFreshCount() const { return freshCount; }

  // A new fresh variable numbered freshCount.
  Formula_nodet *newVariable();
  // A new program-variable leaf: kind VAR or PRIMED_VAR with the given number.
  Formula_nodet *mkVariable(Formula_nodet::Kind_t kind, uint32_t index);
  Formula_nodet *mkNot(Formula_nodet *a);
  Formula_nodet *mkAnd(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkOr(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkAndList(const std::vector<Formula_nodet *> &operands);
  Formula_nodet *mkOrList(const std::vector<Formula_nodet *> &operands);
  Formula_nodet *mkEq(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkNeq(Formula_nodet *a, Formula_nodet *b);
  // True if a, else false if b, else a fresh choice.
  Formula_nodet *mkSchoose(Formula_nodet *a, Formula_nodet *b);
  Formula_nodet *mkIte(Formula_nodet *c, Formula_nodet *t, Formula_nodet *e);
  // mkIte without the shortcut for equal branches.
  Formula_nodet *mkMux(Formula_nodet *c, Formula_nodet *t, Formula_nodet *e);
  Formula_nodet *mkImplies(Formula_nodet *a, Formula_nodet *b);

  // Rebuilds `formula` replacing nodes found in `map` by their images; every
  // rebuilt node is entered into `map` as a memo.
  Formula_nodet *substitute(Formula_nodet *formula, FormulaMap &map);

private:
  Formula_nodet *newNode(int32_t kind);

  std::vector<Chunk> chunks; // oldest first
  size_t count = 0;
  Formula_nodet falseNode;
  Formula_nodet trueNode;
  int32_t freshCount = 0;
};

} // namespace Sat

#endif
