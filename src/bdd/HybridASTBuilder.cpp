// Hybrid transition relations: data symbolic, program counters explicit. Each
// statement becomes a node whose relations describe one step of thread 0; the
// engines move them to other threads by swapping thread copies. Successors are
// linked per function after all its nodes exist, so forward gotos resolve.
// A goto whose guard is nondeterministic (a bare choice, or a condition that
// is both true and false in every state) keeps no condition: every target is
// possible.

#include "bdd/HybridASTBuilder.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "bdd/EvalVisitor.h"
#include "sat/CheckNondetVisitor.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "support/StandardOutput.h"

namespace Bdd {

typedef Internal::InternalSymbolTable IST;
typedef BddSymbolTable T;

HybridASTBuilder::HybridASTBuilder(IST *program) : ASTBuilder(program) {}

HybridASTBuilder::~HybridASTBuilder() = default;

// Guarantees at least thread 0, since every node's relations are built over thread 0's copies.
static unsigned parallelThreads() {
  unsigned parallel = ModelCheckingOptions::instance().parallel;
  return parallel == 0 ? 1 : parallel;
}

void HybridASTBuilder::build() { buildWith(parallelThreads(), /*withCounters=*/false); }

// The function map and current function are cleared before the old table is released, so nothing
// points into it afterwards. Ordering must come before buildTransitionRelations because pairOf
// uses at() on maps that only orderConcatenated fills.
void HybridASTBuilder::buildWith(unsigned threads, bool withCounters) {
  functionMap.clear();
  currentFunction = nullptr;
  table.reset(); // one kernel per process: the old table goes first
  auto *variables = new HybridVariableManager(*program, threads, /*symbolicPc=*/false, withCounters);
  table = std::make_unique<BddSymbolTable>(program, variables);
  variables->orderConcatenated(threads);
  buildTransitionRelations();
}

void HybridASTBuilder::buildTransitionRelations() {
  std::cout << "Creating hybrid transition relations..." << flushForTerminal;
  // currentInternal and currentFunction must be set before the statements are visited, since every
  // visit builds its node against currentFunction. The node joins the table only after
  // linkFunction has run over the complete function.
  for (IST::ASTFunction *function : program->functions) {
    currentInternal = function;
    auto node = std::make_unique<T::ASTFunction>(table.get(), function);
    currentFunction = node.get();
    for (IST::ASTBase *statement : function->statements)
      statement->accept(*this);
    linkFunction(*node);
    table->functions.push_back(std::move(node));
  }
  std::cout << " done.\n" << flushForTerminal;
}

// A null statement yields null. So does a statement with no node, such as a call, which never gets
// one. A successor that points at such a statement is therefore left null.
static T::ASTBase *lookup(T::ASTFunction &function, IST::ASTBase *statement) {
  if (!statement)
    return nullptr;
  auto found = function.statementMap.find(statement);
  return found == function.statementMap.end() ? nullptr : found->second;
}

// A goto gets one target per internal target, in the same order, and any of them may be null. A
// thread start gets both its start target and its successor. A return is left with no successor.
// Every other kind takes its internal successor.
void HybridASTBuilder::linkFunction(T::ASTFunction &function) {
  for (const auto &node : function.statements) {
    switch (node->kind) {
    case T::GOTO:
      for (IST::ASTBase *target : node->origin->asGoto()->targets)
        node->asGoto()->targets.push_back(lookup(function, target));
      break;
    case T::THREAD_START:
      node->asThreadStart()->target = lookup(function, node->origin->asThreadStart()->target);
      node->setNext(lookup(function, node->origin->getNext()));
      break;
    case T::RETURN:
      break;
    default:
      node->setNext(lookup(function, node->origin->getNext()));
      break;
    }
  }
}

void HybridASTBuilder::addStatement(T::ASTBase *node) {
  initStatement(node);
  appendNode(node);
}

// An index beyond the set's size counts as not live rather than failing.
static bool isLive(const IST::VariableSet &set, std::size_t index) { return index < set.size() && set.test(index); }

// Liveness sets span the globals plus the function's locals, so 2 globals and 3 locals give size
// 5. With elimination enabled and liveness computed, globals not live on entry are marked in
// deadGlobals, and the current copies of dead locals are gathered into the in and out cubes.
// Otherwise every bit is set and both cubes stay true, which abstracts nothing.
void HybridASTBuilder::initStatement(T::ASTBase *node) {
  IST::ASTFunction &function = *node->origin->owner;
  std::size_t globals = program->globals.symbols.size();
  std::size_t size = globals + function.symbols.size();
  HybridVariableManager &variables = manager();
  node->deadGlobals = IST::VariableSet(size);
  if (function.lifeVarInit && ModelCheckingOptions::instance().deadVariableElimination) {
    node->liveIn = node->origin->liveIn;
    node->liveOut = node->origin->liveOut;
    for (std::size_t g = 0; g < globals; ++g)
      if (!isLive(node->liveIn, g))
        node->deadGlobals.set(g);
    node->deadInCube = node->deadOutCube = variables.bddManager->one();
    for (IST::Symbol *symbol : function.symbols) {
      std::size_t index = static_cast<std::size_t>(symbol->getVariableIndex());
      if (!isLive(node->liveIn, index))
        node->deadInCube &= variables.pairOf(symbol).first;
      if (!isLive(node->liveOut, index))
        node->deadOutCube &= variables.pairOf(symbol).first;
    }
  } else {
    node->liveIn = IST::VariableSet(size);
    node->liveIn.set();
    node->liveOut = node->liveIn;
    node->deadInCube = node->deadOutCube = variables.bddManager->one();
  }
}

// Sorted by variable index, so the order never depends on addresses.
std::vector<BDD> HybridASTBuilder::splitVariablesOf(const IST::ASTBase &statement) {
  // stable_sort keeps the set's order among equal numbers. The statistics grow on every call, so
  // calling this twice for one statement counts it twice.
  std::vector<IST::Symbol *> symbols(statement.splitVariables.begin(), statement.splitVariables.end());
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](IST::Symbol *a, IST::Symbol *b) { return a->getUniqueNumber() < b->getUniqueNumber(); });
  std::vector<BDD> result;
  for (IST::Symbol *symbol : symbols)
    result.push_back(manager().pairOf(symbol).first);
  ProblemStatistics &statistics = *ProblemStatistics::instance;
  statistics.splitVariables += static_cast<uint32_t>(result.size());
  if (result.empty())
    ++statistics.staticNonConstraintStatements;
  else
    ++statistics.staticConstraintStatements;
  return result;
}

