#ifndef VORN_ANALYSIS_BOUNDS_H
#define VORN_ANALYSIS_BOUNDS_H

#include <cstddef>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "ir/Block.h"
#include "analysis/Loops.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// Per-loop variable records: for each top-level loop, groups of SSA versions
// that are defined together, their dependencies, and a bound derived from
// them. Needs the function in SSA form.
class Bounds : public Loops {
public:
  struct VariableNode {
    InternalSymbolTable::SSASymbol *version = nullptr;
    bool unconstrained = false;
    std::vector<std::pair<int, VariableNode *>> edges; // (kind, target), kept ordered by kind
  };

  struct VariableSet;
  struct VariableSetLess {
    bool operator()(const VariableSet *a, const VariableSet *b) const;
  };

  struct VariableSet {
    boost::dynamic_bitset<> usedVersions; // by position in the program's ssaSymbols
    boost::dynamic_bitset<> definedVersions;
    boost::dynamic_bitset<> usedVariables; // by unique number
    boost::dynamic_bitset<> definedVariables;
    bool unconstrained = false;
    bool loopCarried = false;
    int depth = 0;
    int serial = 0;                                        // creation number; orders dependency sets
    std::set<VariableSet *, VariableSetLess> dependencies; // not owned
  };

  class Loop : public Loops::Loop {
  public:
    Loop(InternalSymbolTable::ASTFunction *function, Block *head, std::size_t blockCount);
    ~Loop() override;
    std::ostream &print(std::ostream &os) const override;

    InternalSymbolTable::ASTFunction *function;
    int bound = 0;
    std::vector<VariableSet *> variableSets; // owned
    std::vector<VariableNode *> variables;   // owned
    std::vector<std::set<InternalSymbolTable::Symbol *, SymbolOrderLess>> counters;
  };

  explicit Bounds(ControlFlowGraph *graph);
  ~Bounds() override;

  Loops::Loop *createLoop(InternalSymbolTable::ASTFunction *function, Block *head, std::size_t blockCount) override;

  // Fills the variable records and bounds of the top-level loops. Throws
  // std::runtime_error("cyclic dependency not allowed yet!") on a cycle.
  void computeBounds();
  // Bound of the top-level loop holding the statement's block, 0 for none.
  int boundOf(const InternalSymbolTable::ASTBase *statement) const;
  std::ostream &print(std::ostream &os) const;
  std::ostream &printVariableSet(std::ostream &os, const VariableSet &set) const;

  static bool dependsOn(const VariableSet &a, const VariableSet &b);

  // On the current loop: its bound, the largest depth of its sets (0 with
  // none); throws on a dependency cycle as computeBounds does.
  void computeBound();
  // Deletes the current loop's sets that meet no phi function of its head.
  void keepLoopCarriedSets();
  // The version checks of computeBounds: on an assumption's condition (as
  // against the head's phi functions), and on every variable of an
  // expression; a variable that is no SSA version throws std::bad_cast.
  void checkAssumption(InternalSymbolTable::ASTAssume &statement);
  void checkAllVariables(const InternalSymbolTable::ExprPtr &expression);

  Loop *current = nullptr;

private:
  void collectVariables();
  void processAssignment(InternalSymbolTable::ASTAssign &statement);
  void checkVersions(const InternalSymbolTable::ExprPtr &expression);
  void checkConstrain(const InternalSymbolTable::ExprPtr &expression);
  void processControlDependences(InternalSymbolTable::ASTBase &statement);
  void checkGuards(InternalSymbolTable::ASTBase &statement, InternalSymbolTable::ASTGoto &jump,
                   Block::BlockSet &visited);
  void buildSets();
  void mergeSets();
  void propagatePhis();
  void computeDependencies();
  void baseVariables();
  int computeDepth(VariableSet *set, std::set<VariableSet *, VariableSetLess> &visiting);
  int nextSerial = 0;

public:
  // Cycle check and depth of one set (and those it depends on).
  int depthOf(VariableSet *set) {
    std::set<VariableSet *, VariableSetLess> visiting;
    return computeDepth(set, visiting);
  }
};

} // namespace Internal

#endif
