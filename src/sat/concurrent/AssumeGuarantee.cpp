// The assume-guarantee environment. The forward reach records each step an
// explored thread takes: its assignments to globals and the condition under
// which it was taken, generalised so that the thread's locals and inputs are
// free and the globals symbolic. A recorded step equal to or covered by one
// stored before (a QBF test over the generalised forms, the forms that are
// applied) is dropped. Applying a transition to a state reads the symbolic
// globals from the state's values (all before the step: assignments are
// parallel), makes every free variable a new input and keeps the successor
// when its guard is satisfiable. The engine applies every transition to
// every state that can hold instances of its entry, also to states reached
// before the transition was recorded, so the reached set over-approximates
// every run with any number of instances.
#include "sat/concurrent/AssumeGuarantee.h"

#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/FormulaUtilities.h"
#include "sat/MinisatSolver.h"
#include "sat/QBFSolver.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QCnf.h"
#include "sat/concurrent/History.h"
#include "sat/sequential/FormulaMarks.h"
#include "support/ModelCheckingOptions.h"
#include "support/StandardOutput.h"

#include <iostream>

namespace Sat {
namespace Concurrent {

// Recording starts on or off with the assume-guarantee option; setEnabled can change it later, and
// the recorders and both apply-to methods check it.
AssumeGuarantee::AssumeGuarantee(FormulaFactory &factory, int32_t globalCount)
    : factory(factory), globalCount(globalCount), enabled(ModelCheckingOptions::instance().assumeGuarantee) {}

AssumeGuarantee::~AssumeGuarantee() = default;

// Creates a global's symbolic node on first request, growing the vector with nulls as needed
// (index 4 on size 2 gives size 5), and registers it in globalOfNode so instantiate can map the
// node back to its index.
Formula_nodet *AssumeGuarantee::globalNode(int32_t index) {
  if (globalNodes.size() <= static_cast<size_t>(index))
    globalNodes.resize(index + 1, nullptr);
  Formula_nodet *&node = globalNodes[index];
  if (!node) {
    node = factory.newVariable();
    globalOfNode[node] = index;
  }
  return node;
}

// Same lazy creation for a local slot, in whichever local vector the caller passes; locals get no
// reverse entry, so instantiate treats them as free.
Formula_nodet *AssumeGuarantee::localNode(std::vector<Formula_nodet *> &nodes, int32_t index) {
  if (nodes.size() <= static_cast<size_t>(index))
    nodes.resize(index + 1, nullptr);
  if (!nodes[index])
    nodes[index] = factory.newVariable();
  return nodes[index];
}

Formula_nodet *AssumeGuarantee::generalize(Formula_nodet *formula, const std::map<int32_t, Formula_nodet *> &assigned,
                                           bool afterStep) {
  // A variable the step leaves alone keeps its value; a local of the state
  // after the step may belong to another frame (a return), so it is free.
  auto unchanged = [&](int32_t index, bool later) {
    if (index < globalCount)
      return globalNode(index);
    return localNode(later ? laterLocalNodes : localNodes, index - globalCount);
  };
  // Leaves map by kind: with globalCount 2, a plain VAR of index 3 read before the step becomes
  // localNodes[1]; after the step it becomes the value assigned to 3, or laterLocalNodes[1] when 3
  // is no target.
  auto leafImage = [&](Formula_nodet *leaf) -> Formula_nodet * {
    const int32_t index = static_cast<int32_t>(leaf->index);
    switch (leaf->kind) {
    case Formula_nodet::VAR:
      if (afterStep) {
        auto found = assigned.find(index);
        return found != assigned.end() ? found->second : unchanged(index, true);
      }
      return unchanged(index, false);
    // A primed variable names the value after the step, so an assigned target reads its new value
    // whatever afterStep says; an unassigned one falls back as a plain read would.
    case Formula_nodet::PRIMED_VAR: {
      auto found = assigned.find(index);
      return found != assigned.end() ? found->second : unchanged(index, afterStep);
    }
    default: {
      // Any other leaf is an input: one node per leaf serial, kept in inputNodes across all
      // generalisations, so one input leaf gives the same free variable in every recorded step.
      Formula_nodet *&input = inputNodes[leaf->serial];
      if (!input)
        input = factory.newVariable();
      return input;
    }
    }
  };
  FormulaMap memo;
  return rebuildFormula(factory, formula, memo, leafImage, /*memoisePrimed=*/false);
}

// Cached by right-hand-side node, so recording the same assignment again yields the identical node
// and isDuplicate can match it by pointer without a solver call.
Formula_nodet *AssumeGuarantee::generalizedValue(Formula_nodet *rhs) {
  Formula_nodet *&generalized = values[rhs];
  if (!generalized)
    generalized = generalize(rhs, {}, /*afterStep=*/false);
  return generalized;
}

const std::vector<std::unique_ptr<AssumeGuarantee::EnvironmentTransition>> &
AssumeGuarantee::transitionsOf(SatSymbolTable::ASTBase *entry) const {
  // A static empty list lets an unknown entry be answered by reference without inserting into
  // transitions from this const method.
  static const std::vector<std::unique_ptr<EnvironmentTransition>> none;
  auto found = transitions.find(entry);
  return found == transitions.end() ? none : found->second;
}

// Two nulls (both meaning always) match; a null never matches a formula, not even a true one;
// otherwise pointer identity or structural equals decides.
static bool sameFormula(const Formula_nodet *a, const Formula_nodet *b) {
  if (!a || !b)
    return a == b;
  return a == b || a->equals(b);
}

// Entries are not compared, as addTransition only checks a candidate against its own entry's list;
// the key sets match when the sizes agree and every stored key is in the candidate.
bool AssumeGuarantee::isDuplicate(const EnvironmentTransition &stored, const EnvironmentTransition &candidate) {
  if (!sameFormula(stored.condition, candidate.condition) || stored.assignments.size() != candidate.assignments.size())
    return false;
  for (const auto &assignment : stored.assignments) {
    auto found = candidate.assignments.find(assignment.first);
    if (found == candidate.assignments.end() || !sameFormula(assignment.second.generalized, found->second.generalized))
      return false;
  }
  return true;
}

// operator[] creates an empty list for a new entry. All cheap duplicate checks run before any
// subsumption, since each subsumes call builds and solves a QBF; a rejected candidate is destroyed
// with its unique_ptr.
bool AssumeGuarantee::addTransition(std::unique_ptr<EnvironmentTransition> transition) {
  auto &list = transitions[transition->entry];
  for (const auto &stored : list)
    if (isDuplicate(*stored, *transition))
      return false;
  for (const auto &stored : list)
    if (subsumes(*stored, *transition))
      return false;
  list.push_back(std::move(transition));
  return true;
}

bool AssumeGuarantee::subsumes(const EnvironmentTransition &stored, const EnvironmentTransition &candidate) {
  // Different entries or different assigned globals rule out coverage without a solver: a stored
  // step that also writes global 5 never covers one that leaves it alone.
  if (stored.entry != candidate.entry || stored.assignments.size() != candidate.assignments.size())
    return false;
  for (const auto &assignment : stored.assignments)
    if (!candidate.assignments.count(assignment.first))
      return false;
  // Roots in the same order for both: the condition, then each new value.
  auto rootsOf = [&](const EnvironmentTransition &transition) {
    // A null condition becomes the true node, so index 0 is always the condition; std::map
    // iterates by index and the key sets are equal, so with keys {0,2} both lists read [condition,
    // value 0, value 2] and align index by index.
    std::vector<Formula_nodet *> roots{transition.condition ? transition.condition : factory.getTrue()};
    for (const auto &assignment : transition.assignments)
      roots.push_back(assignment.second.generalized);
    return roots;
  };
  const std::vector<Formula_nodet *> candidateRoots = rootsOf(candidate), storedRoots = rootsOf(stored);
  QCnf query;
  // The symbolic globals are one set of variables for both transitions,
  // every other free variable gets its own per transition.
  std::vector<Formula_nodet *> allRoots(candidateRoots);
  allRoots.insert(allRoots.end(), storedRoots.begin(), storedRoots.end());
  // Marks are reset on every node either side reaches, then each symbolic global is pinned to one
  // query variable so toCnf reuses it instead of encoding the node anew.
  Sequential::clearVisitedFrom(allRoots);
  std::vector<std::pair<Formula_nodet *, uint32_t>> shared;
  for (Formula_nodet *node : globalNodes)
    if (node) {
      node->visited = true;
      node->literal = query.newVar();
      shared.emplace_back(node, node->literal);
    }
  std::vector<uint32_t> candidateLiterals, storedLiterals;
  for (Formula_nodet *root : candidateRoots)
    candidateLiterals.push_back(root->toCnf(query));
  // Universal set: the fresh literals of the candidate's encoding plus the shared globals; the
  // stored transition's own free variables stay out of it.
  std::set<uint32_t> universal;
  for (Formula_nodet *root : candidateRoots)
    collectEncodedFreshLiterals(root, universal);
  for (const auto &node : shared)
    universal.insert(node.second);
  // Clearing again before encoding the stored roots gives nodes they share with the candidate,
  // such as locals and inputs, new literals, keeping each side's free variables apart; only the
  // globals are pinned back to the shared literals.
  Sequential::clearVisitedFrom(storedRoots);
  for (const auto &node : shared) {
    node.first->visited = true;
    node.first->literal = node.second;
  }
  for (Formula_nodet *root : storedRoots)
    storedLiterals.push_back(root->toCnf(query));
  // The stored condition (index 0) conjoined with, for each assigned global, the equivalence of
  // the stored and candidate new values.
  std::vector<uint32_t> conjuncts{storedLiterals[0]};
  for (size_t i = 1; i < storedLiterals.size(); ++i)
    conjuncts.push_back(query.equivGate(storedLiterals[i], candidateLiterals[i]));
  // One clause: where the candidate's condition holds, the stored condition holds and every new
  // value agrees; solved under the prefix built from the universal set, it gives the coverage
  // answer.
  query.addClause({Cnf::negate(candidateLiterals[0]), query.andGateList(conjuncts)});
  addCoveragePrefix(query, universal);
  QBFSolver &solver = getQBFSolver();
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    printRunning(std::cout, solver.name(), query) << endLine;
  return solver.solve(query, quiet);
}

// A fresh MiniSat instance per call, so nothing carries over between tests.
bool AssumeGuarantee::isSatisfiable(Formula_nodet *formula) {
  MinisatSolver solver;
  return Sequential::checkFormula(solver, formula, ModelCheckingOptions::instance().quiet);
}

const std::vector<bool> &AssumeGuarantee::inheritedLocals(const SatSymbolTable &program,
                                                          SatSymbolTable::Function &function) {
  // Answers are cached per function number; the returned reference into the std::map stays valid
  // as other functions are added.
  auto known = inherited.find(function.number);
  if (known != inherited.end())
    return known->second;
  std::vector<bool> &kept = inherited[function.number];
  kept.assign(function.localCount, false);
  // The default inherits no local: any function other than number 0, or any run with --parallel
  // above 1, keeps it.
  if (function.number != 0 || ModelCheckingOptions::instance().parallel > 1)
    return kept;
  // Number 0 still inherits nothing when any statement anywhere, its own included, calls it or
  // starts a thread at it.
  for (const SatSymbolTable::Function *each : program.functions)
    for (SatSymbolTable::ASTBase *statement : each->statements) {
      const SatSymbolTable::ASTCall *call = statement->asCall();
      const SatSymbolTable::ASTThreadStart *start = statement->asThreadStart();
      if ((call && call->callee == &function) || (start && start->func == &function))
        return kept;
    }
  // Otherwise every local starts inherited and each one an assignment or a call's return targets
  // write is cleared; targets below globalCount are globals, targets past the locals are ignored.
  // With globalCount 4 and three locals, an assignment to 5 gives {true, false, true}.
  kept.assign(function.localCount, true);
  auto assigned = [&](int32_t target) {
    if (target >= globalCount && target - globalCount < function.localCount)
      kept[target - globalCount] = false;
  };
  for (SatSymbolTable::ASTBase *statement : function.statements) {
    if (SatSymbolTable::ASTAssign *assign = statement->asAssign())
      for (const SatSymbolTable::ASTAssign::Assignment &assignment : assign->assignments)
        assigned(assignment.first);
    if (SatSymbolTable::ASTCall *call = statement->asCall())
      for (int32_t target : call->returnTargets)
        assigned(target);
  }
  return kept;
}

void AssumeGuarantee::recordStart(SatSymbolTable::ASTBase *parent, SatSymbolTable::ASTBase *entry) {
  // A start missing its parent or entry is ignored; the set keeps each pair once.
  if (parent && entry)
    starts[parent].insert(entry);
}

EntrySet AssumeGuarantee::startedBy(SatSymbolTable::ASTBase *entry) const {
  EntrySet result;
  // Walks starts transitively with an explicit stack; an insert that finds the child present stops
  // cycles. With A->{B} and B->{A,C}, startedBy(A) is {A,B,C}: entry itself appears only when a
  // cycle leads back to it.
  std::vector<SatSymbolTable::ASTBase *> pending{entry};
  while (!pending.empty()) {
    auto found = starts.find(pending.back());
    pending.pop_back();
    if (found == starts.end())
      continue;
    for (SatSymbolTable::ASTBase *child : found->second)
      if (result.insert(child).second)
        pending.push_back(child);
  }
  return result;
}

bool AssumeGuarantee::hasInstances(const ConcurrentState &q, SatSymbolTable::ASTBase *entry,
                                   const EntrySet &unbounded) const {
  // Entries whose instances run in q: those of q's threads, then what the
  // environment instances of unbounded ones start.
  EntrySet running;
  std::vector<SatSymbolTable::ASTBase *> pending;
  for (const ConcurrentState::ThreadState &thread : q.threads)
    if (thread.entry && running.insert(thread.entry).second)
      pending.push_back(thread.entry);
  // Expansion continues only through unbounded parents: with q's thread at L, L unbounded and
  // L->{K}, running is {L,K}; were L bounded it would stay {L}.
  while (!pending.empty()) {
    SatSymbolTable::ASTBase *parent = pending.back();
    pending.pop_back();
    auto found = starts.find(parent);
    if (!unbounded.count(parent) || found == starts.end())
      continue;
    for (SatSymbolTable::ASTBase *child : found->second)
      if (running.insert(child).second)
        pending.push_back(child);
  }
  return running.count(entry) != 0;
}

// Symbolic globals read the state's current values; every other leaf, symbolic locals and inputs
// alike, becomes a new variable, so the step's free values are unconstrained in the successor.
Formula_nodet *AssumeGuarantee::instantiate(Formula_nodet *formula, FormulaMap &memo, const ConcurrentState &state) {
  auto leafImage = [&](Formula_nodet *leaf) -> Formula_nodet * {
    auto global = globalOfNode.find(leaf);
    if (global != globalOfNode.end())
      return state.value(global->second, 0);
    return factory.newVariable();
  };
  return rebuildFormula(factory, formula, memo, leafImage);
}

ConcurrentStatePtr AssumeGuarantee::applyTransition(const ConcurrentStatePtr &q,
                                                    const EnvironmentTransition &transition) {
  auto next = std::make_shared<ConcurrentState>(q.get(), -2);
  FormulaMap memo;
  // One memo serves the condition and all assigned values, so the whole step is rebuilt against
  // one table; values come from q, never from next, which keeps the assignments parallel.
  Formula_nodet *condition = transition.condition ? instantiate(transition.condition, memo, *q) : factory.getTrue();
  next->guard = factory.mkAnd(q->guard, condition);
  bool changes = false;
  for (const auto &assignment : transition.assignments) {
    Formula_nodet *value = instantiate(assignment.second.generalized, memo, *q);
    // A change is detected by node pointer against q's value; once one differs the comparison is
    // skipped for the rest, but every global is still set.
    changes = changes || value != q->value(assignment.first, 0);
    next->setGlobal(assignment.first, value);
  }
  // A step that leaves every global as it was only narrows q's guard: its
  // successor is covered by q, which is reached.
  if (!changes)
    return nullptr;
  // The recorded guards belong to other paths, which may share inputs with
  // q: they take no part in the test.
  if (!condition->isTrue() && !isSatisfiable(next->guard))
    return nullptr;
  return next;
}

void AssumeGuarantee::applyTransitionsOf(const ConcurrentStatePtr &q, SatSymbolTable::ASTBase *entry,
                                         std::deque<ConcurrentStatePtr> &frontier, size_t first, size_t last) {
  // No environment step is applied to a state inside an atomic section.
  if (q->atomic)
    return;
  const auto &list = transitionsOf(entry);
  // Indices run from first up to the smaller of last and the list size; the defaults cover the
  // whole list.
  for (size_t i = first; i < list.size() && i < last; ++i)
    if (ConcurrentStatePtr next = applyTransition(q, *list[i]))
      frontier.push_back(next);
}

void AssumeGuarantee::applyToReached(const History &history, SatSymbolTable::ASTBase *entry, const EntrySet &unbounded,
                                     std::deque<ConcurrentStatePtr> &frontier, size_t first) {
  // Nothing to do when disabled or when no transition numbered first or later exists, as with
  // first 3 on a list of 3.
  if (!enabled || first >= transitionsOf(entry).size())
    return;
  // Every reached state is tried, also those reached before these transitions were recorded.
  for (const auto &location : history.getGlobalStates())
    for (const ConcurrentStatePtr &state : location.second)
      if (hasInstances(*state, entry, unbounded))
        applyTransitionsOf(state, entry, frontier, first);
}

void AssumeGuarantee::applyToFrontier(const EntrySet &unbounded, const std::vector<ConcurrentStatePtr> &states,
                                      const std::map<SatSymbolTable::ASTBase *, size_t, StatementLess> &counts,
                                      std::deque<ConcurrentStatePtr> &frontier) {
  if (!enabled)
    return;
  for (const ConcurrentStatePtr &state : states)
    for (SatSymbolTable::ASTBase *entry : unbounded) {
      auto count = counts.find(entry);
      // Only an entry with a positive count gets transitions, those numbered 0 to count minus 1,
      // and only where the state can hold its instances.
      if (count != counts.end() && count->second > 0 && hasInstances(*state, entry, unbounded))
        applyTransitionsOf(state, entry, frontier, 0, count->second);
    }
}

Formula_nodet *AssumeGuarantee::substitute(Formula_nodet *formula, const std::vector<Formula_nodet *> &values) {
  bool primed = false;
  auto leafImage = [&](Formula_nodet *leaf) -> Formula_nodet * {
    switch (leaf->kind) {
    case Formula_nodet::VAR:
      // A variable keeps itself when its index lies past the vector or its slot is null.
      return leaf->index < values.size() && values[leaf->index] ? values[leaf->index] : leaf;
    case Formula_nodet::PRIMED_VAR:
      // No vector gives a primed value, so the flag turns the whole result into null after the
      // rebuild.
      primed = true;
      return leaf;
    default:
      return factory.newVariable();
    }
  };
  FormulaMap memo;
  Formula_nodet *result = rebuildFormula(factory, formula, memo, leafImage);
  return primed ? nullptr : result;
}

// Prints a [GUARANTEE] line per entry, then each stored transition with a null condition shown as
// the true node and each assignment as v, index, equals value.
std::ostream &AssumeGuarantee::print(std::ostream &os) const {
  auto printEntry = [](std::ostream &out, const SatSymbolTable::ASTBase *entry) -> std::ostream & {
    if (!entry)
      return out << "<none>";
    return out << entry->function->getName() << "():" << entry->number;
  };
  os << "[ASSUMEGUARANTEE] \n";
  for (const auto &list : transitions) {
    printEntry(os << "[GUARANTEE] ", list.first) << "\n";
    for (const auto &transition : list.second) {
      printEntry(os << "[ENV] ", transition->entry) << ", guard=";
      os << *(transition->condition ? transition->condition : factory.getTrue()) << "\n";
      for (const auto &assignment : transition->assignments)
        os << "\tv" << assignment.first << "=" << *assignment.second.generalized << "\n";
      os << "\n";
    }
  }
  return os;
}

EnvironmentRecorder::EnvironmentRecorder(AssumeGuarantee *store, SatSymbolTable::ASTBase *statement,
                                         SatSymbolTable::ASTBase *entry, int part, SatSymbolTable::ASTBase *site)
    : store(store), statement(statement), site(site), part(part) {
  // A transition is allocated only while recording; with a null store or recording off the
  // recorder holds nothing.
  if (isRecording()) {
    transition = std::make_unique<AssumeGuarantee::EnvironmentTransition>();
    transition->entry = entry;
  }
}

void EnvironmentRecorder::recordAssignment(int32_t index, Formula_nodet *oldValue, Formula_nodet *newValue,
                                           Formula_nodet *rhs) {
  if (!isRecording())
    return;
  // Every target, local or global, enters assigned so later guards of this step can read its new
  // value; only globals go into the stored transition.
  Formula_nodet *generalized = store->generalizedValue(rhs);
  assigned[index] = generalized;
  if (index < store->getGlobalCount())
    transition->assignments[index] = {oldValue, newValue, generalized};
}

void EnvironmentRecorder::recordGuard(Formula_nodet *before, Formula_nodet *after, Formula_nodet *condition,
                                      Formula_nodet *enforce, bool negated) {
  if (!isRecording())
    return;
  FormulaFactory &factory = store->getFactory();
  // Guards from several recordGuard calls of one step are conjoined.
  transition->preGuard = transition->preGuard ? factory.mkAnd(transition->preGuard, before) : before;
  transition->postGuard = transition->postGuard ? factory.mkAnd(transition->postGuard, after) : after;
  // The generalised condition is cached per statement, site and part and built only the first
  // time, from that recording's assigned map; later recordings reuse the node, so a repeated step
  // is a duplicate without a solver call.
  Formula_nodet *&generalized = store->cachedCondition(statement, site, part);
  if (!generalized) {
    Formula_nodet *taken = condition ? store->generalize(condition, assigned, /*afterStep=*/false) : factory.getTrue();
    // Negation covers only the branch condition; the enforced part, read after the step, is added
    // as is. A null condition or enforce stands for true.
    if (negated)
      taken = factory.mkNot(taken);
    Formula_nodet *later = enforce ? store->generalize(enforce, assigned, /*afterStep=*/true) : factory.getTrue();
    generalized = factory.mkAnd(taken, later);
  }
  transition->condition = transition->condition ? factory.mkAnd(transition->condition, generalized) : generalized;
}

void EnvironmentRecorder::finish() {
  if (!isRecording())
    return;
  // A step with no guard and no global assignment is not stored; the transition is destroyed with
  // the recorder.
  if (!transition->preGuard && transition->assignments.empty())
    return;
  // Whether the store kept the transition or rejected it as equal or covered is not used here.
  store->addTransition(std::move(transition));
}

} // namespace Concurrent
} // namespace Sat
