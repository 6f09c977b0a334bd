// The monolithic transition relation of the single-BDD and thread-modular
// engines. Each statement's relation is written over thread 0's copies with
// thread 0's program counter moving, then swapped onto the thread being built;
// per thread the step requires every other thread outside atomic sections and
// unchanged. A goto whose guard is a bare nondeterministic choice may go to
// either target.

#include "bdd/SingleBddASTBuilder.h"

#include <iostream>
#include <stdexcept>

#include "bdd/EvalVisitor.h"
#include "support/StandardOutput.h"

namespace Bdd {

typedef Internal::InternalSymbolTable IST;

// Only stores the program and thread count; variableManager stays null until build, so the
// manager-dependent members must not be used before it.
SingleBddASTBuilder::SingleBddASTBuilder(IST *program, unsigned threads) : program(program), threads(threads) {}

SingleBddASTBuilder::~SingleBddASTBuilder() {
  // Every BDD here comes from the manager's kernel, so all of them are released before the manager
  // itself is reset.
  threadRelation = transitionRelation = errorStates = BDD();
  threadSteps.clear();
  variableManager.reset();
}

// Rebuilds everything from scratch on each call. For each thread, every statement of the first
// function is visited and adds its step to threadRelation. The result, gated on the other threads
// being outside atomic sections, becomes that thread's threadSteps entry. It is then framed on the
// other threads and ORed into transitionRelation, the union of all interleaved steps.
void SingleBddASTBuilder::build() {
  // Same release order as the destructor: old BDDs go before the old manager, and the old manager
  // before the new one is made.
  threadRelation = transitionRelation = errorStates = BDD();
  threadSteps.clear();
  variableManager.reset(); // one kernel per process: the old manager goes first
  variableManager = std::make_unique<VariableManager>(*program, threads);
  variableManager->orderConcatenated(threads);
  Manager &bdd = *variableManager->bddManager;
  std::cout << "Creating transition relations...\n" << flushForTerminal;
  // Both start empty because statements only OR their parts into them.
  transitionRelation = bdd.zero();
  errorStates = bdd.zero();
  IST::ASTFunction *function = program->functions.empty() ? nullptr : program->functions.front();
  // A thread that returns or runs off the end gets this value, one past the statement count: five
  // statements give 5. With no function, nothing is visited and every relation stays zero.
  terminatedPc = function ? static_cast<unsigned>(function->statements.size()) : 0;
  for (currentThread = 0; currentThread < static_cast<int>(threads); ++currentThread) {
    std::cout << "Thread " << currentThread << "..." << flushForTerminal;
    // Cleared per thread, since addTransition ORs into it and the swap has already placed it on
    // currentThread's copies.
    threadRelation = bdd.zero();
    if (function)
      for (IST::ASTBase *statement : function->statements)
        statement->accept(*this);
    unsigned thread = static_cast<unsigned>(currentThread);
    // othersNotAtomic reads only current copies, so this entry leaves the other threads' next
    // copies free, as threadSteps expects.
    BDD step = variableManager->othersNotAtomic(thread) & threadRelation;
    threadSteps.push_back(step);
    // Pins each other thread's locals, atomic flag and PC bits, so in the global relation exactly
    // one thread moves per step.
    for (unsigned other = 0; other < threads; ++other)
      if (other != thread)
        step &= variableManager->unchangedThreadRelation(other);
    transitionRelation |= step;
    std::cout << " done.\n" << flushForTerminal;
  }
}

void SingleBddASTBuilder::addTransition(const BDD &relation, const IST::ASTBase &statement, unsigned target) {
  // The PC constraint is built on thread 0's bits like the relation, so both go through the same
  // swap onto currentThread.
  BDD step = relation & variableManager->pcTransition(static_cast<unsigned>(statement.number), target, 0, 0);
  step = variableManager->swapWithFirstThread(static_cast<unsigned>(currentThread), step);
  threadRelation |= step;
}

void SingleBddASTBuilder::addTransition(const BDD &relation, const IST::ASTBase &statement,
                                        const IST::ASTBase &target) {
  addTransition(relation, statement, static_cast<unsigned>(target.number));
}

unsigned SingleBddASTBuilder::nextPc(const IST::ASTBase &statement) const {
  IST::ASTBase *next = statement.getNext();
  // A statement with no successor falls through to the terminated value.
  return next ? static_cast<unsigned>(next->number) : terminatedPc;
}

// The manager keeps each function's frame, so statements share it.
BDD SingleBddASTBuilder::frame(const IST::ASTBase &statement, bool withAtomic) {
  // With withAtomic false, thread 0's atomic flag is left unconstrained so the atomic statements
  // can set its next copy themselves.
  BDD unchanged = variableManager->unchangedRelationOf(statement);
  if (!withAtomic)
    return unchanged;
  const HybridVariableManager::VariablePair &flag = variableManager->threadVariables[0].atomicFlag;
  return unchanged & flag.second.xnor(flag.first);
}

void SingleBddASTBuilder::visit(IST::ASTAssert &statement) {
  // An assertion does not block: the thread moves on whether or not the condition holds.
  addTransition(frame(statement, true), statement, nextPc(statement));
  // Evaluated on currentThread's copies, not thread 0's, because errorStates is never swapped; it
  // is built directly over that thread's current PC.
  EvalVisitor eval(variableManager.get(), currentThread);
  BDD condition = eval.evaluate(*statement.condition);
  errorStates |= variableManager->pcEquals(static_cast<unsigned>(currentThread), statement.number) & !condition;
}

void SingleBddASTBuilder::visit(IST::ASTAssign &statement) {
  // relation collects the next-value constraints; assignedPairs collects a cube of both copies of
  // each assigned variable.
  BDD relation = variableManager->bddManager->one(), assignedPairs = relation;
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    IST::Symbol *symbol = assignment.first->getSymbol();
    const HybridVariableManager::VariablePair &pair = variableManager->pairOf(symbol);
    assignedPairs &= pair.first & pair.second;
    // A nondeterministic right-hand side adds no constraint, but the variable stays in
    // assignedPairs, so the frame does not pin it and its next copy is free.
    if (assignment.second->kind == IST::NONDET)
      continue;
    // The evaluator targets the symbol's next copy; target XNOR result ties that copy to the value
    // of the right-hand side.
    EvalVisitor eval(variableManager.get(), variableManager->pairOf(symbol).second);
    eval.evaluate(*assignment.second);
    relation &= eval.target.xnor(eval.result);
  }
  EvalVisitor constrain(variableManager.get(), 0);
  // The statement's constraint is evaluated on thread 0's copies and must hold in every step taken
  // here.
  relation &= constrain.evaluate(*statement.constrain);
  // The frame is a conjunction of independent pairs: abstracting the
  // assigned pairs leaves the frame of the others.
  relation &= frame(statement, /*withAtomic=*/true).exist(assignedPairs);
  addTransition(relation, statement, nextPc(statement));
}

