// One-pass formula construction over a loop-free SAT-side function in SSA
// form. Control passes along edges in statement order: a statement's path
// guard is the OR of what its predecessors passed, phi functions select a
// version by the guard of the edge it arrived on, and calls apply the callee's
// universal summary.
#include "sat/sequential/SatFormulaBuilder.h"

#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "sat/FormulaFactory.h"
#include "sat/FormulaUtilities.h"
#include "sat/MinisatSolver.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/FormulaRebuild.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace Sat {
namespace Sequential {

// Keeps the factory that makes every node of the build and the summary map that calls look up; the
// map is not owned and must outlive the builder.
SatFormulaBuilder::SatFormulaBuilder(std::shared_ptr<FormulaFactory> factory, SummaryMap *summaryMap)
    : factory(std::move(factory)), summaryMap(summaryMap) {}

SatFormulaBuilder::~SatFormulaBuilder() = default;

// Statements are visited in stored order, each after its phis, so every edge guard a phi reads has
// been passed before. Values, assertions and call records stay after the build; only edge guards
// and the resolve memo are cleared.
void SatFormulaBuilder::build(SatSymbolTable::Function &record) {
  if (record.statements.empty())
    return;
  function = &record;
  globalCount = record.table->globalCount;
  const std::vector<Internal::InternalSymbolTable::SSASymbol *> &versions = record.table->program->ssaSymbols;
  values.assign(versions.size(), nullptr);
  // Version 0 of each symbol is an input of the function and gets its own fresh variable.
  for (size_t i = 0; i < versions.size(); ++i)
    if (versions[i] && versions[i]->version == 0)
      values[i] = factory->newVariable();
  SatSymbolTable::ASTBase *first = record.statements[0];
  // The entry guard is the function's enforce condition over the first statement's pre-state
  // values, or true when there is none.
  if (!record.enforce || record.enforce->isTrue()) {
    first->pathGuard = factory->getTrue();
  } else {
    std::vector<Formula_nodet *> inputs;
    for (uint32_t index : first->prevar)
      inputs.push_back(valueOf(index));
    FormulaMap memo;
    first->pathGuard = substitute(record.enforce, inputs, memo);
  }
  for (size_t i = 1; i < record.statements.size(); ++i)
    record.statements[i]->pathGuard = factory->getFalse();
  for (SatSymbolTable::ASTBase *statement : record.statements) {
    applyPhis(*statement);
    statement->accept(*this);
  }
  edgeGuards.clear();
  resolveMemo.clear();
}

Formula_nodet *SatFormulaBuilder::valueOf(uint32_t ssaIndex) {
  // Grows the table on demand and caches false for an unknown version, so later reads get the same
  // node.
  if (ssaIndex >= values.size())
    values.resize(ssaIndex + 1, nullptr);
  // A version whose definition lies on an unreachable path has no value yet.
  if (!values[ssaIndex])
    values[ssaIndex] = factory->getFalse();
  return values[ssaIndex];
}

void SatFormulaBuilder::pass(SatSymbolTable::ASTBase *source, SatSymbolTable::ASTBase *target,
                             Formula_nodet *condition) {
  // A null target or an edge back to the source statement is dropped; in a loop-free order it
  // could not be visited again.
  if (!target || target == source)
    return;
  target->pathGuard = factory->mkOr(target->pathGuard, condition);
  const std::pair<uint64_t, uint64_t> key{source->serial, target->serial};
  // Two passes on the same edge are ORed. A goto with guard g and both targets T, reached under p,
  // leaves the edge guard (p∧g)∨(p∧¬g).
  auto found = edgeGuards.find(key);
  if (found == edgeGuards.end())
    edgeGuards.emplace(key, condition);
  else
    found->second = factory->mkOr(found->second, condition);
}

void SatFormulaBuilder::applyPhis(SatSymbolTable::ASTBase &statement) {
  // Each operand gives (its version's value ∧ the OR of the guards on the edges from its listed
  // predecessors); the phi's value is the OR of these. A predecessor with no recorded edge adds
  // nothing.
  for (const SatSymbolTable::Phi &phi : statement.phis) {
    std::vector<Formula_nodet *> choices;
    for (const auto &operand : phi.operands) {
      std::vector<Formula_nodet *> arrivals;
      for (SatSymbolTable::ASTBase *predecessor : operand.second) {
        if (!predecessor)
          continue;
        auto found = edgeGuards.find({predecessor->serial, statement.serial});
        if (found != edgeGuards.end())
          arrivals.push_back(found->second);
      }
      choices.push_back(factory->mkAnd(valueOf(operand.first), factory->mkOrList(arrivals)));
    }
    // A negative phi variable is still computed but its result is not stored.
    if (phi.variable >= 0) {
      if (static_cast<size_t>(phi.variable) >= values.size())
        values.resize(phi.variable + 1, nullptr);
      values[phi.variable] = factory->mkOrList(choices);
    }
  }
}

Formula_nodet *SatFormulaBuilder::enforceAfter(SatSymbolTable::ASTBase &statement, Formula_nodet *formula) {
  // The enforce condition is read over the statement's post-state versions, so it constrains the
  // values after the statement.
  Formula_nodet *enforce = statement.function->enforce;
  if (!enforce || enforce->isTrue())
    return formula;
  std::vector<Formula_nodet *> inputs;
  for (uint32_t index : statement.postvar)
    inputs.push_back(valueOf(index));
  FormulaMap memo;
  return factory->mkAnd(substitute(enforce, inputs, memo), formula);
}

Formula_nodet *SatFormulaBuilder::substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &inputs,
                                             FormulaMap &memo) {
  // A fresh call-memo map per substitution: summary calls met here share callee choices only
  // within this one rebuild.
  std::map<uint64_t, std::unique_ptr<ApplicationMemo>> calls;
  return rebuild(formula, {&inputs, nullptr, nullptr, &memo, &calls});
}

