// Blocks of the control-flow graph and their text form.

#include "ir/Block.h"

#include "ir/DefUsesVisitor.h"
#include "support/Messenger.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Two blocks with the same num compare equivalent, so a BlockSet keeps only one of them.
bool BlockNumberLess::operator()(const Block *a, const Block *b) const { return a->num < b->num; }

// getSymbol yields the base variable. A symbol that is its own base gets -1, so it sorts before
// any SSA version with the same index and unique number. Only non-base symbols are read as
// SSASymbol versions.
static int versionKey(const IST::Symbol *symbol) {
  const IST::Symbol *base = const_cast<IST::Symbol *>(symbol)->getSymbol();
  if (base == symbol)
    return -1;
  return static_cast<const IST::SSASymbol *>(symbol)->version;
}

// Symbols that tie on all three keys compare equivalent, so a map keyed by this order holds only
// one of them.
bool SymbolOrderLess::operator()(const IST::Symbol *a, const IST::Symbol *b) const {
  if (a == b)
    return false;
  const int indexA = a->getVariableIndex(), indexB = b->getVariableIndex();
  if (indexA != indexB)
    return indexA < indexB;
  const int uniqueA = a->getUniqueNumber(), uniqueB = b->getUniqueNumber();
  if (uniqueA != uniqueB)
    return uniqueA < uniqueB;
  return versionKey(a) < versionKey(b);
}

// Every operand starts as the base variable, and renaming later replaces it. A predecessor listed
// twice yields a single operand, because the map is keyed by block.
Block::PhiFunction::PhiFunction(Symbol *variable, const std::vector<Block *> &predecessors) : variable(variable) {
  for (Block *predecessor : predecessors)
    operands.emplace(predecessor, variable);
}

Block::PhiFunction::~PhiFunction() = default;

std::ostream &Block::PhiFunction::print(std::ostream &os) const {
  if (result)
    os << result->getName();
  else
    os << "<none>";
  os << "=phi(";
  const char *separator = "";
  for (const auto &operand : operands) {
    os << separator << operand.second->getName();
    separator = ",";
  }
  return os << ")";
}

// Entry and exit blocks pass a null statement and so register nowhere.
Block::Block(IST::ASTBase *statement) : statement(statement) {
  if (statement)
    statement->block = this;
}

// Only the phi functions are owned here; the blocks in succ and pred are not deleted.
Block::~Block() {
  for (auto &entry : phi)
    delete entry.second;
}

// Each edge is recorded on both ends, so succ and pred stay mirror images. Adding the same edge
// twice lists it twice.
void Block::addSuccessor(Block *target) {
  succ.push_back(target);
  target->pred.push_back(this);
}

// The sets are cleared first so that repeated calls do not pile up results. Entry and exit blocks
// end with all three empty.
void Block::computeDefUses() {
  def.clear();
  uses.clear();
  pairUses.clear();
  if (!statement)
    return;
  DefUsesVisitor visitor(this);
  statement->accept(visitor);
}

// Writes items separated by commas with no trailing comma; for example, blocks numbered 1, 2 and 3
// print as "1,2,3".
template <typename Range, typename Writer> static void printList(std::ostream &os, const Range &range, Writer write) {
  const char *separator = "";
  for (const auto &item : range) {
    os << separator;
    write(item);
    separator = ",";
  }
}

std::ostream &Block::print(std::ostream &os) const {
  os << "[BLOCK @" << static_cast<const void *>(this) << "] (num=" << num << " weight=" << weight;
  os << " succ=";
  printList(os, succ, [&](const Block *b) { os << b->num; });
  os << " pred=";
  printList(os, pred, [&](const Block *b) { os << b->num; });
  os << " postOrder=" << postOrder << " postOrderReversed=" << postOrderReversed;
  if (iDom)
    os << " iDom=" << iDom->num;
  else
    os << " iDom=<none>";
  if (iPostDom)
    os << " iPostDom=" << iPostDom->num;
  else
    os << " iPostDom=<none>";
  os << " df=";
  printList(os, df, [&](const Block *b) { os << b->num; });
  os << " cd=";
  printList(os, cd, [&](const Block *b) { os << b->num; });
  os << " def=";
  printList(os, def, [&](const DefinitionMap::value_type &entry) { os << entry.first->getName(); });
  os << " uses=";
  printList(os, uses, [&](const UseMap::value_type &entry) { os << entry.first->getName(); });
  os << " phi=";
  printList(os, phi, [&](const std::pair<Symbol *const, PhiFunction *> &entry) { entry.second->print(os); });
  os << " pre-vars={";
  // A null slot prints as an empty name, so the first two slots of a list that starts with a null
  // slot and then x print as ",x".
  printList(os, preVars, [&](const Symbol *s) { os << (s ? s->getName() : std::string()); });
  os << "} post-vars={";
  printList(os, postVars, [&](const Symbol *s) { os << (s ? s->getName() : std::string()); });
  return os << "})";
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("Block");
