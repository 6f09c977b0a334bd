// Block graphs. Edges follow the statements' own successor fields; the entry
// edge is added last, so in the first statement's predecessor list the entry
// comes after any goto that targets it. Statements must satisfy the internal
// program's shape: every successor and target is a statement of the same
// function (a missing one simply gets no edge).

#include "analysis/BlockBuilderVisitor.h"

#include "ir/AnalysisRelease.h"
#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/SSA.h"
#include "support/Messenger.h"

namespace Internal {

typedef InternalSymbolTable IST;

// How a function deletes the graph and SSA form attached here.
static void releaseGraphAndSsa(IST::ASTFunction &function) {
  delete function.controlFlowGraph;
  function.controlFlowGraph = nullptr;
  delete function.ssa;
  function.ssa = nullptr;
}

BlockBuilderVisitor::BlockBuilderVisitor() = default;

BlockBuilderVisitor::~BlockBuilderVisitor() { delete graph; }

void BlockBuilderVisitor::build(IST &program) {
  for (IST::ASTFunction *function : program.functions)
    buildFunction(*function);
}

Block *BlockBuilderVisitor::newBlock(IST::ASTBase *statement) {
  Block *block = new Block(statement);
  block->num = static_cast<int>(graph->blocks.size());
  graph->blocks.push_back(block);
  return block;
}

void BlockBuilderVisitor::buildFunction(IST::ASTFunction &function) {
  if (function.controlFlowGraph)
    return;
  delete graph;
  graph = new ControlFlowGraph(&function);
  graph->entry = newBlock(nullptr);
  graph->exit = newBlock(nullptr);
  if (function.statements.empty()) {
    graph->entry->addSuccessor(graph->exit);
  } else {
    graph->blocks.reserve(function.statements.size() + 2);
    for (IST::ASTBase *statement : function.statements)
      newBlock(statement);
    for (IST::ASTBase *statement : function.statements)
      statement->accept(*this);
    graph->entry->addSuccessor(function.statements.front()->block);
  }
  function.controlFlowGraph = graph;
  graph = nullptr;
  delete function.ssa;
  function.ssa = new SSA(&function);
  installAnalysisRelease(releaseGraphAndSsa);
}

// A successor or target outside this function's graph gets no edge.
static Block *blockOf(const ControlFlowGraph *graph, IST::ASTBase *statement) {
  if (!statement || !statement->block)
    return nullptr;
  Block *block = statement->block;
  const std::size_t num = static_cast<std::size_t>(block->num);
  if (num >= graph->blocks.size() || graph->blocks[num] != block)
    return nullptr;
  return block;
}

void BlockBuilderVisitor::addFallThrough(IST::ASTBase &statement) {
  if (Block *target = blockOf(graph, statement.getNext()))
    statement.block->addSuccessor(target);
}

void BlockBuilderVisitor::visit(IST::ASTAssert &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTAssign &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTAssume &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTCall &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTDead &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTSkip &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTAtomicBegin &statement) { addFallThrough(statement); }
void BlockBuilderVisitor::visit(IST::ASTAtomicEnd &statement) { addFallThrough(statement); }

void BlockBuilderVisitor::visit(IST::ASTGoto &statement) {
  for (IST::ASTBase *target : statement.targets)
    if (Block *targetBlock = blockOf(graph, target))
      statement.block->addSuccessor(targetBlock);
}

void BlockBuilderVisitor::visit(IST::ASTReturn &statement) { statement.block->addSuccessor(graph->exit); }

void BlockBuilderVisitor::visit(IST::ASTThreadEnd &statement) { statement.block->addSuccessor(graph->exit); }

void BlockBuilderVisitor::visit(IST::ASTThreadStart &statement) {
  addFallThrough(statement);
  if (Block *targetBlock = blockOf(graph, statement.target))
    statement.block->addSuccessor(targetBlock);
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("BlockBuilderVisitor");
