// Liveness, dead-variable and access sets. Each step is the least fixpoint
// of its equations over all statements of all functions: the two liveness
// phases and the read-write step flow backwards, the mod-ref step forwards.
// Bit i of a set is the variable with variable index i (globals first); the
// global part of a set is its first G bits. Calls are interprocedural: phase
// 1 through the callee's entry and first return, phase 2 through the
// callee's use/def summary, the accumulated sets through the callee's
// function sets and first statement. A callee without statements
// contributes nothing. A thread start of a function adds the globals the
// started thread may read first to its live sets (and keeps dead only what
// that thread assigns first), and the started code's future reads and writes
// to its accumulated sets, as a call does.
//
// A worklist seeded in sweep order re-evaluates only the statements whose
// inputs changed, which keeps long programs with many loops fast. Phase 1 is
// not monotone: a call's out-set drops what the callee's entry finds dead,
// and a call's dead set drops what the callee reads first, so liveness and
// dead sets can push each other round a recursive cycle for ever. Its
// iteration therefore has a budget; past it, phase 1 is computed again in
// three monotone rounds that over-approximate liveness and under-approximate
// the dead sets (see `phase1Stratified`). The other steps are monotone and
// start from empty sets, so any fair order reaches the sweeps' fixpoint.

#include "analysis/LiveVariableAnalysis.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"

namespace Internal {

typedef InternalSymbolTable IST;
typedef IST::VariableSet VariableSet;

// Dense view of the program for the worklist: statement ids in function-list
// order, block-graph neighbours and the interprocedural links by id.
class LiveVariableSolver {
public:
  explicit LiveVariableSolver(IST &program);
  void phase1();
  void phase2();
  void modRef();
  void readWrite();

private:
  typedef std::vector<int> IdList;

  // Seeds every statement (functions in list order; statements backwards
  // or forwards) and runs `update` until nothing changes; `update` answers
  // whether the statement's sets changed, and then `dependents` are queued.
  // `budget` bounds the number of updates that change something; answers
  // false when the budget ran out before the fixpoint.
  template <typename Update, typename Dependents>
  bool solve(bool backwards, Update update, Dependents dependents, std::size_t budget = static_cast<std::size_t>(-1));
  // Which parts of phase 1 an update computes.
  enum class PhaseOneMode { Full, LiveNoKill, DeadOnly, LiveOnly };
  bool phase1Round(PhaseOneMode mode, std::size_t budget);
  void phase1Stratified();
  void clearPhaseOneSets(bool live, bool dead);
  void seedCallSiteUnions(bool phaseOne);
  template <typename Enqueue> void noteCallSite(int id, const VariableSet &in, Enqueue enqueue);
  // First statement of the function a thread start runs, else null.
  const IST::ASTBase *startedEntry(int id) const {
    return startedOf[id] >= 0 ? statements[firstOf[startedOf[id]]] : nullptr;
  }
  void keepDeadGlobals(VariableSet &dead, const VariableSet &deadInStarted) const;

