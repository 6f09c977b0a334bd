// Definitions and uses of one block. The recorded slots and occurrence nodes
// are the places SSA renaming later overwrites with versions; a call defines
// every global before liveness has run and afterwards the globals its callee
// may modify.

#include "ir/DefUsesVisitor.h"

#include <algorithm>
#include <utility>

#include "ir/Block.h"

namespace Internal {

typedef InternalSymbolTable IST;

DefUsesVisitor::DefUsesVisitor(Block *block) : block(block) {}

DefUsesVisitor::~DefUsesVisitor() = default;

// Each read variable reaching this visitor is filed under its symbol's `getSymbol()` in the
// block's uses and appended to `occurrences`, so the assignment visit can assign it to the pair
// whose value it was read in.
void DefUsesVisitor::visit(IST::ExprVar &expr) {
  block->uses[expr.symbol->getSymbol()].insert(&expr);
  occurrences.push_back(&expr);
}

// The block's `def` keeps the slot itself, not the symbol, so renaming can overwrite the
// statement's pointer in place; a later definition of the same symbol in the block replaces the
// earlier slot.
void DefUsesVisitor::define(IST::Symbol **slot, IST::ASTBase &statement) {
  block->def[*slot] = slot;
  (*slot)->definitionSites.push_back(&statement);
}

void DefUsesVisitor::visit(IST::ASTAssert &statement) { statement.condition->accept(*this); }

void DefUsesVisitor::visit(IST::ASTAssume &statement) { statement.condition->accept(*this); }

void DefUsesVisitor::visit(IST::ASTGoto &statement) {
  if (statement.guard)
    statement.guard->accept(*this);
}

void DefUsesVisitor::visit(IST::ASTReturn &statement) {
  for (const IST::ExprPtr &value : statement.values)
    value->accept(*this);
}

// Each pair depends on its own value's occurrences plus every occurrence in the shared constraint.
// For `x, y := a, b` with constraint `c`, x's pair depends on a and c, and y's pair on b and c.
void DefUsesVisitor::visit(IST::ASTAssign &statement) {
  if (statement.constrain)
    statement.constrain->accept(*this);
  std::vector<IST::ExprVar *> constrainOccurrences = std::move(occurrences);
  // A moved-from vector is valid but unspecified, so it is emptied before the next collection
  // starts.
  occurrences.clear();
  for (IST::ASTAssign::Assignment &pair : statement.assignments) {
    IST::Symbol *variable = pair.first->getSymbol();
    block->def[variable] = &pair.first;
    variable->definitionSites.push_back(&statement);
    pair.second->accept(*this);
    std::vector<IST::ExprVar *> dependsOn = std::move(occurrences);
    occurrences.clear();
    dependsOn.insert(dependsOn.end(), constrainOccurrences.begin(), constrainOccurrences.end());
    block->pairUses.emplace_back(&pair, std::move(dependsOn));
  }
}

void DefUsesVisitor::visit(IST::ASTCall &statement) {
  // Targets are taken by reference so the recorded slot is the pointer inside the statement; null
  // targets are skipped.
  for (IST::Symbol *&target : statement.returnTargets)
    if (target)
      define(&target, statement);
  for (const IST::ExprPtr &argument : statement.arguments)
    argument->accept(*this);

  // `definedGlobals` is rebuilt on each visit with one entry per global, in the order of the
  // table's globals.
  const std::vector<IST::Symbol *> &globals = statement.owner->table->globals.symbols;
  statement.definedGlobals.clear();
  // The reserve is required: `define` stores the address of `back()`, and a reallocation on a
  // later `push_back` would leave the slots already stored in the block's `def` dangling.
  statement.definedGlobals.reserve(globals.size());
  const IST::ASTFunction *callee = statement.callee;
  for (IST::Symbol *global : globals) {
    const std::size_t index = static_cast<std::size_t>(global->getVariableIndex());
    // A global counts as changed when there is no callee, when the callee's `lifeVarInit` is
    // unset, or when its `mod` bit is set. An index past `mod`'s size counts as unchanged: with
    // `lifeVarInit` set, global 3 against a 2-bit `mod` gets no definition.
    const bool mayChange = !callee || !callee->lifeVarInit || (index < callee->mod.size() && callee->mod.test(index));
    // A global that is also a return target takes the returned value last;
    // its one definition here is the return target's.
    const bool returnTarget =
        std::any_of(statement.returnTargets.begin(), statement.returnTargets.end(),
                    [global](IST::Symbol *target) { return target && target->getSymbol() == global; });
    if (mayChange && !returnTarget) {
      statement.definedGlobals.push_back(global);
      define(&statement.definedGlobals.back(), statement);
    } else {
      // The null entry keeps position i of `definedGlobals` matching global i.
      statement.definedGlobals.push_back(nullptr);
    }
  }
}

// These statements read and write no variables, so they record nothing.
void DefUsesVisitor::visit(IST::ASTDead &) {}
void DefUsesVisitor::visit(IST::ASTSkip &) {}
void DefUsesVisitor::visit(IST::ASTAtomicBegin &) {}
void DefUsesVisitor::visit(IST::ASTAtomicEnd &) {}
void DefUsesVisitor::visit(IST::ASTThreadStart &) {}
void DefUsesVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal
