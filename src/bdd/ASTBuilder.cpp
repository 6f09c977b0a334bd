// Sequential transfer functions: per function the cubes of its variables and
// its enforce clause over one thread copy, per statement the relation of its
// pre-state to its post-state; the build reports statements whose relation is
// empty. No successors or goto targets are linked.

#include "bdd/ASTBuilder.h"

#include <iostream>
#include <memory>

#include "bdd/EvalVisitor.h"
#include "support/Messenger.h"
#include "support/StandardOutput.h"

namespace Bdd {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("BddASTBuilder");

typedef Internal::InternalSymbolTable IST;
typedef BddSymbolTable T;

ASTBuilder::ASTBuilder(IST *program) : program(program) {}

ASTBuilder::~ASTBuilder() = default;

// The number is the statement's position in the current function's list before the append, so the
// first statement appended gets 0 and the third gets 2; statementMap lets later code reach the BDD
// node from the IST statement it came from.
void ASTBuilder::appendNode(T::ASTBase *node) {
  node->number = static_cast<int>(currentFunction->statements.size());
  currentFunction->statements.emplace_back(node);
  currentFunction->statementMap[node->origin] = node;
}

// Runs in two passes: the first creates the node of every function so that a call can find its
// callee in functionMap whatever the function order; the second visits the statements of each
// function.
void ASTBuilder::build() {
  std::cout << "creating transfer functions...\n" << flushForTerminal;
  functionMap.clear();
  table.reset();
  auto *variables = new HybridVariableManager(*program, 1, /*symbolicPc=*/false, /*withCounters=*/false);
  table = std::make_unique<BddSymbolTable>(program, variables);
  variables->orderConcatenated(1);
  Manager &bdd = *variables->bddManager;
  for (IST::ASTFunction *function : program->functions) {
    auto node = std::make_unique<T::ASTFunction>(table.get(), function);
    // Every cube starts as one, the empty conjunction, and each symbol adds its variable; for
    // symbols a (formal) and b (local), variablesCube is a∧b, formalsNextCube is a', and
    // functionLocalsCube is b.
    node->functionLocalsCube = node->functionLocalsNextCube = bdd.one();
    node->variablesCube = node->variablesNextCube = node->formalsNextCube = bdd.one();
    for (IST::Symbol *symbol : function->symbols) {
      const HybridVariableManager::VariablePair &pair = variables->pairOf(symbol);
      node->variablesCube &= pair.first;
      node->variablesNextCube &= pair.second;
      if (symbol->getKind() == IST::FORMAL) {
        node->formalsNextCube &= pair.second;
      } else {
        node->functionLocalsCube &= pair.first;
        node->functionLocalsNextCube &= pair.second;
      }
    }
    // Both stay one, so they do not restrict anything here.
    node->returnCube = node->entryRelation = bdd.one();
    EvalVisitor eval(variables, 0);
    // The enforce clause is evaluated over current-state variables; a function without one gets
    // one, which allows every state. enforceNext is the same clause renamed to next-state
    // variables.
    node->enforce = function->enforce ? eval.evaluate(*function->enforce) : bdd.one();
    node->enforceNext = node->enforce.permute(variables->currentToNext);
    functionMap[function] = node.get();
    table->functions.push_back(std::move(node));
  }
  for (IST::ASTFunction *function : program->functions) {
    currentInternal = function;
    currentFunction = functionMap[function];
    for (IST::ASTBase *statement : function->statements)
      statement->accept(*this);
  }
  std::cout << "transfer functions created.\n" << flushForTerminal;
}

void ASTBuilder::visit(IST::ASTAssert &statement) {
  auto node = std::make_unique<T::ASTAssert>(currentFunction, &statement);
  // The condition is evaluated over current-state variables only.
  EvalVisitor eval(&manager(), 0);
  node->condition = eval.evaluate(*statement.condition);
  appendNode(node.release());
}

void ASTBuilder::visit(IST::ASTAssign &statement) {
  auto *node = new T::ASTAssign(currentFunction, &statement);
  // The node is appended before its relation is built, so even an assignment with an empty
  // relation keeps its number.
  appendNode(node);
  HybridVariableManager &variables = manager();
  BDD relation = variables.bddManager->one(), assigned = relation;
  bool readsCurrent = false;
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    const HybridVariableManager::VariablePair &pair = variables.pairOf(assignment.first);
    EvalVisitor eval(&variables, pair.second);
    eval.evaluate(*assignment.second);
    // Each assignment adds target' ↔ value, where target' is the next-state copy of the assigned
    // variable.
    relation &= eval.target.xnor(eval.result);
    assigned &= pair.first;
    readsCurrent = readsCurrent || eval.readsCurrent;
  }
  node->assignedCube = assigned;
  EvalVisitor constrain(&variables, 0);
  relation &= constrain.evaluate(*statement.constrain);
  // If any value or the constrain expression reads current-state variables, the relation must keep
  // both copies and is restricted by enforceNext. Otherwise it mentions only next-state variables,
  // so it is renamed to current ones and restricted by enforce.
  if (readsCurrent || constrain.readsCurrent) {
    relation &= currentFunction->enforceNext;
    readsCurrent = true;
  } else {
    relation = relation.permute(variables.nextToCurrent) & currentFunction->enforce;
  }
  if (relation.isZero())
    std::cout << "warning: assignment has no successor states!\n" << flushForTerminal;
  node->readsCurrent = readsCurrent;
}