void HybridASTBuilder::visit(IST::ASTAssert &statement) {
  auto node = std::make_unique<T::ASTAssert>(currentFunction, &statement);
  EvalVisitor eval(&manager(), 0);
  node->condition = eval.evaluate(*statement.condition);
  addStatement(node.release());
}

void HybridASTBuilder::visit(IST::ASTAssign &statement) {
  auto node = std::make_unique<T::ASTAssign>(currentFunction, &statement);
  HybridVariableManager &variables = manager();
  // All three start at true. relation gathers the assignment equations and the constraint,
  // assigned gathers the assigned current copies, and assignedPairs gathers both copies of each
  // assigned variable for the later abstraction.
  BDD relation = variables.bddManager->one(), assigned = relation, assignedPairs = relation;
  node->globalsIdentity = node->localsIdentity = relation;
  std::vector<IST::Symbol *> globals;
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    IST::Symbol *symbol = assignment.first->getSymbol();
    const HybridVariableManager::VariablePair &pair = variables.pairOf(symbol);
    assignedPairs &= pair.first & pair.second;
    node->assignedVariables.push_back(pair.first);
    // A nondeterministic right-hand side adds no equation, so the next copy stays free. Otherwise
    // the next copy must equal the value: for x := y + 1 the conjunct is x' xnor (y + 1), with
    // locals read from thread 0.
    if (assignment.second->kind != IST::NONDET) {
      EvalVisitor eval(&variables, pair.second);
      eval.evaluate(*assignment.second);
      relation &= eval.target.xnor(eval.result);
    }
    assigned &= pair.first;
    // Globals are deduplicated for assignedGlobals. A repeated pair conjoined into an identity
    // relation again leaves it unchanged.
    if (symbol->getKind() == IST::GLOBAL) {
      if (std::find(globals.begin(), globals.end(), symbol) == globals.end())
        globals.push_back(symbol);
      node->globalsIdentity &= pair.first.xnor(pair.second);
    } else {
      node->localsIdentity &= pair.first.xnor(pair.second);
    }
  }
  std::stable_sort(globals.begin(), globals.end(),
                   [](IST::Symbol *a, IST::Symbol *b) { return a->getUniqueNumber() < b->getUniqueNumber(); });
  for (IST::Symbol *global : globals)
    node->assignedGlobals.push_back(variables.pairOf(global).first);
  // The constraint is evaluated over thread 0's copies, after all assignments. Primed variables in
  // it read next copies, so it can relate old and new values.
  EvalVisitor constrain(&variables, 0);
  relation &= constrain.evaluate(*statement.constrain);
  node->relation = relation;
  node->assignedCube = assigned;
  // The function's frame without the assigned pairs: the frame is a
  // conjunction of independent pairs, so abstracting a pair drops it.
  node->transition = relation & variables.unchangedRelationOf(statement).exist(assignedPairs);
  node->splitVariables = splitVariablesOf(statement);
  addStatement(node.release());
}