  IST &program;
  std::size_t globalCount;
  std::vector<IST::ASTBase *> statements; // by id
  std::vector<int> functionOf;            // by id: position in the function list
  // Neighbours in compressed rows: the statements of the successor
  // (predecessor) blocks of statement i are targets[offsets[i]..offsets[i+1]).
  struct Adjacency {
    std::vector<int> offsets;
    std::vector<int> targets;
    void build(std::size_t n, const std::vector<std::pair<int, int>> &edges, bool reversed);
    struct Range {
      const int *first;
      const int *last;
      const int *begin() const { return first; }
      const int *end() const { return last; }
      bool empty() const { return first == last; }
      std::size_t size() const { return static_cast<std::size_t>(last - first); }
      int front() const { return *first; }
      int operator[](std::size_t i) const { return first[i]; }
    };
    Range operator[](int i) const {
      return {targets.data() + offsets[static_cast<std::size_t>(i)],
              targets.data() + offsets[static_cast<std::size_t>(i) + 1]};
    }
  };
  Adjacency successors;
  Adjacency predecessors;
  std::vector<int> callSiteFunctionOf;     // by id: function whose callSites list holds the call, else -1
  std::vector<VariableSet> callSiteUnions; // per function: global part of its call sites' in-sets
  std::vector<int> calleeOf;               // call: callee's function index when it has statements, else -1
  std::vector<int> startedOf;              // thread start of a function with statements, else -1
  // Per function.
  std::vector<std::size_t> widths;     // G + L
  std::vector<VariableSet> localMasks; // bits G.. set
  std::vector<int> firstOf;            // id of the first statement, -1 when none
  std::vector<int> firstReturnOf;      // first return among the exit's predecessors, -1 when none
  std::vector<IdList> callsOf;         // ids of the calls of the function
  std::vector<IdList> returnsOf;       // ids of the function's returns
  std::vector<IdList> startsOf;        // ids of the thread starts of the function
  std::vector<IdList> callSiteIdsOf;   // the function's callSites list as ids
  VariableSet scratch;
  VariableSet scratch2;
};

// dst |= the first `globalCount` bits of src; the two may differ in size.
// Works on whole words: the copy is cut to G bits, then padded to dst's size.
static void orGlobalPart(VariableSet &dst, const VariableSet &src, std::size_t globalCount) {
  static VariableSet globalPartBuffer;
  if (src.none())
    return;
  globalPartBuffer = src;
  globalPartBuffer.resize(std::min(globalCount, dst.size()));
  globalPartBuffer.resize(dst.size());
  dst |= globalPartBuffer;
}

// dst := the first `globalCount` bits of src, widened with clear bits to dst's size.
static void assignGlobalPart(VariableSet &dst, std::size_t size, const VariableSet &src, std::size_t globalCount) {
  dst.resize(size);
  dst.reset();
  orGlobalPart(dst, src, globalCount);
}

static void setIndex(VariableSet &set, const IST::Symbol *symbol) {
  const int index = symbol->getVariableIndex();
  if (index >= 0 && static_cast<std::size_t>(index) < set.size())
    set.set(static_cast<std::size_t>(index));
}

// Stores `value` into `target` when they differ; answers whether it did.
static bool store(VariableSet &target, VariableSet &value) {
  if (target == value)
    return false;
  target.swap(value);
  return true;
}

// ---------------------------------------------------------------------------
// Statement-local sets

LiveVariableAnalysis::DefUsesVisitor::DefUsesVisitor(IST::ASTBase *statement, std::size_t variableCount)
    : statement(statement), primed(variableCount), unprimed(variableCount), enforcePrimed(variableCount),
      enforceUnprimed(variableCount) {}

LiveVariableAnalysis::DefUsesVisitor::~DefUsesVisitor() = default;

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ExprVar &expr) {
  setIndex(expr.primed ? primed : unprimed, expr.symbol);
}

