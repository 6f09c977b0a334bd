#ifndef VORN_ANALYSIS_LOOPS_H
#define VORN_ANALYSIS_LOOPS_H

#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "ir/Block.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

class Block;
class ControlFlowGraph;

// Orders block pairs (edges) by source number, then target number.
struct EdgeNumberLess {
  bool operator()(const std::pair<Block *, Block *> &a, const std::pair<Block *, Block *> &b) const;
};

// Natural loops of one control-flow graph, found from the back edges that the
// immediate dominators reveal, nested into a tree; and path balancing, which
// inserts skips so that every path around any loop of the function takes the
// same number of statements. Needs immediate dominators (SSA built).
class Loops {
public:
  typedef std::pair<Block *, Block *> Edge;

  class Loop {
  public:
    Loop(Block *head, std::size_t blockCount);
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;
    virtual ~Loop();
    virtual std::ostream &print(std::ostream &os) const;

    Block *head;
    boost::dynamic_bitset<> body; // by block number; the head is set
    std::vector<Loop *> subloops; // not owned; after compute, the immediate ones
    bool nested = false;          // contained in another loop
    bool claimed = false;
    int nestWeight = 0;
  };

  explicit Loops(ControlFlowGraph *graph);
  Loops(const Loops &) = delete;
  Loops &operator=(const Loops &) = delete;
  // Deletes the loops; never touches blocks (the graph may be gone).
  virtual ~Loops();

  virtual Loop *createLoop(InternalSymbolTable::ASTFunction *function, Block *head, std::size_t blockCount);

  // Finds the loops once. Prints "found infinite self-loop" for a block
  // whose only successor is itself.
  void compute();
  // Inserts skip statements into the function (after compute).
  void balancePaths();
  std::ostream &print(std::ostream &os) const;
  // True when the block lies in some top-level loop.
  bool inTopLevelLoop(const Block *block) const;

  // "source -> target" by block numbers.
  static std::ostream &printEdge(std::ostream &os, const Edge &edge);
  // Clears every loop's claim, so the claim pass can run again.
  void resetClaims();
  // The claim pass for one loop: subloops already claimed leave its list,
  // the others stay and are claimed.
  void claimSubloops(Loop &loop);
  // Deletes candidates of fewer than two blocks; moves every other one to
  // the loop list unless a loop there has the same body.
  void mergeCandidates();
  // As balancePaths' skip insertion, but every edge gets a chain of its own.
  void insertSkipsUnshared();
  // The strongly connected components of the block graph that hold a cycle
  // (several blocks, or one block that is its own successor), each ordered
  // by block number; components in completion order.
  std::vector<std::set<Block *, BlockNumberLess>> cyclicComponents() const;

  ControlFlowGraph *graph; // not owned
  bool computed = false;
  std::vector<Loop *> loopList;   // owned; after compute by increasing nestWeight
  std::vector<Loop *> candidates; // owned
  std::map<Edge, int, EdgeNumberLess> weights;
  std::set<Edge, EdgeNumberLess> backEdges; // found by balancePaths, one entry per edge

protected:
  void findLoops();
  void nestLoops();
  void orderLoops();
  void collectBody(Loop &loop, Block *tail);
  void computeWeights();
  void balanceBackEdges();
  void insertSkips();
  void clearLoops();
};

} // namespace Internal

#endif