// Only a constant condition warns; the node is built the same way either way.
static void warnConstantAssumption(const BDD &condition) {
  if (condition.isOne())
    std::cout << "warning: assumption is always true!\n" << flushForTerminal;
  else if (condition.isZero())
    std::cout << "warning: assumption is always false!\n" << flushForTerminal;
}

void HybridASTBuilder::visit(IST::ASTAssume &statement) {
  auto node = std::make_unique<T::ASTAssume>(currentFunction, &statement);
  EvalVisitor eval(&manager(), 0);
  node->condition = eval.evaluate(*statement.condition);
  warnConstantAssumption(node->condition);
  // Apart from the condition, the step keeps every variable of the owning function's frame
  // unchanged.
  node->transition = node->condition & manager().unchangedRelationOf(statement);
  node->splitVariables = splitVariablesOf(statement);
  addStatement(node.release());
}

// A call in any function other than the first is accepted but adds no node, so lookup returns null
// for it.
void HybridASTBuilder::visit(IST::ASTCall &statement) {
  if (!program->functions.empty() && statement.owner == program->functions.front())
    throw std::runtime_error("call not supported!");
}

// A dead statement becomes a skip node, so it keeps a successor and an entry in the statement map.
void HybridASTBuilder::visit(IST::ASTDead &statement) { addStatement(new T::ASTSkip(currentFunction, &statement)); }

static bool isNondetGuard(const IST::ExprPtr &guard) {
  if (guard->kind == IST::NONDET)
    return true;
  Sat::CheckNondetVisitor check;
  return check.isNondet(guard);
}

void HybridASTBuilder::visit(IST::ASTGoto &statement) {
  auto node = std::make_unique<T::ASTGoto>(currentFunction, &statement);
  // With no guard, or a nondeterministic one, the condition fields keep their defaults.
  // splitVariablesOf is then not called, so the statistics are untouched.
  if (statement.guard && !isNondetGuard(statement.guard)) {
    EvalVisitor eval(&manager(), 0);
    node->condition = eval.evaluate(*statement.guard);
    // Each polarity is conjoined with the same frame, which is computed once for both.
    node->negatedCondition = !node->condition;
    BDD frame = manager().unchangedRelationOf(statement);
    node->conditionTransition = node->condition & frame;
    node->negatedTransition = node->negatedCondition & frame;
    node->splitVariables = splitVariablesOf(statement);
  }
  addStatement(node.release());
}

void HybridASTBuilder::visit(IST::ASTReturn &statement) { addStatement(new T::ASTReturn(currentFunction, &statement)); }

void HybridASTBuilder::visit(IST::ASTSkip &statement) { addStatement(new T::ASTSkip(currentFunction, &statement)); }

void HybridASTBuilder::visit(IST::ASTAtomicBegin &statement) {
  addStatement(new T::ASTAtomicBegin(currentFunction, &statement));
}

void HybridASTBuilder::visit(IST::ASTAtomicEnd &statement) {
  addStatement(new T::ASTAtomicEnd(currentFunction, &statement));
}

// Without the unbounded-threads option, the build stops with runtime_error at the first thread
// statement.
void HybridASTBuilder::visit(IST::ASTThreadStart &statement) {
  if (!ModelCheckingOptions::instance().unboundedThreads)
    throw std::runtime_error("start_thread not supported!");
  addStatement(new T::ASTThreadStart(currentFunction, &statement));
}

void HybridASTBuilder::visit(IST::ASTThreadEnd &statement) {
  if (!ModelCheckingOptions::instance().unboundedThreads)
    throw std::runtime_error("end_thread not supported!");
  addStatement(new T::ASTThreadEnd(currentFunction, &statement));
}

SymbolicCounterASTBuilder::SymbolicCounterASTBuilder(IST *program) : HybridASTBuilder(program) {}

SymbolicCounterASTBuilder::~SymbolicCounterASTBuilder() = default;

// This differs from HybridASTBuilder::build only in that the manager also creates per-thread
// counter bits.
void SymbolicCounterASTBuilder::build() { buildWith(parallelThreads(), /*withCounters=*/true); }

namespace Concurrent {

SplitHybridASTBuilder::SplitHybridASTBuilder(IST *program) : HybridASTBuilder(program) {}

SplitHybridASTBuilder::~SplitHybridASTBuilder() = default;

// Always one thread copy, whatever --parallel says.
void SplitHybridASTBuilder::build() { buildWith(1, /*withCounters=*/false); }

} // namespace Concurrent

} // namespace Bdd