static std::size_t globalCountOf(const IST::ASTBase &statement) {
  return statement.owner->table->globals.symbols.size();
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAssert &s) {
  s.condition->accept(*this);
  s.use |= unprimed;
  orGlobalPart(s.read, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAssume &s) {
  s.condition->accept(*this);
  s.use |= unprimed;
  s.mod |= unprimed;
  orGlobalPart(s.read, unprimed, globalCountOf(s));
  orGlobalPart(s.write, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTGoto &s) {
  if (!s.guard)
    return;
  s.guard->accept(*this);
  s.use |= unprimed;
  orGlobalPart(s.read, unprimed, globalCountOf(s));
  orGlobalPart(s.write, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTReturn &s) {
  for (const IST::ExprPtr &value : s.values)
    value->accept(*this);
  s.use |= unprimed;
  orGlobalPart(s.read, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTCall &s) {
  for (const IST::ExprPtr &argument : s.arguments)
    argument->accept(*this);
  s.use |= unprimed;
  orGlobalPart(s.read, unprimed, globalCountOf(s));
  for (const IST::Symbol *target : s.returnTargets) {
    if (!target)
      continue;
    setIndex(s.def, target);
    setIndex(s.mod, target);
    if (target->getKind() == IST::GLOBAL)
      setIndex(s.write, target);
  }
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAssign &s) {
  for (const IST::ASTAssign::Assignment &pair : s.assignments) {
    setIndex(s.def, pair.first);
    setIndex(s.mod, pair.first);
  }
  if (s.constrain)
    s.constrain->accept(*this);
  s.use |= unprimed;
  s.use |= primed - s.def;
  s.mod |= unprimed;
  s.mod |= primed;
  unprimed.reset();
  primed.reset();
  for (const IST::ASTAssign::Assignment &pair : s.assignments) {
    pair.second->accept(*this);
    s.use |= unprimed;
    s.mod |= unprimed;
    unprimed.reset();
  }
  primed.reset();
  if (s.mod.intersects(enforcePrimed) || s.mod.intersects(enforceUnprimed)) {
    s.use |= enforcePrimed;
    s.use |= enforceUnprimed;
    s.mod |= enforcePrimed;
    s.mod |= enforceUnprimed;
  }
  s.write.reset();
  orGlobalPart(s.write, s.mod, globalCountOf(s));
  s.read = s.write;
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTDead &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTSkip &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAtomicBegin &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAtomicEnd &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTThreadStart &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTThreadEnd &) {}

// ---------------------------------------------------------------------------

LiveVariableAnalysis::LiveVariableAnalysis(IST &program) : program(program) {}

LiveVariableAnalysis::~LiveVariableAnalysis() = default;

LiveVariableSolver &LiveVariableAnalysis::solverFor() {
  if (!solver)
    solver = std::make_unique<LiveVariableSolver>(program);
  return *solver;
}

void LiveVariableAnalysis::initialise() {
  BlockBuilderVisitor builder;
  builder.build(program);
  const std::size_t globalCount = program.globals.symbols.size();
  for (IST::ASTFunction *function : program.functions) {
    const std::size_t width = globalCount + function->symbols.size();
    function->lifeVarInit = true;
    function->use = VariableSet(globalCount);
    function->def = VariableSet(globalCount);
    function->ref = VariableSet(globalCount);
    function->mod = VariableSet(globalCount);
    for (IST::ASTBase *s : function->statements) {
      for (VariableSet *set : {&s->use, &s->def, &s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut, &s->localLiveIn,
                               &s->localLiveOut, &s->mod, &s->ref, &s->cumulatedMod}) {
        set->clear();
        set->resize(width);
      }
      for (VariableSet *set : {&s->read, &s->write, &s->readInfty, &s->writeInfty, &s->atomicRead, &s->atomicWrite}) {
        set->clear();
        set->resize(globalCount);
      }
    }
    // The enforce clause is the same for every statement of the function.
    DefUsesVisitor visitor(nullptr, width);
    const IST::ExprPtr &enforce = function->enforce ? function->enforce : IST::constTrue();
    enforce->accept(visitor);
    visitor.enforcePrimed.swap(visitor.primed);
    visitor.enforceUnprimed.swap(visitor.unprimed);
    for (IST::ASTBase *s : function->statements) {
      visitor.statement = s;
      visitor.primed.reset();
      visitor.unprimed.reset();
      s->accept(visitor);
    }
  }
}

void LiveVariableAnalysis::run() {
  initialise();
  solver.reset();
  phase1();
  phase2();
  computeModRefSets();
  computeReadWriteSets();
}

// One step of the analysis between its progress texts.
static void runStep(const char *text, LiveVariableSolver &solver, void (LiveVariableSolver::*step)()) {
  std::cout << text << flushForTerminal;
  (solver.*step)();
  std::cout << " done.\n";
}

void LiveVariableAnalysis::phase1() { runStep("Phase 1...", solverFor(), &LiveVariableSolver::phase1); }

void LiveVariableAnalysis::phase2() { runStep("Phase 2...", solverFor(), &LiveVariableSolver::phase2); }

void LiveVariableAnalysis::computeModRefSets() {
  runStep("Computing mod-ref-sets...", solverFor(), &LiveVariableSolver::modRef);
}

void LiveVariableAnalysis::computeReadWriteSets() {
  runStep("Computing read-write-sets...", solverFor(), &LiveVariableSolver::readWrite);
}

// ---------------------------------------------------------------------------
// The fixpoint solver

LiveVariableSolver::LiveVariableSolver(IST &program) : program(program), globalCount(program.globals.symbols.size()) {
  BlockBuilderVisitor builder;
  builder.build(program);
  const std::size_t functionCount = program.functions.size();
  std::unordered_map<const IST::ASTFunction *, int> indexOf;
  widths.resize(functionCount);
  localMasks.resize(functionCount);
  firstOf.assign(functionCount, -1);
  firstReturnOf.assign(functionCount, -1);
  callsOf.resize(functionCount);
  returnsOf.resize(functionCount);
  startsOf.resize(functionCount);
  callSiteIdsOf.resize(functionCount);
  for (std::size_t f = 0; f < functionCount; ++f) {
    IST::ASTFunction *function = program.functions[f];
    indexOf.emplace(function, static_cast<int>(f));
    widths[f] = globalCount + function->symbols.size();
    localMasks[f] = VariableSet(widths[f]);
    for (std::size_t bit = globalCount; bit < widths[f]; ++bit)
      localMasks[f].set(bit);
    if (!function->statements.empty())
      firstOf[f] = static_cast<int>(statements.size());
    for (IST::ASTBase *s : function->statements) {
      const int id = static_cast<int>(statements.size());
      statements.push_back(s);
      functionOf.push_back(static_cast<int>(f));
      if (s->kind == IST::RETURN)
        returnsOf[f].push_back(id);
    }
  }
  const std::size_t n = statements.size();
  // Statement -> id: its number or its block locate it in its function's
  // list; anything else goes through a map made only when needed.
  std::unordered_map<const IST::ASTBase *, int> idOf;
  bool idMapMade = false;
  auto idIn = [&](const IST::ASTBase *s) -> int {
    if (!s)
      return -1;
    auto function = indexOf.find(s->owner);
    if (function != indexOf.end() && firstOf[function->second] >= 0) {
      const std::vector<IST::ASTBase *> &list = s->owner->statements;
      const std::size_t number = static_cast<std::size_t>(s->number);
      if (s->number >= 0 && number < list.size() && list[number] == s)
        return firstOf[function->second] + static_cast<int>(number);
      if (s->block && s->block->num >= 2) {
        const std::size_t position = static_cast<std::size_t>(s->block->num - 2);
        if (position < list.size() && list[position] == s)
          return firstOf[function->second] + static_cast<int>(position);
      }
    }
    if (!idMapMade) {
      for (std::size_t id = 0; id < n; ++id)
        idOf.emplace(statements[id], static_cast<int>(id));
      idMapMade = true;
    }
    auto found = idOf.find(s);
    return found == idOf.end() ? -1 : found->second;
  };
  callSiteFunctionOf.assign(n, -1);
  for (std::size_t f = 0; f < functionCount; ++f) {
    IST::ASTFunction *function = program.functions[f];
    if (const ControlFlowGraph *graph = function->controlFlowGraph)
      for (const Block *predecessor : graph->exit->pred)
        if (predecessor->statement && predecessor->statement->kind == IST::RETURN) {
          firstReturnOf[f] = idIn(predecessor->statement);
          break;
        }
    for (const IST::ASTCall *site : function->callSites) {
      const int id = idIn(site);
      if (id >= 0) {
        callSiteIdsOf[f].push_back(id);
        callSiteFunctionOf[id] = static_cast<int>(f);
      }
    }
  }
  std::vector<std::pair<int, int>> edges;
  edges.reserve(n + n / 4);
  calleeOf.assign(n, -1);
  startedOf.assign(n, -1);
  for (std::size_t id = 0; id < n; ++id) {
    const IST::ASTBase *s = statements[id];
    if (const Block *block = s->block) {
      for (const Block *successor : block->succ)
        if (successor->statement) {
          const int target = idIn(successor->statement);
          if (target >= 0)
            edges.emplace_back(static_cast<int>(id), target);
        }
    }
    const IST::ASTFunction *target = nullptr;
    if (s->kind == IST::CALL)
      target = s->asCall()->callee;
    else if (s->kind == IST::THREAD_START)
      target = s->asThreadStart()->function;
    auto found = target ? indexOf.find(target) : indexOf.end();
    if (found == indexOf.end())
      continue;
    if (s->kind == IST::CALL)
      callsOf[found->second].push_back(static_cast<int>(id));
    else
      startsOf[found->second].push_back(static_cast<int>(id));
    if (firstOf[found->second] < 0)
      continue;
    (s->kind == IST::CALL ? calleeOf : startedOf)[id] = found->second;
  }
  successors.build(n, edges, /*reversed=*/false);
  predecessors.build(n, edges, /*reversed=*/true);
}

void LiveVariableSolver::Adjacency::build(std::size_t n, const std::vector<std::pair<int, int>> &edges, bool reversed) {
  offsets.assign(n + 1, 0);
  for (const auto &edge : edges)
    ++offsets[static_cast<std::size_t>(reversed ? edge.second : edge.first) + 1];
  for (std::size_t i = 0; i < n; ++i)
    offsets[i + 1] += offsets[i];
  targets.resize(edges.size());
  std::vector<int> fill(offsets.begin(), offsets.end() - 1);
  for (const auto &edge : edges) {
    const int from = reversed ? edge.second : edge.first;
    targets[static_cast<std::size_t>(fill[from]++)] = reversed ? edge.first : edge.second;
  }
}

// A global stays dead after a thread start only if the started thread, too,
// assigns it before reading it.
void LiveVariableSolver::keepDeadGlobals(VariableSet &dead, const VariableSet &deadInStarted) const {
  for (std::size_t bit = dead.find_first(); bit != VariableSet::npos && bit < globalCount; bit = dead.find_next(bit))
    if (bit >= deadInStarted.size() || !deadInStarted.test(bit))
      dead.reset(bit);
}

// Seeds the unions of the call sites' in-sets that returns add to their out-sets.
void LiveVariableSolver::seedCallSiteUnions(bool phaseOne) {
  callSiteUnions.assign(program.functions.size(), VariableSet(globalCount));
  for (std::size_t f = 0; f < program.functions.size(); ++f)
    for (int site : callSiteIdsOf[f])
      orGlobalPart(callSiteUnions[f], phaseOne ? statements[site]->localLiveIn : statements[site]->liveIn, globalCount);
}

// After a call's in-set changed: grow its callee's call-site union and, when
// it grew, queue the callee's returns.
template <typename Enqueue> void LiveVariableSolver::noteCallSite(int id, const VariableSet &in, Enqueue enqueue) {
  const int f = callSiteFunctionOf[id];
  if (f < 0)
    return;
  scratch2 = callSiteUnions[f];
  orGlobalPart(callSiteUnions[f], in, globalCount);
  if (callSiteUnions[f] == scratch2)
    return;
  for (int ret : returnsOf[f])
    enqueue(ret);
}

template <typename Update, typename Dependents>
bool LiveVariableSolver::solve(bool backwards, Update update, Dependents dependents, std::size_t budget) {
  std::deque<int> work;
  std::vector<char> queued(statements.size(), 1);
  for (std::size_t f = 0; f < program.functions.size(); ++f) {
    const int first = firstOf[f];
    if (first < 0)
      continue;
    const int count = static_cast<int>(program.functions[f]->statements.size());
    for (int k = 0; k < count; ++k)
      work.push_back(backwards ? first + count - 1 - k : first + k);
  }
  auto enqueue = [&](int id) {
    if (id >= 0 && !queued[id]) {
      queued[id] = 1;
      work.push_back(id);
    }
  };
  std::size_t changes = 0;
  while (!work.empty()) {
    const int id = work.front();
    work.pop_front();
    queued[id] = 0;
    if (update(id)) {
      if (++changes > budget)
        return false;
      dependents(id, enqueue);
    }
  }
  return true;
}

bool LiveVariableSolver::phase1Round(PhaseOneMode mode, std::size_t budget) {
  const bool live = mode != PhaseOneMode::DeadOnly;
  const bool dead = mode == PhaseOneMode::Full || mode == PhaseOneMode::DeadOnly;
  const bool kill = mode == PhaseOneMode::Full || mode == PhaseOneMode::LiveOnly;
  auto update = [&](int id) {
    IST::ASTBase &s = *statements[id];
    const int f = functionOf[id];
    bool changed = false;
    if (calleeOf[id] >= 0) {
      const int callee = calleeOf[id];
      const IST::ASTBase &entry = *statements[firstOf[callee]];
      const IST::ASTBase *next = s.getNext();
      if (live) {
        if (firstReturnOf[callee] >= 0) {
          scratch2 = statements[firstReturnOf[callee]]->localLiveOut;
          if (kill)
            scratch2 -= entry.deadIn;
          scratch2 |= entry.localLiveIn;
        } else {
          scratch2 = entry.localLiveIn;
        }
        if (next && next->localLiveIn.size() == widths[f]) {
          scratch = next->localLiveIn;
          scratch &= localMasks[f];
        } else {
          scratch.resize(widths[f]);
          scratch.reset();
        }
        orGlobalPart(scratch, scratch2, globalCount);
        changed |= store(s.localLiveOut, scratch);
      }
      if (dead) {
        if (next && next->deadIn.size() == widths[f]) {
          scratch = next->deadIn;
          scratch &= localMasks[f];
        } else {
          scratch.resize(widths[f]);
          scratch.reset();
        }
        orGlobalPart(scratch, entry.deadIn, globalCount);
        changed |= store(s.deadOut, scratch);
      }
    } else if (s.kind == IST::RETURN) {
      if (live) {
        scratch = s.localLiveOut;
        orGlobalPart(scratch, callSiteUnions[f], globalCount);
        changed |= store(s.localLiveOut, scratch);
      }
    } else {
      const Adjacency::Range next = successors[id];
      const IST::ASTBase *started = startedEntry(id);
      if (live) {
        scratch.resize(widths[f]);
        scratch.reset();
        for (int t : next)
          scratch |= statements[t]->localLiveIn;
        if (started)
          orGlobalPart(scratch, started->localLiveIn, globalCount);
        changed |= store(s.localLiveOut, scratch);
      }
      if (dead) {
        scratch.resize(widths[f]);
        if (next.empty()) {
          scratch.set();
        } else {
          scratch = statements[next.front()]->deadIn;
          for (std::size_t k = 1; k < next.size(); ++k)
            scratch &= statements[next[k]]->deadIn;
        }
        if (started)
          keepDeadGlobals(scratch, started->deadIn);
        changed |= store(s.deadOut, scratch);
      }
    }
    if (live) {
      scratch = s.localLiveOut;
      scratch -= s.def;
      scratch |= s.use;
      if (calleeOf[id] >= 0) {
        // The callee runs before the return values are assigned: what it
        // reads stays live before the call even when the call assigns it.
        orGlobalPart(scratch, statements[firstOf[calleeOf[id]]]->localLiveIn, globalCount);
      }
      changed |= store(s.localLiveIn, scratch);
    }
    if (!dead)
      return changed;
    scratch = s.deadOut;
    scratch -= s.use;
    scratch |= s.def;
    if (calleeOf[id] >= 0) {
      // Likewise a return target the callee may read first is not dead.
      const VariableSet &calleeReads = statements[firstOf[calleeOf[id]]]->localLiveIn;
      for (std::size_t bit = calleeReads.find_first(); bit != VariableSet::npos && bit < globalCount;
           bit = calleeReads.find_next(bit))
        if (s.def.test(bit))
          scratch.reset(bit);
    }
    changed |= store(s.deadIn, scratch);
    return changed;
  };
  auto dependents = [&](int id, auto enqueue) {
    const int f = functionOf[id];
    for (int p : predecessors[id])
      enqueue(p);
    if (id == firstOf[f] || id == firstReturnOf[f])
      for (int call : callsOf[f])
        enqueue(call);
    if (id == firstOf[f])
      for (int start : startsOf[f])
        enqueue(start);
    if (statements[id]->kind == IST::CALL)
      noteCallSite(id, statements[id]->localLiveIn, enqueue);
  };
  if (live)
    seedCallSiteUnions(/*phaseOne=*/true);
  return solve(/*backwards=*/true, update, dependents, budget);
}

// Clears the phase-1 sets to their initial, empty state.
void LiveVariableSolver::clearPhaseOneSets(bool live, bool dead) {
  for (std::size_t id = 0; id < statements.size(); ++id) {
    IST::ASTBase &s = *statements[id];
    const std::size_t width = widths[functionOf[id]];
    for (VariableSet *set : {&s.localLiveIn, &s.localLiveOut, &s.deadIn, &s.deadOut}) {
      const bool liveSet = set == &s.localLiveIn || set == &s.localLiveOut;
      if (liveSet ? live : dead) {
        set->resize(width);
        set->reset();
      }
    }
  }
}

// Phase 1 in three monotone rounds, each a least fixpoint from empty sets:
// liveness with calls passing everything live after them through the callee
// (a superset of any liveness), the dead sets with "read first by the callee"
// taken from that superset (so no more dead than before), and liveness again
// with calls dropping those dead sets. Sound, and it always ends.
void LiveVariableSolver::phase1Stratified() {
  clearPhaseOneSets(/*live=*/true, /*dead=*/true);
  phase1Round(PhaseOneMode::LiveNoKill, static_cast<std::size_t>(-1));
  phase1Round(PhaseOneMode::DeadOnly, static_cast<std::size_t>(-1));
  clearPhaseOneSets(/*live=*/true, /*dead=*/false);
  phase1Round(PhaseOneMode::LiveOnly, static_cast<std::size_t>(-1));
}

void LiveVariableSolver::phase1() {
  // A monotone run changes each of the four sets of a statement at most
  // once per variable; the budget leaves room for the few retreats that
  // settle, and stops an iteration that goes round for ever.
  std::size_t bits = 0;
  for (std::size_t id = 0; id < statements.size(); ++id)
    bits += widths[functionOf[id]] + 1;
  if (!phase1Round(PhaseOneMode::Full, 16 * bits + 1024))
    phase1Stratified();
  for (std::size_t f = 0; f < program.functions.size(); ++f) {
    if (firstOf[f] < 0)
      continue;
    const IST::ASTBase &first = *statements[firstOf[f]];
    assignGlobalPart(program.functions[f]->use, globalCount, first.localLiveIn, globalCount);
    assignGlobalPart(program.functions[f]->def, globalCount, first.deadIn, globalCount);
  }
}

void LiveVariableSolver::phase2() {
  auto update = [&](int id) {
    IST::ASTBase &s = *statements[id];
    const int f = functionOf[id];
    bool changed = false;
    if (calleeOf[id] >= 0) {
      const int callee = calleeOf[id];
      const IST::ASTFunction &calleeFunction = *program.functions[callee];
      const IST::ASTBase *next = s.getNext();
      if (next && next->liveIn.size() == widths[f])
        scratch = next->liveIn;
      else {
        scratch.resize(widths[f]);
        scratch.reset();
      }
      if (firstReturnOf[callee] >= 0)
        orGlobalPart(scratch, statements[firstReturnOf[callee]]->liveOut, globalCount);
      for (std::size_t bit = calleeFunction.def.find_first(); bit != VariableSet::npos;
           bit = calleeFunction.def.find_next(bit))
        if (bit < globalCount && bit < scratch.size())
          scratch.reset(bit);
      orGlobalPart(scratch, calleeFunction.use, globalCount);
      changed |= store(s.liveOut, scratch);
    } else if (s.kind == IST::RETURN) {
      scratch = s.liveOut;
      orGlobalPart(scratch, callSiteUnions[f], globalCount);
      changed |= store(s.liveOut, scratch);
    } else {
      scratch.resize(widths[f]);
      scratch.reset();
      for (int t : successors[id])
        scratch |= statements[t]->liveIn;
      if (const IST::ASTBase *started = startedEntry(id))
        orGlobalPart(scratch, started->liveIn, globalCount);
      changed |= store(s.liveOut, scratch);
    }
    scratch = s.liveOut;
    scratch -= s.def;
    scratch |= s.use;
    if (calleeOf[id] >= 0)
      orGlobalPart(scratch, program.functions[calleeOf[id]]->use, globalCount); // read before the assignment
    changed |= store(s.liveIn, scratch);
    return changed;
  };
  auto dependents = [&](int id, auto enqueue) {
    const int f = functionOf[id];
    for (int p : predecessors[id])
      enqueue(p);
    if (id == firstReturnOf[f])
      for (int call : callsOf[f])
        enqueue(call);
    if (id == firstOf[f])
      for (int start : startsOf[f])
        enqueue(start);
    if (statements[id]->kind == IST::CALL)
      noteCallSite(id, statements[id]->liveIn, enqueue);
  };
  seedCallSiteUnions(/*phaseOne=*/false);
  solve(/*backwards=*/true, update, dependents);
}

void LiveVariableSolver::modRef() {
  auto update = [&](int id) {
    IST::ASTBase &s = *statements[id];
    IST::ASTFunction &function = *program.functions[functionOf[id]];
    scratch = s.mod;
    scratch2 = s.use;
    for (int q : predecessors[id]) {
      const IST::ASTBase &predecessor = *statements[q];
      scratch |= predecessor.cumulatedMod;
      scratch2 |= predecessor.ref;
      if (predecessor.kind == IST::CALL)
        if (const IST::ASTFunction *callee = predecessor.asCall()->callee) {
          orGlobalPart(scratch, callee->mod, globalCount);
          orGlobalPart(scratch2, callee->ref, globalCount);
        }
    }
    bool functionChanged = false;
    if (s.kind == IST::RETURN) {
      const std::size_t modCount = function.mod.count(), refCount = function.ref.count();
      orGlobalPart(function.mod, scratch, globalCount);
      orGlobalPart(function.ref, scratch2, globalCount);
      functionChanged = function.mod.count() != modCount || function.ref.count() != refCount;
    }
    bool changed = store(s.cumulatedMod, scratch);
    changed |= store(s.ref, scratch2);
    return changed || functionChanged;
  };
  auto dependents = [&](int id, auto enqueue) {
    for (int t : successors[id])
      enqueue(t);
    if (statements[id]->kind == IST::RETURN)
      for (int call : callsOf[functionOf[id]])
        for (int t : successors[call])
          enqueue(t);
  };
  solve(/*backwards=*/false, update, dependents);
}

// target |= source; answers whether target grew.
static bool unite(VariableSet &target, const VariableSet &source) {
  if (source.size() != target.size() || source.is_subset_of(target))
    return false;
  target |= source;
  return true;
}

void LiveVariableSolver::readWrite() {
  auto update = [&](int id) {
    IST::ASTBase &s = *statements[id];
    const IST::ASTBase *calleeEntry = calleeOf[id] >= 0 ? statements[firstOf[calleeOf[id]]] : nullptr;
    const IST::ASTBase *started = startedEntry(id);
    bool changed = unite(s.readInfty, s.read);
    changed |= unite(s.writeInfty, s.write);
    for (const IST::ASTBase *entry : {calleeEntry, started})
      if (entry) {
        changed |= unite(s.readInfty, entry->readInfty);
        changed |= unite(s.writeInfty, entry->writeInfty);
      }
    for (int t : successors[id]) {
      changed |= unite(s.readInfty, statements[t]->readInfty);
      changed |= unite(s.writeInfty, statements[t]->writeInfty);
    }
    if (s.kind == IST::ATOMIC_END)
      return changed;
    changed |= unite(s.atomicRead, s.read);
    changed |= unite(s.atomicWrite, s.write);
    if (calleeEntry) {
      changed |= unite(s.atomicRead, calleeEntry->atomicRead);
      changed |= unite(s.atomicWrite, calleeEntry->atomicWrite);
    }
    for (int t : successors[id]) {
      changed |= unite(s.atomicRead, statements[t]->atomicRead);
      changed |= unite(s.atomicWrite, statements[t]->atomicWrite);
    }
    return changed;
  };
  auto dependents = [&](int id, auto enqueue) {
    const int f = functionOf[id];
    for (int p : predecessors[id])
      enqueue(p);
    if (id == firstOf[f]) {
      for (int call : callsOf[f])
        enqueue(call);
      for (int start : startsOf[f])
        enqueue(start);
    }
  };
  solve(/*backwards=*/true, update, dependents);
  for (IST::ASTBase *s : statements)
    if (s->kind == IST::ATOMIC_BEGIN) {
      s->read = s->atomicRead;
      s->write = s->atomicWrite;
    }
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("LiveVariableAnalysis");
