// Counter-abstraction relations per pair of thread copies. Each statement's
// effect is evaluated over the source copy; its primed locals and every local
// it leaves unchanged land in the target copy's next variables, the globals
// in their next copies. Every pair's relation holds the transitions of that
// pair only. A dead statement steps on as a skip does, a return moves the
// thread to the terminated program counter, and a nondeterministic goto
// guard lets every target be taken, as in the other BDD encodings.

#include "bdd/CounterAbstractionASTBuilder.h"

#include <iostream>
#include <set>
#include <stdexcept>

#include "bdd/EvalVisitor.h"
#include "support/StandardOutput.h"

namespace Bdd {

typedef Internal::InternalSymbolTable IST;

// Only stores its arguments; the manager and relations are made by build().
CounterAbstractionASTBuilder::CounterAbstractionASTBuilder(IST *program, unsigned threads)
    : internalSymbolTable(program), threads(threads) {}

// Every BDD this builder holds is dropped before the manager that produced them is released.
CounterAbstractionASTBuilder::~CounterAbstractionASTBuilder() {
  relations.clear();
  accumulator = violations = BDD();
  nextRenaming.clear();
  manager.reset();
}

// Produces `relations[a][b]` for every ordered pair of threads, including a == b; two threads give
// four relations. sourceThread, targetThread and accumulator are read by the visit methods, so
// they are set before each pass over all statements.
void CounterAbstractionASTBuilder::build() {
  relations.clear();
  accumulator = violations = BDD();
  nextRenaming.clear();
  // The old manager is released before the new one is created.
  manager.reset(); // one kernel per process: the old manager goes first
  manager = std::make_unique<VariableManager>(*internalSymbolTable, threads);
  manager->orderConcatenated(threads);
  std::cout << "Creating transition relations...\n" << flushForTerminal;
  // Violations accumulate across all pairs. An assert is visited once per target thread, but
  // OR-ing the same term again leaves the result unchanged.
  violations = manager->bddManager->zero();
  relations.reserve(threads);
  for (unsigned a = 0; a < threads; ++a) {
    relations.emplace_back();
    for (unsigned b = 0; b < threads; ++b) {
      sourceThread = a;
      targetThread = b;
      accumulator = manager->bddManager->zero();
      for (IST::ASTFunction *function : internalSymbolTable->functions)
        for (IST::ASTBase *statement : function->statements)
          statement->accept(*this);
      relations[a].push_back(accumulator);
    }
  }
}

BDD CounterAbstractionASTBuilder::unchanged(const IST::ASTBase &statement, bool withAtomic) {
  std::set<IST::Symbol *> variables = statement.owner->getVariableSet();
  return manager->unchangedRelationBetween(variables, sourceThread, targetThread, withAtomic);
}

void CounterAbstractionASTBuilder::addTransition(const BDD &relation, const IST::ASTBase &statement,
                                                 const IST::ASTBase *target) {
  // A null target maps to the statement count, one past the last statement, which is the
  // terminated program counter. For example, a return in a five-statement function moves to pc 5.
  unsigned from = static_cast<unsigned>(statement.number);
  unsigned to =
      target ? static_cast<unsigned>(target->number) : static_cast<unsigned>(statement.owner->statements.size());
  accumulator |= relation & manager->pcTransition(from, to, sourceThread, targetThread);
}

BDD CounterAbstractionASTBuilder::evaluate(IST::ExprBase &expr) {
  // Expressions are read over the source thread's copies of the variables.
  EvalVisitor eval(manager.get(), static_cast<int>(sourceThread));
  return eval.evaluate(expr);
}

BDD CounterAbstractionASTBuilder::nextOntoTarget(const BDD &relation) {
  // Within one thread the next copies already belong to the target, so there is nothing to rename.
  if (sourceThread == targetThread)
    return relation;
  std::pair<unsigned, unsigned> key(sourceThread, targetThread);
  auto found = nextRenaming.find(key);
  if (found == nextRenaming.end()) {
    Permutation renaming = Permutation::identity(manager->maxVariableIndex + 1);
    const auto &source = manager->threadVariables[sourceThread].localVariables;
    const auto &target = manager->threadVariables[targetThread].localVariables;
    // Source and target next locals are paired in map order up to the shorter list, and each pair
    // is swapped in both directions so the mapping stays a permutation. For example, indices 7 and
    // 12 exchange. The result is cached per pair.
    for (auto s = source.begin(), t = target.begin(); s != source.end() && t != target.end(); ++s, ++t) {
      renaming.set(s->second.second.topVar(), t->second.second.topVar());
      renaming.set(t->second.second.topVar(), s->second.second.topVar());
    }
    found = nextRenaming.emplace(key, std::move(renaming)).first;
  }
  return relation.permute(found->second);
}

void CounterAbstractionASTBuilder::visit(IST::ASTAssert &statement) {
  // An assert moves on with everything unchanged. Its violation is the source thread being at the
  // statement while the condition is false.
  addTransition(unchanged(statement, true), statement, statement.getNext());
  BDD condition = evaluate(*statement.condition);
  violations |= manager->pcEquals(sourceThread, static_cast<unsigned>(statement.number)) & !condition;
}

void CounterAbstractionASTBuilder::visit(IST::ASTAssign &statement) {
  BDD relation = manager->bddManager->one();
  std::set<IST::Symbol *> unassigned = statement.owner->getVariableSet();
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    IST::Symbol *symbol = assignment.first->getSymbol();
    unassigned.erase(symbol);
    // A nondeterministic value leaves the next copy unconstrained. Erasing the symbol from
    // `unassigned` above keeps the frame from fixing it.
    if (assignment.second->kind == IST::NONDET)
      continue;
    const BDD &next = manager->pairOf(symbol, sourceThread).second;
    // The source thread's next copy must equal the value evaluated over its current copies.
    relation &= next.xnor(evaluate(*assignment.second));
  }
  relation &= evaluate(*statement.constrain);
  // Renaming happens after all evaluation, so the right-hand sides stay over the source thread.
  // The frame added next already relates source to target directly and so is not renamed.
  relation = nextOntoTarget(relation);
  relation &= manager->unchangedRelationBetween(unassigned, sourceThread, targetThread, true);
  addTransition(relation, statement, statement.getNext());
}

