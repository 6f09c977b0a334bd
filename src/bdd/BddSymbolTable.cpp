// The BDD-side program: nodes, their printers and the two table operations
// the engines use (dead-globals cube, valuation printer).

#include "bdd/BddSymbolTable.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <iostream>

namespace Bdd {

// A short alias for the nested out-of-class definitions below.
typedef BddSymbolTable T;

ASTVisitor::~ASTVisitor() = default;

T::BddSymbolTable(IST *symbolTable, HybridVariableManager *manager)
    : symbolTable(symbolTable), variableManager(manager) {}

// Clearing in the body destroys every function, its nodes and their BDDs while the variable
// manager that made them still exists.
T::~BddSymbolTable() { functions.clear(); }

T::ASTFunction::ASTFunction(BddSymbolTable *table, IST::ASTFunction *internal) : table(table), internal(internal) {}

T::ASTFunction::~ASTFunction() = default;

// The function's position in its table (from 1) stands in for its address.
std::ostream &T::ASTFunction::print(std::ostream &os) const {
  // A linear search by identity; a function not in the table ends with position equal to the size.
  // With three functions the second prints "@2", and an absent one prints "@4".
  std::size_t position = 0;
  while (position < table->functions.size() && table->functions[position].get() != this)
    ++position;
  os << "[FUNCTION @" << position + 1 << "] name=" << internal->getName() << "\n";
  for (const auto &statement : statements) {
    statement->print(os);
    os << "\n";
  }
  return os << "\n";
}

T::ASTBase::~ASTBase() = default;
T::ASTLinear::~ASTLinear() = default;
T::ASTAssert::~ASTAssert() = default;
T::ASTAssign::~ASTAssign() = default;
T::ASTAssume::~ASTAssume() = default;
T::ASTCall::~ASTCall() = default;
T::ASTDead::~ASTDead() = default;
T::ASTGoto::~ASTGoto() = default;
T::ASTReturn::~ASTReturn() = default;
T::ASTSkip::~ASTSkip() = default;
T::ASTThreadStart::~ASTThreadStart() = default;
T::ASTThreadEnd::~ASTThreadEnd() = default;
T::ASTAtomicBegin::~ASTAtomicBegin() = default;
T::ASTAtomicEnd::~ASTAtomicEnd() = default;

void T::ASTAssert::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTAssign::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTAssume::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTCall::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTDead::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTGoto::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTReturn::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTSkip::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTThreadStart::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTThreadEnd::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTAtomicBegin::accept(ASTVisitor &visitor) { visitor.visit(*this); }
void T::ASTAtomicEnd::accept(ASTVisitor &visitor) { visitor.visit(*this); }

// Node 5 with tag "SKIP" starts as "5: [SKIP] ("; callers append the rest and the closing
// parenthesis.
std::ostream &T::ASTBase::printHead(std::ostream &os, const char *tag) const {
  return os << number << ": [" << tag << "] (";
}

// The successor's internal serial stands in for its address, so the text
// never depends on allocation.
std::ostream &T::ASTLinear::printLinear(std::ostream &os, const char *tag, bool withAddress) const {
  // Node 3 with successor 4, whose origin has serial 17, prints "3: [ASSERT] (, next=4 @17)" when
  // `withAddress` is set. Without a successor it prints "3: [ASSERT] ()".
  printHead(os, tag);
  if (successor) {
    os << ", next=" << successor->number;
    if (withAddress)
      os << " @" << (successor->origin ? successor->origin->serial : 0);
  }
  return os << ")";
}

std::ostream &T::ASTAssert::print(std::ostream &os) const { return printLinear(os, "ASSERT", true); }
std::ostream &T::ASTAssign::print(std::ostream &os) const { return printLinear(os, "ASSIGN", false); }
std::ostream &T::ASTAssume::print(std::ostream &os) const { return printLinear(os, "ASSUME", true); }
std::ostream &T::ASTCall::print(std::ostream &os) const { return printLinear(os, "CALL", false); }
std::ostream &T::ASTDead::print(std::ostream &os) const { return printLinear(os, "DEAD", false); }
std::ostream &T::ASTSkip::print(std::ostream &os) const { return printLinear(os, "SKIP", false); }
std::ostream &T::ASTThreadStart::print(std::ostream &os) const { return printLinear(os, "Thread Start", false); }
std::ostream &T::ASTAtomicBegin::print(std::ostream &os) const { return printLinear(os, "Atomic Begin", false); }
std::ostream &T::ASTAtomicEnd::print(std::ostream &os) const { return printLinear(os, "Atomic End", false); }
// Returns and thread ends have no fall-through successor, so only the head and ")" are written.
std::ostream &T::ASTReturn::print(std::ostream &os) const { return printHead(os, "RETURN") << ")"; }
std::ostream &T::ASTThreadEnd::print(std::ostream &os) const { return printHead(os, "Thread End") << ")"; }

std::ostream &printAbort(std::ostream &os) { return os << "abort"; }

std::ostream &T::ASTGoto::print(std::ostream &os) const {
  // A null target leaves an empty slot, so targets {4, null} on node 7 print "7: [GOTO] (, targets
  // = {4, })".
  printHead(os, "GOTO") << ", targets = {";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i)
      os << ", ";
    if (targets[i])
      os << targets[i]->number;
  }
  return os << "})";
}

