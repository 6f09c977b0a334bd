#ifndef VORN_TRANSFORM_OPTIMIZECONTROLFLOWVISITOR2_H
#define VORN_TRANSFORM_OPTIMIZECONTROLFLOWVISITOR2_H

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "ir/InternalASTVisitor.h"

namespace Internal {

// Control-flow optimisation. Each function is cut into chunks (lists of
// statements that run one after another), the chunk graph is simplified until
// nothing changes, and the graph is written back as a new statement list
// numbered 0..n-1. The chunk and list orders fixed here decide the statement
// numbers that every engine and trace uses.
//
// `optimize` is the one entry the runners use. The single steps are public so
// that they can be driven and checked one at a time: `buildGraph`, then any of
// the steps, then `writeBack`.
class OptimizeControlFlowVisitor2 {
public:
  struct Chunk;
  // Most chunks have one or two neighbours: kept inline, no allocation.
  typedef boost::container::small_vector<Chunk *, 2> ChunkList;

  struct Chunk {
    Chunk() = default;
    Chunk(const Chunk &) = delete;
    Chunk &operator=(const Chunk &) = delete;
    // Deletes the statements still held.
    ~Chunk();

    // Appends other to succ and this chunk to other's pred.
    void link(Chunk *other);
    InternalSymbolTable::ASTBase *first() const { return stmts.empty() ? nullptr : stmts.front(); }
    // One line without its end: the chunk's and its neighbours' addresses
    // and the numbers of its statements.
    std::ostream &print(std::ostream &os) const;

    // One entry per edge; a goto's chunk lists its targets in order.
    ChunkList succ;
    // One entry per succ entry of another chunk naming this one.
    ChunkList pred;
    // Owned while the function is in chunk form.
    boost::container::small_vector<InternalSymbolTable::ASTBase *, 2> stmts;
    // A started thread begins here: never joined to its predecessor and
    // never removed as unreachable.
    bool threadTarget = false;
    // Taken out of the graph; its storage lives until the graph is cleared.
    bool removed = false;
    // Joined to the end of this chunk; pred entries naming the joined
    // chunk are renamed in one pass afterwards (see repairPreds).
    Chunk *mergedInto = nullptr;
  };

  struct ChunkGraph {
    ChunkGraph() = default;
    ChunkGraph(const ChunkGraph &) = delete;
    ChunkGraph &operator=(const ChunkGraph &) = delete;

    void clear();
    void swap(ChunkGraph &other);
    // Room for `count` chunks; the graph holds no chunk afterwards.
    void reserve(size_t count);
    // A new empty chunk at the end of the list, taken from the reserved room.
    Chunk *append();

    // Owns every chunk made for the current function, in one block.
    std::unique_ptr<Chunk[]> storage;
    size_t storageSize = 0;
    size_t storageUsed = 0;
    // The chunks still in the graph, in creation order: entry, exit, then
    // one chunk per statement.
    std::vector<Chunk *> chunks;
    Chunk *entry = nullptr;
    Chunk *exit = nullptr;
    // Thread start to the chunk where its thread begins (lookups only).
    std::map<InternalSymbolTable::ASTThreadStart *, Chunk *> threadStarts;
  };

  // Cuts a function into its chunk graph.
  class ChunkBuilder : public InternalASTVisitor {
  public:
    ChunkBuilder();
    ~ChunkBuilder() override;

    // Afterwards the function's statement list is empty, the chunks own
    // the statements and every successor field and target is cleared.
    void build(InternalSymbolTable::ASTFunction &function);
    ChunkGraph &getGraph() { return graph; }

    void visit(InternalSymbolTable::ASTAssert &statement) override;
    void visit(InternalSymbolTable::ASTAssign &statement) override;
    void visit(InternalSymbolTable::ASTAssume &statement) override;
    void visit(InternalSymbolTable::ASTCall &statement) override;
    void visit(InternalSymbolTable::ASTDead &statement) override;
    void visit(InternalSymbolTable::ASTGoto &statement) override;
    void visit(InternalSymbolTable::ASTReturn &statement) override;
    void visit(InternalSymbolTable::ASTSkip &statement) override;
    void visit(InternalSymbolTable::ASTAtomicBegin &statement) override;
    void visit(InternalSymbolTable::ASTAtomicEnd &statement) override;
    void visit(InternalSymbolTable::ASTThreadStart &statement) override;
    void visit(InternalSymbolTable::ASTThreadEnd &statement) override;

  private:
    Chunk *chunkOf(InternalSymbolTable::ASTBase *statement) const;
    void linkNext(InternalSymbolTable::ASTBase &statement);

    ChunkGraph graph;
    // Chunk of the statement at each position of the function's list.
    std::vector<Chunk *> stmtChunk;
    std::vector<InternalSymbolTable::ASTBase *> listed;
  };

  explicit OptimizeControlFlowVisitor2(InternalSymbolTable *program);
  virtual ~OptimizeControlFlowVisitor2();
  OptimizeControlFlowVisitor2(const OptimizeControlFlowVisitor2 &) = delete;
  OptimizeControlFlowVisitor2 &operator=(const OptimizeControlFlowVisitor2 &) = delete;

  // Optimises every function of the program; an empty label marks nothing.
  void optimize(bool rewriteReturns, const std::string &label);

  // Steps, in the order `optimize` runs them.
  void buildGraph(InternalSymbolTable::ASTFunction &function);
  void markLabel(const std::string &label);
  void mergeReturns();
  void removeSkips();
  // Each sweep step answers whether it changed the graph.
  bool mergeChunks();
  bool removeUnreachableChunks();
  bool simplifyGotos();
  bool removeEmptyChunks();
  void keepDeadEnds();
  void writeBack();

  ChunkGraph &getGraph() { return graph; }
  // The graph of the current function: entry, exit, then every chunk.
  std::ostream &print(std::ostream &os) const;

private:
  // Deletes the chunk's statements and marks it removed; dropChunks then
  // takes the removed chunks out of the list.
  void removeChunk(Chunk *chunk);
  void dropChunks();
  // Renames pred entries of joined chunks to the chunk they joined and
  // drops entries of removed chunks, keeping the order of the rest. One
  // pass at the end of a step instead of one search per change: a chunk
  // with many predecessors would otherwise cost its size for each.
  void repairPreds();

  InternalSymbolTable *program;
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  ChunkGraph graph;
};

} // namespace Internal

#endif