Formula_nodet *SatFormulaBuilder::substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &inputs,
                                             ApplicationMemo &memo) {
  // Reusing the memo's call map makes separate substitutions (guard, assertions, globals, returns
  // of one call) draw the same callee choices.
  return rebuild(formula, {&inputs, nullptr, nullptr, &memo.nodes, &memo.calls});
}

Formula_nodet *SatFormulaBuilder::rebuild(Formula_nodet *formula, const Environment &environment) {
  auto leaf = [this, &environment](Formula_nodet *node) -> Formula_nodet * {
    switch (node->kind) {
    case Formula_nodet::VAR:
    case Formula_nodet::PRIMED_VAR:
      // At the outermost level a variable becomes its input by index, or false past the end of the
      // inputs.
      if (!environment.binding)
        return node->index < environment.inputs->size() ? (*environment.inputs)[node->index] : factory->getFalse();
      // Inside a kept call the variable is the binding's argument at that index, rebuilt in the
      // enclosing environment.
      if (node->index < environment.binding->children.size())
        return rebuild(environment.binding->children[node->index], *environment.outer);
      return factory->getFalse();
    case Formula_nodet::FRESH:
      // A fresh node gets a new variable; the memo makes repeated meetings of the same node within
      // one application share it.
      return factory->newVariable();
    case SUMMARY_CALL: {
      // The callee's nodes under this call's inputs, one memo per call per
      // application, as if the callee's summary had been copied in here.
      std::unique_ptr<ApplicationMemo> &call = (*environment.calls)[node->right->serial];
      if (!call)
        call.reset(new ApplicationMemo());
      return rebuild(node->left, {nullptr, node->right, &environment, &call->nodes, &call->calls});
    }
    default:
      // Other kinds return null and are left to rebuildWithLeaves.
      return nullptr;
    }
  };
  return rebuildWithLeaves(*factory, formula, *environment.nodes, leaf);
}

Formula_nodet *SatFormulaBuilder::resolve(Formula_nodet *formula) {
  // Each variable is replaced by its current value, itself resolved in turn; the shared memo lasts
  // until the build ends or resetTables runs.
  auto leaf = [this](Formula_nodet *node) -> Formula_nodet * {
    if (node->kind == Formula_nodet::VAR || node->kind == Formula_nodet::PRIMED_VAR)
      return resolve(valueOf(node->index));
    return nullptr;
  };
  return rebuildWithLeaves(*factory, formula, resolveMemo, leaf);
}

