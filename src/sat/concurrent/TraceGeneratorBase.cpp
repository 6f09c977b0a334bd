// The walk of a trace replay over the parse tree: every statement kind calls
// its pair of formatter hooks around one `advance` and names the statement to
// visit next. Branches are read off the SAT statement the executing thread
// went to; calls enter the callee through its function node, so every frame
// the formatter opens is closed by one return.
#include "sat/concurrent/TraceGeneratorBase.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "sat/Formula.h"
#include "sat/concurrent/TraceFormatter.h"

namespace Sat {

TraceGeneratorException::~TraceGeneratorException() = default;

// Counts each statement of the list and, recursively, those in if branches and while bodies.
// Example: an assignment, then an if with two then-statements and one else-statement, counts 1 + 1
// + 2 + 1 = 5.
static size_t countStatements(const StatementList &list) {
  size_t count = 0;
  for (const auto &statement : list) {
    ++count;
    if (auto *branch = dynamic_cast<const NodeIf *>(statement.get()))
      count += countStatements(branch->thenStatements) + countStatements(branch->elseStatements);
    else if (auto *loop = dynamic_cast<const NodeWhile *>(statement.get()))
      count += countStatements(loop->body);
  }
  return count;
}

TraceGeneratorBase::TraceGeneratorBase(SatSymbolTable &program, const SatSolver &solver, TraceFormatter &formatter)
    : program(program), solver(solver), formatter(formatter) {
  // Registered first, so the formatter's hooks can query this generator for values and the program
  // during the replay.
  formatter.generator = this;
  size_t statements = 0;
  if (program.program)
    for (const auto &entry : program.program->functionMap)
      if (entry.first)
        statements += countStatements(entry.first->statements);
  // The budget grows with the statement count over all mapped functions; 10 statements give 2 * 10
  // + 8 = 28.
  stallBudget = 2 * statements + 8;
}

TraceGeneratorBase::~TraceGeneratorBase() = default;

NodeStatement *TraceGeneratorBase::parseStatement(const SatSymbolTable::ASTBase *statement) {
  if (!statement)
    return nullptr;
  // Goes from the SAT statement to its internal statement, then to the parse statement; null when
  // either link is missing.
  const Internal::InternalSymbolTable::ASTBase *origin = statement->getStmt();
  return origin ? const_cast<NodeStatement *>(origin->getStmt()) : nullptr;
}

// Returns 0 for false, 1 for unknown or no formula, and 2 for true; the constants are answered
// without the solver.
int TraceGeneratorBase::evaluate(Formula_nodet *formula) const {
  if (!formula)
    return 1;
  if (formula->isTrue())
    return 2;
  if (formula->isFalse())
    return 0;
  Formula_nodet::ValueMemo memo;
  return formula->evaluate(solver, memo);
}

void TraceGeneratorBase::startThreadAt(NodeStatement *started, NodeStatement *following) {
  startThread(started);
  setNextStatement(following);
}

void TraceGeneratorBase::visit(NodeAbort &) { throw TraceGeneratorException("PrintTrace::visit(NodeAbort &node)"); }

void TraceGeneratorBase::visit(NodeAssert &node) {
  formatter.beforeAssert(node);
  // Advances only when the cursor stands at this assertion, so an assertion with no state of its
  // own consumes none.
  if (&node == currentParseStatement())
    advance();
  // At the end this is the violated assertion: no after hook runs and the next statement stays as
  // it is.
  if (atEnd())
    return;
  formatter.afterAssert(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeAssign &node) {
  formatter.beforeAssign(node);
  advance();
  formatter.afterAssign(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeAssume &node) {
  formatter.beforeAssume(node);
  if (&node == currentParseStatement())
    advance();
  formatter.afterAssume(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeCall &node) {
  // Read before advance moves the cursor, since its origin decides whether the call starts a
  // thread.
  const SatSymbolTable::ASTBase *current = currentStatement();
  const Internal::InternalSymbolTable::ASTBase *origin = current ? current->getStmt() : nullptr;
  formatter.beforeCall(node);
  advance();
  formatter.afterCall(node);
  NodeFunction *callee = node.callee;
  // A thread start opens no frame and pushes no continuation; this thread goes on after the call.
  if (origin && origin->kind == Internal::InternalSymbolTable::THREAD_START) {
    startThreadAt(callee ? firstOr(callee->statements, nullptr) : nullptr, node.next);
    return;
  }
  if (!callee) {
    setNextStatement(node.next);
    return;
  }
  // The callee's frame is opened through its function node; a callee without
  // statements leaves no statement, so the continuation is taken at once.
  pushReturn(node.next);
  callee->accept(*this);
}

void TraceGeneratorBase::visit(NodeDead &node) {
  formatter.beforeDead(node);
  advance();
  formatter.afterDead(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeFunction &node) {
  setNextStatement(firstOr(node.statements, nullptr));
  formatter.enterFunction(node);
}

// Index of `target` among the goto's targets, or 0.
static size_t targetIndex(const SatSymbolTable::ASTBase *branch, const SatSymbolTable::ASTBase *target) {
  // Example: goto targets A, B, C with the step reaching B give 1. A branch that is no goto, or a
  // target not found, gives 0, the first target.
  const SatSymbolTable::ASTGoto *jump = branch ? const_cast<SatSymbolTable::ASTBase *>(branch)->asGoto() : nullptr;
  if (!jump)
    return 0;
  for (size_t i = 0; i < jump->targets.size(); ++i)
    if (jump->targets[i] == target)
      return i;
  return 0;
}

// Whether the executing thread went from the goto to its first target.
static bool tookFirstTarget(const SatSymbolTable::ASTBase *branch, const SatSymbolTable::ASTBase *target) {
  // False when the branch is no goto, has no targets, or the step reached no statement; callers
  // then take the else path.
  const SatSymbolTable::ASTGoto *jump = branch ? const_cast<SatSymbolTable::ASTBase *>(branch)->asGoto() : nullptr;
  return jump && !jump->targets.empty() && target && jump->targets.front() == target;
}

void TraceGeneratorBase::visit(NodeGoto &node) {
  formatter.beforeGoto(node, 1);
  // A goto with at most one target advances only when the cursor stands at it; with no target the
  // walk has no next statement.
  if (node.targets.size() <= 1) {
    if (&node == currentParseStatement())
      advance();
    setNextStatement(node.targets.empty() ? nullptr : node.targets.front().statement);
  } else if (&node == currentParseStatement()) {
    // The branch is read before advance, whose answer is where the step went. An index beyond the
    // parse targets falls back to the first.
    const SatSymbolTable::ASTBase *branch = currentStatement();
    const size_t index = targetIndex(branch, advance());
    setNextStatement(node.targets[index < node.targets.size() ? index : 0].statement);
  } else {
    // When the cursor is elsewhere, the first target is taken and advance is still called.
    setNextStatement(node.targets.front().statement);
    advance();
  }
  // Both hooks get 1, whichever target was taken.
  formatter.afterGoto(node, 1);
}

void TraceGeneratorBase::visit(NodeIf &node) {
  formatter.beforeIf(node);
  const SatSymbolTable::ASTBase *branch = currentStatement();
  // Reaching the SAT statement's first target means the condition held; an empty branch continues
  // after the if.
  if (tookFirstTarget(branch, advance())) {
    formatter.afterIf(node, 1);
    setNextStatement(firstOr(node.thenStatements, node.next));
  } else {
    formatter.afterIf(node, 2);
    setNextStatement(firstOr(node.elseStatements, node.next));
  }
}

void TraceGeneratorBase::visit(NodePrint &node) {
  formatter.beforePrint(node);
  if (&node == currentParseStatement())
    advance();
  formatter.afterPrint(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeReturn &node) {
  formatter.beforeReturn(node);
  advance();
  formatter.afterReturn(node);
  // A null next lets the run loop resume at the innermost continuation. States after the return
  // that map to no parse statement are passed here.
  setNextStatement(nullptr);
  skipUnmapped();
}

void TraceGeneratorBase::visit(NodeSkip &node) {
  formatter.beforeSkip(node);
  if (&node == currentParseStatement())
    advance();
  formatter.afterSkip(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeWhile &node) {
  formatter.beforeWhile(node);
  const SatSymbolTable::ASTBase *branch = currentStatement();
  // Reaching the first target enters the body, and an empty body leaves the loop; otherwise the
  // walk continues after the loop.
  if (tookFirstTarget(branch, advance())) {
    formatter.afterWhile(node, 1);
    setNextStatement(firstOr(node.body, node.next));
  } else {
    formatter.afterWhile(node, 2);
    setNextStatement(node.next);
  }
}

void TraceGeneratorBase::visit(NodeStartThread &node) {
  formatter.beforeStartThread(node);
  advance();
  formatter.afterStartThread(node);
  NodeStatement *started = nullptr;
  // A started thread begins at the called function's first statement, else at the goto's first
  // target, else nowhere.
  if (node.callNode && node.callNode->callee)
    started = firstOr(node.callNode->callee->statements, nullptr);
  else if (node.gotoNode && !node.gotoNode->targets.empty())
    started = node.gotoNode->targets.front().statement;
  startThreadAt(started, node.next);
}

void TraceGeneratorBase::visit(NodeEndThread &) { endThread(); }

void TraceGeneratorBase::visit(NodeAtomicBegin &node) {
  formatter.beforeAtomicBegin(node);
  advance();
  formatter.afterAtomicBegin(node);
  setNextStatement(node.next);
}

void TraceGeneratorBase::visit(NodeAtomicEnd &node) {
  formatter.beforeAtomicEnd(node);
  advance();
  formatter.afterAtomicEnd(node);
  setNextStatement(node.next);
}

} // namespace Sat
