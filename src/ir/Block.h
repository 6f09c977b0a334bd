#ifndef VORN_IR_BLOCK_H
#define VORN_IR_BLOCK_H

#include <map>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "ir/InternalSymbolTable.h"

namespace Internal {

class Block;

// Blocks are ordered by their number in the graph, so every walk over a block
// set is the same from run to run.
struct BlockNumberLess {
  bool operator()(const Block *a, const Block *b) const;
};

// Variables are ordered by variable index, then unique number, then version.
struct SymbolOrderLess {
  bool operator()(const InternalSymbolTable::Symbol *a, const InternalSymbolTable::Symbol *b) const;
};

// One node of a function's control-flow graph: the entry block, the exit
// block, or the block of one statement. The analyses hang their per-block
// results here (definitions and uses, dominators, SSA versions).
class Block {
public:
  typedef InternalSymbolTable::Symbol Symbol;
  typedef InternalSymbolTable::ExprVar ExprVar;

  class PhiFunction {
  public:
    // Every predecessor enters `operands` with the variable itself.
    PhiFunction(Symbol *variable, const std::vector<Block *> &predecessors);
    virtual ~PhiFunction();
    std::ostream &print(std::ostream &os) const;

    Symbol *variable;                                      // base variable
    std::map<Block *, Symbol *, BlockNumberLess> operands; // keyed by predecessor
    Symbol *result = nullptr;                              // version made by renaming
  };

  typedef std::map<Symbol *, Symbol **, SymbolOrderLess> DefinitionMap;
  typedef std::map<Symbol *, std::set<ExprVar *>, SymbolOrderLess> UseMap;
  typedef std::vector<std::pair<InternalSymbolTable::ASTAssign::Assignment *, std::vector<ExprVar *>>> PairUseList;
  typedef std::set<Block *, BlockNumberLess> BlockSet;

  // Registers the block in the statement's `block` field (when there is one).
  explicit Block(InternalSymbolTable::ASTBase *statement);
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  virtual ~Block();

  void addSuccessor(Block *target);
  // Refills def, uses and pairUses from the statement and records the
  // statement as a definition site of every variable it defines.
  void computeDefUses();
  std::ostream &print(std::ostream &os) const;

  InternalSymbolTable::ASTBase *statement; // null for entry and exit
  int num = 0;                             // position in the graph's blocks
  int weight = 0;
  DefinitionMap def;    // defined variable -> slot that names it
  UseMap uses;          // base variable -> its occurrence nodes
  PairUseList pairUses; // per assignment pair, the occurrences its value depends on
  std::vector<Block *> succ;
  std::vector<Block *> pred;
  int postOrder = 0;
  int postOrderReversed = 0;
  Block *iDom = nullptr;
  Block *iPostDom = nullptr;
  bool exitless = false;
  BlockSet domChildren;
  BlockSet df;
  BlockSet cd;
  std::map<Symbol *, PhiFunction *, SymbolOrderLess> phi; // owned phi functions
  std::vector<Symbol *> preVars;                          // version of each variable (by index) before the statement
  std::vector<Symbol *> postVars;                         // version after the statement
};

} // namespace Internal

#endif