bool SatFormulaBuilder::isSatisfiable(Formula_nodet *formula) {
  // A new solver per query; the quiet option only controls output.
  MinisatSolver solver;
  return checkFormula(solver, formula, ModelCheckingOptions::instance().quiet);
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTAbort &statement) {
  pass(&statement, statement.next, statement.pathGuard);
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTAssert &statement) {
  // Recorded for the caller; the guard passes unchanged, so the assertion does not block paths.
  assertionStatements.push_back(&statement);
  pass(&statement, statement.next, statement.pathGuard);
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTAssume &statement) {
  pass(&statement, statement.next, factory->mkAnd(statement.pathGuard, statement.condition));
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTAssign &statement) {
  for (const auto &assignment : statement.assignments) {
    // Negative targets are skipped; others take the assigned formula directly, then the edge
    // carries the constraint and the enforce condition.
    if (assignment.first < 0)
      continue;
    if (static_cast<size_t>(assignment.first) >= values.size())
      values.resize(assignment.first + 1, nullptr);
    values[assignment.first] = assignment.second;
  }
  pass(&statement, statement.next, factory->mkAnd(statement.pathGuard, enforceAfter(statement, statement.constraint)));
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTSkip &statement) {
  pass(&statement, statement.next, statement.pathGuard);
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTGoto &statement) {
  Formula_nodet *guard = statement.pathGuard;
  // A guarded goto sends the guard true to targets[0] and false to targets[1]; further targets get
  // nothing.
  if (statement.guard) {
    if (!statement.targets.empty())
      pass(&statement, statement.targets[0], factory->mkAnd(guard, statement.guard));
    if (statement.targets.size() > 1)
      pass(&statement, statement.targets[1], factory->mkAnd(guard, factory->mkNot(statement.guard)));
    return;
  }
  if (statement.targets.size() == 1) {
    pass(&statement, statement.targets[0], guard);
    return;
  }
  // An unguarded goto with several targets chooses among those other than itself.
  size_t choiceCount = 0;
  for (SatSymbolTable::ASTBase *target : statement.targets)
    if (target != &statement)
      ++choiceCount;
  std::vector<Formula_nodet *> conditions;
  if (choiceCount == 1) {
    conditions.push_back(factory->getTrue());
  } else if (choiceCount == 2) {
    // Three choices give variables c0, c1, c2 and conditions c0∧¬c1∧¬c2, ¬c0∧c1∧¬c2, ¬c0∧¬c1∧c2;
    // no condition holds when the choice is not one-hot. With no choices nothing is passed.
    Formula_nodet *choice = factory->newVariable();
    conditions = {choice, factory->mkNot(choice)};
  } else if (choiceCount > 2) {
    std::vector<Formula_nodet *> choices;
    for (size_t i = 0; i < choiceCount; ++i)
      choices.push_back(factory->newVariable());
    for (size_t i = 0; i < choiceCount; ++i) {
      std::vector<Formula_nodet *> literals;
      for (size_t j = 0; j < choiceCount; ++j)
        literals.push_back(i == j ? choices[j] : factory->mkNot(choices[j]));
      conditions.push_back(factory->mkAndList(literals));
    }
  }
  size_t next = 0;
  for (SatSymbolTable::ASTBase *target : statement.targets)
    if (target != &statement)
      pass(&statement, target, factory->mkAnd(guard, conditions[next++]));
}

