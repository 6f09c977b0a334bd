// Constant propagation over SSA form. Assignments of TRUE or FALSE seed a
// worklist of constant versions; each is substituted into the statements of
// the blocks that use it, which may make further assignments constant. A
// phi function is constant only when every operand is the propagated
// version or a version known to carry the same constant; the value on entry
// (version 0) is never constant. Defining assignments stay; only constant
// phi functions are removed. Changed blocks get their definitions and uses
// recomputed at the end.
#include "transform/ConstantVariablePropagationVisitor.h"

#include <set>

#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Only the two literal kinds count as constants; any compound expression, even one that always
// evaluates the same way, does not.
static bool isConstant(const IST::ExprPtr &expr) {
  return expr->kind == IST::CONST_TRUE || expr->kind == IST::CONST_FALSE;
}

// Null for a symbol that is not an SSA version; callers skip such occurrences.
static IST::SSASymbol *asVersion(IST::Symbol *symbol) { return dynamic_cast<IST::SSASymbol *>(symbol); }

ConstantVariablePropagationVisitor::ConstantVariablePropagationVisitor(ControlFlowGraph *graph) : graph(graph) {}

ConstantVariablePropagationVisitor::~ConstantVariablePropagationVisitor() = default;

// The version is queued and its value filed under its SSA index. A version recorded twice is
// queued twice, and the later value replaces the earlier one.
void ConstantVariablePropagationVisitor::recordConstant(IST::SSASymbol *version, const IST::ExprPtr &constant) {
  worklist.push_back(ConstantRecord{version, constant});
  knownConstants[version->index] = constant;
}

void ConstantVariablePropagationVisitor::propagate() {
  changedBlocks.clear();
  changedBlocks.resize(graph->blocks.size());
  const std::vector<IST::SSASymbol *> &versions = graph->function->table->ssaSymbols;
  // For each SSA index, the blocks that read that version in a statement or a phi operand. The
  // sets are ordered by block number, so blocks are revisited in the same order on every run.
  std::vector<std::set<Block *, BlockNumberLess>> users(versions.size());

  for (Block *block : graph->blocks) {
    for (const auto &use : block->uses)
      for (IST::ExprVar *occurrence : use.second)
        if (IST::SSASymbol *version = asVersion(occurrence->symbol))
          users[static_cast<size_t>(version->index)].insert(block);
    for (const auto &entry : block->phi)
      for (const auto &operand : entry.second->operands)
        if (IST::SSASymbol *version = asVersion(operand.second))
          users[static_cast<size_t>(version->index)].insert(block);
    // Seeds the worklist with each assignment that already sets an SSA version to TRUE or FALSE.
    if (block->statement && block->statement->kind == IST::ASSIGN)
      for (const auto &assignment : block->statement->asAssign()->assignments)
        if (isConstant(assignment.second))
          if (IST::SSASymbol *version = asVersion(assignment.first))
            recordConstant(version, assignment.second);
  }

  while (!worklist.empty()) {
    current = worklist.back();
    worklist.pop_back();
    // Each popped record is substituted into the statement of every block that reads it; then the
    // phi functions of those blocks are checked.
    for (Block *block : users[static_cast<size_t>(current.version->index)]) {
      if (block->statement)
        block->statement->accept(*this);
      for (auto entry = block->phi.begin(); entry != block->phi.end();) {
        Block::PhiFunction *phi = entry->second;
        // Only phi functions for the same underlying variable as the popped version can become
        // constant through it.
        if (phi->variable->getSymbol() != current.version->getSymbol()) {
          ++entry;
          continue;
        }
        bool constant = true;
        // For x3 = phi(x1, x2) with x1 popped as TRUE, x3 is constant only if x2 is also known as
        // TRUE. An entry operand, version 0, is never recorded, so it always blocks.
        for (const auto &operand : phi->operands) {
          if (operand.second == current.version)
            continue;
          IST::SSASymbol *version = asVersion(operand.second);
          auto known = version ? knownConstants.find(version->index) : knownConstants.end();
          if (known == knownConstants.end() || known->second->kind != current.constant->kind) {
            constant = false;
            break;
          }
        }
        IST::SSASymbol *defined = constant ? asVersion(phi->result) : nullptr;
        if (!defined) {
          ++entry;
          continue;
        }
        // The phi's result is queued with the same constant, so its own users are rewritten later.
        // Erasing returns the next entry, which keeps the loop valid.
        recordConstant(defined, current.constant);
        entry = block->phi.erase(entry);
        delete phi;
      }
    }
  }
  // Clears the record so the visitor holds no expression after the run.
  current = ConstantRecord();

  knownConstants.clear();
  for (Block *block : graph->blocks)
    if (changedBlocks.test(static_cast<size_t>(block->num)))
      block->computeDefUses();
}

// A null result from substitute means the expression did not mention the version, and it is left
// as it was.
bool ConstantVariablePropagationVisitor::rewrite(IST::ExprPtr &expr) {
  IST::ExprPtr rewritten = IST::substitute(expr, current.version, current.constant);
  if (!rewritten)
    return false;
  expr = rewritten;
  return true;
}

void ConstantVariablePropagationVisitor::markChanged(const IST::ASTBase &statement) {
  if (statement.block)
    changedBlocks.set(static_cast<size_t>(statement.block->num));
}

void ConstantVariablePropagationVisitor::visit(IST::ASTAssert &statement) {
  if (rewrite(statement.condition))
    markChanged(statement);
}

void ConstantVariablePropagationVisitor::visit(IST::ASTAssume &statement) {
  if (rewrite(statement.condition))
    markChanged(statement);
}

// An unguarded goto has no expression to rewrite.
void ConstantVariablePropagationVisitor::visit(IST::ASTGoto &statement) {
  if (statement.guard && rewrite(statement.guard))
    markChanged(statement);
}

void ConstantVariablePropagationVisitor::visit(IST::ASTCall &statement) {
  bool changed = false;
  // The `|=` keeps rewriting the remaining arguments after the first change.
  for (IST::ExprPtr &argument : statement.arguments)
    changed |= rewrite(argument);
  if (changed)
    markChanged(statement);
}

void ConstantVariablePropagationVisitor::visit(IST::ASTReturn &statement) {
  bool changed = false;
  for (IST::ExprPtr &value : statement.values)
    changed |= rewrite(value);
  if (changed)
    markChanged(statement);
}

void ConstantVariablePropagationVisitor::visit(IST::ASTAssign &statement) {
  bool changed = false;
  for (auto &assignment : statement.assignments) {
    if (!rewrite(assignment.second))
      continue;
    changed = true;
    // A value that becomes constant through substitution is queued in turn: with x1 TRUE, `x2 :=
    // x1` makes x2 TRUE.
    if (isConstant(assignment.second))
      if (IST::SSASymbol *version = asVersion(assignment.first))
        recordConstant(version, assignment.second);
  }
  if (changed)
    markChanged(statement);
}

// These statements hold no expression that could mention a version.
void ConstantVariablePropagationVisitor::visit(IST::ASTDead &) {}
void ConstantVariablePropagationVisitor::visit(IST::ASTSkip &) {}
void ConstantVariablePropagationVisitor::visit(IST::ASTAtomicBegin &) {}
void ConstantVariablePropagationVisitor::visit(IST::ASTAtomicEnd &) {}
void ConstantVariablePropagationVisitor::visit(IST::ASTThreadStart &) {}
void ConstantVariablePropagationVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("ConstantVariablePropagationVisitor");
