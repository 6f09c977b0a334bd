#ifndef VORN_ANALYSIS_SSA_H
#define VORN_ANALYSIS_SSA_H

#include <vector>

#include "ir/InternalSymbolTable.h"

namespace Internal {

class Block;

// Static single assignment form of one function, built in place on its
// control-flow graph: post order, immediate dominators, dominance frontiers,
// phi functions and renaming. Owned by the function next to its graph.
// Blocks the entry cannot reach take no part: they get no dominator, no phi
// functions, and their statements keep naming base variables.
class SSA {
public:
  enum State_t { INITIAL = 0, DEFUSES = 1, BUILT = 2, POSTDOMINATORS = 3 };

  explicit SSA(InternalSymbolTable::ASTFunction *function);
  SSA(const SSA &) = delete;
  SSA &operator=(const SSA &) = delete;
  virtual ~SSA();

  // Does nothing when SSA form is built already.
  void build();
  // Writes the base variables back and deletes the versions.
  void reset();
  // Post-dominators, SSA form, control dependences.
  void buildPostDominators();

  // Depth-first post order from the entry (or, reversed, from the exit);
  // answers the reached blocks in finishing order.
  std::vector<Block *> postOrder(bool reversed);
  void buildDominatorTree();
  void computeDominanceFrontiers();
  void placePhiFunctions();
  void rename();

  InternalSymbolTable::ASTFunction *function; // not owned
  int state = INITIAL;
  std::vector<InternalSymbolTable::Symbol *> variables; // by variable index

private:
  void copyExpressions();
  void computeDominators(const std::vector<Block *> &order, bool reversed);
  void fillVariables();
  std::vector<char> reachable; // by block number, valid while building
};

} // namespace Internal

#endif
