// Environment steps for threads started in loops. The effect of each
// statement of the code such a thread can reach (through calls and further
// thread starts) becomes one transition over the globals, with every local
// value and input left free; applying the transitions to a state adds the
// steps of any number of further instances. Assertions of that code are
// checked on every state the environment applies to.
#include "sat/concurrent/AssumeGuarantee.h"

#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/concurrent/History.h"
#include "sat/sequential/FormulaMarks.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"

#include <iostream>
#include <set>

namespace Sat {
namespace Concurrent {

AssumeGuarantee::AssumeGuarantee(SatSymbolTable *program) : program(program) {}

AssumeGuarantee::~AssumeGuarantee() = default;

static bool sameFormula(Formula_nodet *a, Formula_nodet *b) {
  if (!a || !b)
    return a == b;
  return a == b || a->equals(b);
}

void AssumeGuarantee::addTransition(std::vector<std::unique_ptr<EnvironmentTransition>> &list,
                                    std::unique_ptr<EnvironmentTransition> transition) {
  for (const auto &stored : list) {
    if (stored->isAssertion != transition->isAssertion || !sameFormula(stored->condition, transition->condition) ||
        stored->assignments.size() != transition->assignments.size())
      continue;
    bool same = true;
    for (const auto &assignment : stored->assignments) {
      auto found = transition->assignments.find(assignment.first);
      same = same && found != transition->assignments.end() && sameFormula(assignment.second, found->second);
    }
    if (same)
      return;
  }
  list.push_back(std::move(transition));
}

const std::vector<std::unique_ptr<AssumeGuarantee::EnvironmentTransition>> &
AssumeGuarantee::transitionsOf(SatSymbolTable::ASTBase *entry) {
  auto found = transitions.find(entry);
  if (found != transitions.end())
    return found->second;
  auto &list = transitions[entry];
  const int32_t globals = program->globalCount;
  // Functions the thread can run, by number.
  std::set<int32_t> reached;
  std::vector<SatSymbolTable::Function *> pending;
  auto reach = [&](SatSymbolTable::Function *function) {
    if (function && reached.insert(function->number).second)
      pending.push_back(function);
  };
  if (entry)
    reach(entry->function);
  while (!pending.empty()) {
    SatSymbolTable::Function *function = pending.back();
    pending.pop_back();
    for (SatSymbolTable::ASTBase *statement : function->statements) {
      if (SatSymbolTable::ASTCall *call = statement->asCall())
        reach(call->callee);
      if (SatSymbolTable::ASTThreadStart *start = statement->asThreadStart())
        reach(start->func ? start->func : start->label ? start->label->function : nullptr);
    }
  }
  for (int32_t number : reached) {
    for (SatSymbolTable::ASTBase *statement : program->functions[number]->statements) {
      auto transition = std::make_unique<EnvironmentTransition>();
      transition->entry = entry;
      transition->statement = statement;
      if (SatSymbolTable::ASTAssert *assertion = statement->asAssert()) {
        transition->isAssertion = true;
        transition->condition = assertion->condition;
      } else if (SatSymbolTable::ASTAssign *assign = statement->asAssign()) {
        for (const auto &assignment : assign->assignments)
          if (assignment.first < globals)
            transition->assignments[assignment.first] = assignment.second;
        if (transition->assignments.empty())
          continue;
        transition->condition = assign->constraint;
      } else if (SatSymbolTable::ASTCall *call = statement->asCall()) {
        for (int32_t target : call->returnTargets)
          if (target >= 0 && target < globals)
            transition->assignments[target] = nullptr;
        if (transition->assignments.empty())
          continue;
      } else {
        continue;
      }
      addTransition(list, std::move(transition));
    }
  }
  return list;
}

Formula_nodet *AssumeGuarantee::instantiate(Formula_nodet *formula, std::map<uint64_t, Formula_nodet *> &memo,
                                            const ConcurrentState &state,
                                            const std::map<int32_t, Formula_nodet *> *primed) {
  if (!formula)
    return program->factory->newVariable();
  if (formula->isConstant())
    return formula;
  FormulaFactory &factory = *program->factory;
  const int32_t globals = program->globalCount;
  const bool variable = formula->kind == Formula_nodet::VAR || formula->kind == Formula_nodet::PRIMED_VAR;
  // Variables are keyed by kind and index, other nodes by serial.
  const uint64_t key = variable ? (uint64_t(formula->kind) << 40) | formula->index : (uint64_t(1) << 48) + formula->serial;
  auto found = memo.find(key);
  if (found != memo.end())
    return found->second;
  Formula_nodet *result = nullptr;
  switch (formula->kind) {
  case Formula_nodet::VAR:
    result = static_cast<int32_t>(formula->index) < globals ? state.value(formula->index, 0) : factory.newVariable();
    break;
  case Formula_nodet::PRIMED_VAR: {
    if (static_cast<int32_t>(formula->index) >= globals) {
      result = factory.newVariable();
      break;
    }
    result = state.value(formula->index, 0);
    if (primed) {
      auto assigned = primed->find(formula->index);
      if (assigned != primed->end())
        result = assigned->second;
    }
    break;
  }
  case Formula_nodet::FRESH:
    result = factory.newVariable();
    break;
  case Formula_nodet::AND:
  case Formula_nodet::OR: {
    std::vector<Formula_nodet *> operands;
    for (Formula_nodet *child : formula->children)
      operands.push_back(instantiate(child, memo, state, primed));
    result = formula->kind == Formula_nodet::AND ? factory.mkAndList(operands) : factory.mkOrList(operands);
    break;
  }
  case Formula_nodet::NOT:
    result = factory.mkNot(instantiate(formula->left, memo, state, primed));
    break;
  case Formula_nodet::EQ:
    result = factory.mkEq(instantiate(formula->left, memo, state, primed), instantiate(formula->right, memo, state, primed));
    break;
  case Formula_nodet::NEQ:
    result = factory.mkNeq(instantiate(formula->left, memo, state, primed), instantiate(formula->right, memo, state, primed));
    break;
  default:
    result = formula;
  }
  if (formula->kind != Formula_nodet::PRIMED_VAR)
    memo[key] = result;
  return result;
}

ConcurrentStatePtr AssumeGuarantee::applyTransitionsOf(const ConcurrentStatePtr &q, SatSymbolTable::ASTBase *entry,
                                                       MinisatSolver &solver,
                                                       std::deque<ConcurrentStatePtr> &frontier,
                                                       Formula_nodet *&violation) {
  if (q->atomic || !q->globals)
    return nullptr;
  const bool quiet = ModelCheckingOptions::instance().quiet;
  FormulaFactory &factory = *program->factory;
  for (const auto &transition : transitionsOf(entry)) {
    std::map<uint64_t, Formula_nodet *> memo;
    if (transition->isAssertion) {
      if (ModelCheckingOptions::instance().noAssertion)
        continue;
      Formula_nodet *failing =
          factory.mkAnd(q->guard, factory.mkNot(instantiate(transition->condition, memo, *q, nullptr)));
      if (Sequential::checkFormula(solver, failing, quiet)) {
        violation = failing;
        std::cout << "Assertion violated\n";
        return std::make_shared<ConcurrentState>(q.get(), -2);
      }
      continue;
    }
    auto next = std::make_shared<ConcurrentState>(q.get(), -2);
    std::map<int32_t, Formula_nodet *> values;
    for (const auto &assignment : transition->assignments)
      values[assignment.first] = instantiate(assignment.second, memo, *q, nullptr);
    for (const auto &value : values)
      next->setGlobal(value.first, value.second);
    if (transition->condition && !transition->condition->isTrue()) {
      next->guard = factory.mkAnd(q->guard, instantiate(transition->condition, memo, *q, &values));
      if (!Sequential::checkFormula(solver, next->guard, quiet))
        continue;
    }
    frontier.push_back(next);
  }
  return nullptr;
}

ConcurrentStatePtr AssumeGuarantee::applyToReached(const History &history, SatSymbolTable::ASTBase *entry,
                                                   MinisatSolver &solver, std::deque<ConcurrentStatePtr> &frontier,
                                                   Formula_nodet *&violation) {
  for (const auto &location : history.getGlobalStates())
    for (const ConcurrentStatePtr &state : location.second)
      if (ConcurrentStatePtr error = applyTransitionsOf(state, entry, solver, frontier, violation))
        return error;
  return nullptr;
}

} // namespace Concurrent
} // namespace Sat