void CounterAbstractionASTBuilder::visit(IST::ASTAssume &statement) {
  BDD condition = evaluate(*statement.condition);
  // These warnings come once per pair of threads, because build visits each statement for every
  // pair.
  if (condition.isOne())
    std::cout << "warning: assumption is always true!\n" << flushForTerminal;
  else if (condition.isZero())
    std::cout << "warning: assumption is always false!\n" << flushForTerminal;
  addTransition(condition & unchanged(statement, true), statement, statement.getNext());
}

// A call adds no transition in this encoding.
void CounterAbstractionASTBuilder::visit(IST::ASTCall &) {}

void CounterAbstractionASTBuilder::visit(IST::ASTDead &statement) {
  addTransition(unchanged(statement, true), statement, statement.getNext());
}

void CounterAbstractionASTBuilder::visit(IST::ASTGoto &statement) {
  BDD frame = unchanged(statement, true);
  // A real guard sends its TRUE case to targets[0] and its FALSE case to targets[1], skipping any
  // target that is absent. Otherwise every target is possible.
  if (statement.guard && statement.guard->kind != IST::NONDET) {
    BDD guard = evaluate(*statement.guard);
    if (!statement.targets.empty())
      addTransition(frame & guard, statement, statement.targets[0]);
    if (statement.targets.size() > 1)
      addTransition(frame & !guard, statement, statement.targets[1]);
    return;
  }
  for (IST::ASTBase *target : statement.targets)
    addTransition(frame, statement, target);
}

void CounterAbstractionASTBuilder::visit(IST::ASTReturn &statement) {
  addTransition(unchanged(statement, true), statement, nullptr);
}

void CounterAbstractionASTBuilder::visit(IST::ASTSkip &statement) {
  addTransition(unchanged(statement, true), statement, statement.getNext());
}

void CounterAbstractionASTBuilder::visit(IST::ASTAtomicBegin &statement) {
  // The frame leaves out the atomic flag so that the target thread's flag copy (`.second`) can be
  // set to TRUE here; ATOMIC_END below sets it to FALSE.
  const BDD &flag = manager->threadVariables[targetThread].atomicFlag.second;
  addTransition(unchanged(statement, false) & flag, statement, statement.getNext());
}

void CounterAbstractionASTBuilder::visit(IST::ASTAtomicEnd &statement) {
  const BDD &flag = manager->threadVariables[targetThread].atomicFlag.second;
  addTransition(unchanged(statement, false) & !flag, statement, statement.getNext());
}

// Thread start and end abort build() with an exception in this encoding.
void CounterAbstractionASTBuilder::visit(IST::ASTThreadStart &) {
  throw std::runtime_error("thread_start not supported!");
}

// Thread end aborts build() the same way.
void CounterAbstractionASTBuilder::visit(IST::ASTThreadEnd &) { throw std::runtime_error("thread_end not supported!"); }

} // namespace Bdd