void SatFormulaBuilder::visit(SatSymbolTable::ASTCall &statement) {
  SatSymbolTable::Function *callee = statement.callee;
  std::cout << "Using summary for <" << callee->getName() << ">\n";
  UniversalSummary *summary = (*summaryMap)[callee->function];
  Formula_nodet *guard = statement.pathGuard;
  // Without a summary no successor is passed this edge, and no return values or new globals are
  // set.
  if (!summary) {
    // No summary: nothing passes (the caller only builds when every callee
    // has one).
    return;
  }
  // The caller sits one level above its deepest callee.
  maxLevel = std::max(maxLevel, summary->level + 1);
  std::vector<Formula_nodet *> inputs;
  // Inputs are the globals' pre-call values in order, followed by the call's arguments, matching
  // the summary's variable numbering.
  for (uint32_t g = 0; g < globalCount && g < statement.prevar.size(); ++g)
    inputs.push_back(valueOf(statement.prevar[g]));
  for (Formula_nodet *argument : statement.arguments)
    inputs.push_back(argument);
  // Nodes made from here on belong to this call's copy of the summary.
  const uint64_t before = factory->nodeCount() == 0 ? 0 : factory->nodes().begin()->serial;
  ApplicationMemo memo;
  Formula_nodet *returns = substitute(summary->guard, inputs, memo);
  for (const auto &entry : summary->assertions)
    assertionConditions.emplace_back(entry.first, factory->mkAnd(guard, substitute(entry.second, inputs, memo)));
  Formula_nodet *transition = nullptr;
  // A false summary guard means the call never returns: changed globals and return targets become
  // false and the transition stays false, so nothing passes.
  if (summary->guard->isFalse()) {
    for (uint32_t g = 0; g < globalCount && g < statement.postvar.size(); ++g)
      if (statement.postvar[g] != statement.prevar[g] || !values[statement.postvar[g]])
        values[statement.postvar[g]] = factory->getFalse();
    for (int32_t target : statement.returnTargets)
      if (target >= 0) {
        if (static_cast<size_t>(target) >= values.size())
          values.resize(target + 1, nullptr);
        values[target] = factory->getFalse();
      }
    transition = returns;
  } else {
    for (uint32_t g = 0; g < globalCount && g < statement.postvar.size(); ++g) {
      // A global the summary leaves unchanged keeps its pre-call value under the new version.
      if (g < summary->globals.size() && summary->globals[g])
        values[statement.postvar[g]] = substitute(summary->globals[g], inputs, memo);
      else if (statement.postvar[g] != statement.prevar[g])
        values[statement.postvar[g]] = valueOf(statement.prevar[g]);
    }
    // Return values and targets are paired by index up to the shorter list.
    for (size_t i = 0; i < summary->returnValues.size() && i < statement.returnTargets.size(); ++i) {
      const int32_t target = statement.returnTargets[i];
      if (target < 0)
        continue;
      if (static_cast<size_t>(target) >= values.size())
        values.resize(target + 1, nullptr);
      values[target] = substitute(summary->returnValues[i], inputs, memo);
    }
    transition = enforceAfter(statement, returns);
  }
  // Remember where the copy came from, so that the caller's summary can
  // refer to the callee's instead of holding this copy.
  const size_t call = callInputs.size();
  callInputs.push_back(std::move(inputs));
  for (const auto &entry : memo.nodes)
    if (entry.second->serial > before && !entry.second->isConstant())
      callImages.emplace(entry.second, CallImage{call, entry.first});
  pass(&statement, statement.next, factory->mkAnd(guard, transition));
}

// A return passes nothing; its guard is final.
void SatFormulaBuilder::visit(SatSymbolTable::ASTReturn &) {}

void SatFormulaBuilder::visit(SatSymbolTable::ASTThreadStart &) { throw std::runtime_error("Not implemented!"); }

void SatFormulaBuilder::visit(SatSymbolTable::ASTThreadEnd &) { throw std::runtime_error("Not implemented!"); }

void SatFormulaBuilder::visit(SatSymbolTable::ASTAtomicBegin &) { throw std::runtime_error("Not implemented!"); }

void SatFormulaBuilder::visit(SatSymbolTable::ASTAtomicEnd &) { throw std::runtime_error("Not implemented!"); }

// Clears every table between builds; maxLevel, globalCount and the function pointer are kept.
void SatFormulaBuilder::resetTables() {
  callInputs.clear();
  callImages.clear();
  values.clear();
  assertionStatements.clear();
  assertionConditions.clear();
  edgeGuards.clear();
  resolveMemo.clear();
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("SatFormulaBuilder");