// Each function is followed by an extra newline, after the blank line its own print ends with.
std::ostream &T::print(std::ostream &os) const {
  os << "[BDDSYMBOLTABLE]\n";
  for (const auto &function : functions) {
    function->print(os);
    os << "\n";
  }
  return os;
}

void T::intersectDeadGlobals(const ASTBase *node, std::size_t globals, VariableSet &dead, bool &any) {
  // The copy is brought to `globals` bits so that the sets combined by &= have the same length.
  VariableSet atNode = node->deadGlobals;
  atNode.resize(globals);
  // The first node's set is taken whole and later ones narrow it. For example, {g0, g1} followed
  // by {g1, g2} leaves {g1}.
  if (any)
    dead &= atNode;
  else
    dead = atNode;
  any = true;
}

// The globals dead at every non-null node of any range of nodes.
template <class Nodes> static BDD commonDeadGlobals(const T &table, const Nodes &nodes) {
  const std::size_t globals = table.symbolTable->globals.symbols.size();
  T::VariableSet common;
  bool any = false;
  for (const T::ASTBase *node : nodes)
    if (node)
      T::intersectDeadGlobals(node, globals, common, any);
  // With no non-null node there is nothing to intersect, and the answer is TRUE, the empty cube.
  if (!any)
    return table.variableManager->bddManager->one();
  return table.globalsCube(common);
}

BDD T::commonVariablesCube(const std::vector<const ASTBase *> &nodes) const { return commonDeadGlobals(*this, nodes); }

BDD T::globalsCube(const VariableSet &dead) const {
  BDD cube = variableManager->bddManager->one();
  // The bound is the shorter of the set and the global list, so neither is indexed past its end.
  const std::size_t globals = std::min(dead.size(), symbolTable->globals.symbols.size());
  for (std::size_t i = 0; i < globals; ++i)
    if (dead.test(i))
      cube &= variableManager->pairOf(symbolTable->globals.symbols[i]).first;
  return cube;
}

BDD T::commonVariablesCube(const NodeSet &nodes) const { return commonDeadGlobals(*this, nodes); }

std::ostream &T::printValuation(std::ostream &os, const BDD &valuation, const std::vector<IST::Symbol *> &variables,
                                const std::vector<const ASTBase *> &pcs) const {
  const Manager &manager = *variableManager->bddManager;
  // Without program counters the loop runs once, for thread 0, with no thread header.
  std::size_t threads = pcs.empty() ? 1 : pcs.size();
  for (std::size_t i = 0; i < threads; ++i) {
    if (!pcs.empty()) {
      os << "\nThread " << i << ": pc=";
      if (pcs[i])
        os << pcs[i]->number;
      else
        os << "<dead>";
      os << endLine;
    }
    // With no variables, only the thread's program counter line is written.
    if (variables.empty())
      continue;
    std::vector<unsigned> columns;
    for (IST::Symbol *variable : variables)
      columns.push_back(variableManager->pairOf(variable, static_cast<unsigned>(i)).first.topVar());
    // Each cube prints as one tab-indented line. An entry of 0 or 1 prints as that digit and any
    // other entry prints as '-', so a cube might print as "x=1, y=-". Returning true from the
    // callback each time.
    manager.forEachCube(valuation, [&](const Cube &cube) {
      os << "\t";
      for (std::size_t v = 0; v < variables.size(); ++v) {
        if (v)
          os << ", ";
        std::uint8_t entry = cube[columns[v]];
        os << variables[v]->getName() << "=" << (entry == 0 ? '0' : entry == 1 ? '1' : '-');
      }
      os << endLine;
      return true;
    });
  }
  return os;
}

} // namespace Bdd
