#ifndef VORN_ANALYSIS_NATURALLOOPSVISITOR_H
#define VORN_ANALYSIS_NATURALLOOPSVISITOR_H

#include <list>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// Makes every function's loops natural: statements are grouped into macro
// blocks, which are reduced (drop self edges, merge a block into its single
// predecessor); where the reductions stop with several blocks (irreducible
// flow), the first block with several predecessors is split by giving each
// predecessor but one its own copy of the block's first statement. A
// function reduced to one block (or none) is marked `restructured`; one left
// with several blocks none of which can be split (unreachable code) is left
// unmarked.
class NaturalLoopsVisitor : public InternalASTVisitor {
public:
  struct MacroBlock;
  struct MacroBlockLess {
    bool operator()(const MacroBlock *a, const MacroBlock *b) const;
  };
  struct MacroBlock {
    int index = 0;
    int serial = 0; // creation number: the identity order of blocks
    std::vector<InternalSymbolTable::ASTBase *> stmts;
    std::set<MacroBlock *, MacroBlockLess> succ;
    std::set<MacroBlock *, MacroBlockLess> pred;
  };

  explicit NaturalLoopsVisitor(InternalSymbolTable &program);
  NaturalLoopsVisitor(const NaturalLoopsVisitor &) = delete;
  NaturalLoopsVisitor &operator=(const NaturalLoopsVisitor &) = delete;
  ~NaturalLoopsVisitor() override;

  void run();
  void restructure(InternalSymbolTable::ASTFunction &function);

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

  bool removeSelfEdges();
  bool mergeBlocks();
  bool splitNode();
  void addStatements(MacroBlock *block, const std::vector<InternalSymbolTable::ASTBase *> &statements);
  std::ostream &print(const MacroBlock *block, std::ostream &os) const;
  void clear();

private:
  static void addEdge(MacroBlock *from, MacroBlock *to);
  MacroBlock *newBlock();
  MacroBlock *cloneMacroBlock(MacroBlock *predecessor, MacroBlock *block);
  void addFallThrough(InternalSymbolTable::ASTBase &statement);
  MacroBlock *blockFor(const InternalSymbolTable::ASTBase *statement) const;

  InternalSymbolTable &program;
  std::list<MacroBlock *> macroBlocks;                                  // owned
  std::map<const InternalSymbolTable::ASTBase *, MacroBlock *> blockOf; // lookup only
  int nextSerial = 0;
};

} // namespace Internal

#endif
