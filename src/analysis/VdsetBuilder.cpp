// Independent variable sets: a union of SSA versions over the links that phi
// functions and assignment pairs make. Each new link set swallows every stored
// set it meets; since stored sets are disjoint, testing against the new set
// alone finds them all.
#include "analysis/VdsetBuilder.h"

#include <algorithm>

#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"

namespace Internal {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("VdsetBuilder");

typedef InternalSymbolTable IST;

VdsetBuilder::VdsetBuilder(IST &program) : program(program) {}

VdsetBuilder::~VdsetBuilder() = default;

void VdsetBuilder::build() {
  for (IST::ASTFunction *function : program.functions)
    build(*function);
}

// Each call replaces ssaSets and deSsaSets, so after build() they describe only the last function
// built.
void VdsetBuilder::build(IST::ASTFunction &function) {
  currentFunction = &function;
  assumes.clear();
  for (IST::ASTBase *statement : function.statements)
    if (IST::ASTAssume *assume = statement->asAssume())
      assumes.push_back(assume);
  buildSsaSets();
  // The de-SSA sets are derived from ssaSets, so they must be built second.
  buildDeSsaSets();
}

// Variables that are no SSA versions (a function outside SSA form) have no
// position and are left out.
void VdsetBuilder::addMember(SsaSet &set, IST::Symbol *variable) const {
  auto *version = dynamic_cast<IST::SSASymbol *>(variable);
  if (version != nullptr && version->index >= 0 && static_cast<size_t>(version->index) < set.size())
    set.set(version->index);
}

void VdsetBuilder::buildSsaSets() {
  ssaSets.clear();
  // Without a control-flow graph there are no sets, and buildDeSsaSets then leaves deSsaSets empty
  // too.
  if (currentFunction->controlFlowGraph == nullptr)
    return;
  // Bit i of a set stands for the SSA version whose index is i. Versions whose index lies outside
  // this width are skipped by addMember.
  const size_t width = program.ssaSymbols.size();
  for (Block *block : currentFunction->controlFlowGraph->blocks) {
    // A phi links its result with every one of its operands.
    for (const auto &entry : block->phi) {
      SsaSet set(width);
      for (const auto &operand : entry.second->operands)
        addMember(set, operand.second);
      addMember(set, entry.second->result);
      mergeSet(set);
    }
    // The first part of a pair use's key is linked with every occurrence listed for it.
    for (const auto &pairUse : block->pairUses) {
      SsaSet set(width);
      addMember(set, pairUse.first->first);
      for (const IST::ExprVar *occurrence : pairUse.second)
        addMember(set, occurrence->symbol);
      mergeSet(set);
    }
  }
}

// Example: with stored sets {a,b}, {c} and {d}, merging {b,c} gives {d} and {a,b,c}. A set with no
// members meets nothing and is stored as an empty set.
void VdsetBuilder::mergeSet(const SsaSet &set) {
  SsaSet united = set;
  std::vector<SsaSet> kept;
  kept.reserve(ssaSets.size() + 1);
  for (SsaSet &stored : ssaSets) {
    if (stored.intersects(set))
      united |= stored;
    else
      kept.push_back(std::move(stored));
  }
  kept.push_back(std::move(united));
  ssaSets.swap(kept);
}

void VdsetBuilder::buildDeSsaSets() {
  deSsaSets.clear();
  for (const SsaSet &set : ssaSets) {
    // The de-SSA set has the same width as the SSA set. Each member i sets the bit at
    // ssaSymbols[i]->index.
    SsaSet deSsa(set.size());
    for (size_t i = set.find_first(); i != SsaSet::npos; i = set.find_next(i))
      deSsa.set(program.ssaSymbols[i]->index);
    deSsaSets.insert(deSsa);
  }
}

std::ostream &VdsetBuilder::printSet(std::ostream &os, const SsaSet &set) const {
  os << "{";
  const char *separator = "";
  // Members are printed in increasing bit position, as names separated by commas inside braces.
  for (size_t i = set.find_first(); i != SsaSet::npos; i = set.find_next(i)) {
    os << separator << program.ssaSymbols[i]->getName();
    separator = ", ";
  }
  return os << "}";
}

std::ostream &VdsetBuilder::print(std::ostream &os) const {
  os << "ssa sets:\n";
  for (const SsaSet &set : ssaSets)
    printSet(os, set) << "\n";
  os << "number of independent variable sets: " << deSsaSets.size() << "\n";
  os << "de-ssa sets:\n";
  // The biggest size stays 0 when there are no de-SSA sets.
  size_t biggest = 0;
  for (const SsaSet &set : deSsaSets) {
    printSet(os, set) << " size: " << set.count() << "\n";
    biggest = std::max(biggest, set.count());
  }
  return os << "size of biggest set: " << biggest << "\n";
}

} // namespace Internal