void SingleBddASTBuilder::visit(IST::ASTAssume &statement) {
  // If the condition is always false, the conjunction below is zero and this statement adds no
  // step; the warnings only report that case.
  EvalVisitor eval(variableManager.get(), 0);
  BDD condition = eval.evaluate(*statement.condition);
  if (condition.isOne())
    std::cout << "warning: assumption is always true!\n" << flushForTerminal;
  else if (condition.isZero())
    std::cout << "warning: assumption is always false!\n" << flushForTerminal;
  addTransition(condition & frame(statement, true), statement, nextPc(statement));
}

// Throws out of build, which leaves any partly built relations behind.
void SingleBddASTBuilder::visit(IST::ASTCall &) { throw std::runtime_error("call not supported!"); }

void SingleBddASTBuilder::visit(IST::ASTDead &statement) {
  addTransition(frame(statement, true), statement, nextPc(statement));
}

void SingleBddASTBuilder::visit(IST::ASTGoto &statement) {
  BDD unchanged = frame(statement, true);
  // For a real guard, targets[0] is taken when it holds and targets[1] when it fails. With one
  // target, a false guard gives no step from this statement.
  if (statement.guard && statement.guard->kind != IST::NONDET) {
    EvalVisitor eval(variableManager.get(), 0);
    BDD condition = eval.evaluate(*statement.guard);
    if (!statement.targets.empty())
      addTransition(unchanged & condition, statement, static_cast<unsigned>(statement.targets[0]->number));
    if (statement.targets.size() > 1)
      addTransition(unchanged & !condition, statement, static_cast<unsigned>(statement.targets[1]->number));
    return;
  }
  // With no guard or a nondeterministic one, each target is its own disjunct with the same frame,
  // so two targets give two possible steps.
  for (IST::ASTBase *target : statement.targets)
    addTransition(unchanged, statement, static_cast<unsigned>(target->number));
}

void SingleBddASTBuilder::visit(IST::ASTReturn &statement) {
  // Jumps to the terminated value regardless of getNext.
  addTransition(frame(statement, true), statement, terminatedPc);
}

void SingleBddASTBuilder::visit(IST::ASTSkip &statement) {
  addTransition(frame(statement, true), statement, nextPc(statement));
}

void SingleBddASTBuilder::visit(IST::ASTAtomicBegin &statement) {
  const BDD &flag = variableManager->threadVariables[0].atomicFlag.second;
  // The next copy of thread 0's flag is set to true; its current value is not constrained.
  addTransition(frame(statement, false) & flag, statement, nextPc(statement));
}

void SingleBddASTBuilder::visit(IST::ASTAtomicEnd &statement) {
  const BDD &flag = variableManager->threadVariables[0].atomicFlag.second;
  // The next copy of the flag is set to false, ending the section.
  addTransition(frame(statement, false) & !flag, statement, nextPc(statement));
}

void SingleBddASTBuilder::visit(IST::ASTThreadStart &) { throw std::runtime_error("thread_start not supported!"); }

void SingleBddASTBuilder::visit(IST::ASTThreadEnd &) { throw std::runtime_error("thread_end not supported!"); }

} // namespace Bdd
