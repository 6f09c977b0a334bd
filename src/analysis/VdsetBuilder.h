#ifndef VORN_ANALYSIS_VDSETBUILDER_H
#define VORN_ANALYSIS_VDSETBUILDER_H

#include <ostream>
#include <set>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "ir/InternalSymbolTable.h"

namespace Internal {

// Partitions the SSA variables of a function into independent sets: two
// versions share a set when a phi function or an assignment links them,
// directly or through others. Needs blocks and SSA form; a set's bit i is the
// SSA version at position i of the program's SSA variable list.
class VdsetBuilder {
public:
  typedef boost::dynamic_bitset<> SsaSet;

  explicit VdsetBuilder(InternalSymbolTable &program);
  VdsetBuilder(const VdsetBuilder &) = delete;
  VdsetBuilder &operator=(const VdsetBuilder &) = delete;
  virtual ~VdsetBuilder();

  // Every function in list order; the sets left are the last function's.
  void build();
  // The sets of the function, without touching the others.
  void build(InternalSymbolTable::ASTFunction &function);
  std::ostream &print(std::ostream &os) const;

  const std::vector<SsaSet> &getSsaSets() const { return ssaSets; }
  const std::set<SsaSet> &getDeSsaSets() const { return deSsaSets; }

private:
  void buildSsaSets();
  void buildDeSsaSets();
  void mergeSet(const SsaSet &set);
  void addMember(SsaSet &set, InternalSymbolTable::Symbol *variable) const;
  std::ostream &printSet(std::ostream &os, const SsaSet &set) const;

  InternalSymbolTable &program;
  InternalSymbolTable::ASTFunction *currentFunction = nullptr;
  std::vector<InternalSymbolTable::ASTAssume *> assumes; // collected for later use
  std::vector<SsaSet> ssaSets;                           // pairwise disjoint
  std::set<SsaSet> deSsaSets;
};

} // namespace Internal

#endif