void ASTBuilder::visit(IST::ASTAssume &statement) {
  auto *node = new T::ASTAssume(currentFunction, &statement);
  appendNode(node);
  EvalVisitor eval(&manager(), 0);
  node->condition = eval.evaluate(*statement.condition);
  // The node is kept even when the condition is constant; only a warning is printed.
  if (node->condition.isOne())
    std::cout << "warning: assumption is always true!\n" << flushForTerminal;
  else if (node->condition.isZero())
    std::cout << "warning: assumption is always false!\n" << flushForTerminal;
}

void ASTBuilder::visit(IST::ASTCall &statement) {
  auto *node = new T::ASTCall(currentFunction, &statement);
  appendNode(node);
  HybridVariableManager &variables = manager();
  T::ASTFunction *callee = functionMap[statement.callee];
  node->callee = callee;
  BDD parameters = variables.bddManager->one(), support = parameters;
  std::size_t formal = 0;
  // Formals are matched to arguments by their position among the callee's formal symbols. For
  // callee symbols (x formal, t local, y formal) and a single argument e1, the relation is x' ↔ e1
  // and y stays unconstrained; surplus arguments are never read.
  for (IST::Symbol *symbol : statement.callee->symbols) {
    if (symbol->getKind() != IST::FORMAL)
      continue;
    if (formal >= statement.arguments.size())
      break;
    EvalVisitor eval(&variables, variables.pairOf(symbol).second);
    eval.evaluate(*statement.arguments[formal++]);
    parameters &= eval.target.xnor(eval.result);
    // support collects the current-state variables the arguments read.
    support &= eval.currentSupport;
  }
  parameters &= callee->enforceNext;
  if (parameters.isZero())
    std::cout << "call has no successor states!\n" << flushForTerminal;
  node->parameterRelation = parameters;
  node->entryTransition = parameters & callee->entryRelation;
  // Removes from the caller's locals cube the variables that the arguments read.
  node->callerLocalsCube = currentFunction->functionLocalsCube.exist(support);
  BDD targets = callee->returnCube, globals = variables.bddManager->one();
  // Null return targets are skipped; only global targets also enter returnGlobalsCube.
  for (IST::Symbol *target : statement.returnTargets) {
    if (!target)
      continue;
    const BDD &current = variables.pairOf(target).first;
    targets &= current;
    if (target->getKind() == IST::GLOBAL)
      globals &= current;
  }
  node->returnTargetsCube = targets;
  node->returnGlobalsCube = globals;
}

void ASTBuilder::visit(IST::ASTDead &statement) { appendNode(new T::ASTDead(currentFunction, &statement)); }

void ASTBuilder::visit(IST::ASTGoto &statement) { appendNode(new T::ASTGoto(currentFunction, &statement)); }

void ASTBuilder::visit(IST::ASTReturn &statement) {
  appendNode(new T::ASTReturn(currentFunction, &statement));
  HybridVariableManager &variables = manager();
  // One relation is built per call site of this function. It is used only for the empty-relation
  // warning and is not stored on the node.
  for (IST::ASTCall *site : currentInternal->callSites) {
    BDD relation = variables.bddManager->one();
    // Values and targets are paired by index up to the shorter list.
    for (std::size_t i = 0; i < statement.values.size() && i < site->returnTargets.size(); ++i) {
      if (!site->returnTargets[i])
        continue;
      EvalVisitor eval(&variables, variables.pairOf(site->returnTargets[i]).second);
      eval.evaluate(*statement.values[i]);
      relation &= eval.target.xnor(eval.result);
    }
    T::ASTFunction *caller = functionMap[site->callee];
    if (caller)
      relation &= caller->enforceNext;
    if (relation.isZero())
      std::cout << "return statement has no successor states!\n" << flushForTerminal;
  }
}

void ASTBuilder::visit(IST::ASTSkip &statement) { appendNode(new T::ASTSkip(currentFunction, &statement)); }

// Atomic and thread markers get no node, so they take no number and are not in the statement list.
void ASTBuilder::visit(IST::ASTAtomicBegin &) {}

void ASTBuilder::visit(IST::ASTAtomicEnd &) {}

void ASTBuilder::visit(IST::ASTThreadStart &) {}

void ASTBuilder::visit(IST::ASTThreadEnd &) {}

} // namespace Bdd
