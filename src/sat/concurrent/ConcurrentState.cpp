// Symbolic states of the concurrent SAT engines: copies share every value
// vector until they write it; merging joins two states at the same locations
// under a fresh selector input, which the counterexample resolves later.
#include "sat/concurrent/ConcurrentState.h"

#include "sat/FormulaFactory.h"
#include "sat/SatSolver.h"
#include "support/ProblemStatistics.h"

#include <ostream>
#include <stdexcept>

namespace Sat {
namespace Concurrent {

// Null sorts before any statement and two nulls compare equal; otherwise the function number
// decides, and the statement number breaks ties.
bool StatementLess::operator()(const SatSymbolTable::ASTBase *a, const SatSymbolTable::ASTBase *b) const {
  if (!a || !b)
    return !a && b;
  if (a->function->number != b->function->number)
    return a->function->number < b->function->number;
  return a->number < b->number;
}

// Lexicographic over the common prefix, so a vector that is a prefix of the other sorts first:
// [f1:3] comes before [f1:3, null].
bool LocationLess::operator()(const LocationVector &a, const LocationVector &b) const {
  StatementLess less;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (less(a[i], b[i]))
      return true;
    if (less(b[i], a[i]))
      return false;
  }
  return a.size() < b.size();
}

void ConcurrentState::ThreadState::setLocal(size_t index, Formula_nodet *value) {
  // Copy-on-write: a vector that is absent or shared with another state is replaced by a private
  // copy first, so the sharers keep their values. An absent vector becomes empty, and `at` then
  // throws std::out_of_range for every index.
  if (!locals || locals.use_count() != 1)
    locals = std::make_shared<Values>(locals ? *locals : Values());
  locals->at(index) = value;
}

std::ostream &ConcurrentState::ThreadState::print(std::ostream &os) const {
  // Prints a header line with the local count and pc, then one `index=formula` line per local.
  os << "[THREAD @" << static_cast<const void *>(this) << "] (locals=" << (locals ? locals->size() : 0) << ", index=";
  if (pc)
    os << pc->number;
  else
    os << "end";
  os << ")\n";
  if (locals)
    for (size_t i = 0; i < locals->size(); ++i)
      os << i << "=" << *(*locals)[i] << "\n";
  return os;
}

ConcurrentState::ConcurrentState() { ++ProblemStatistics::instance->constructedStates; }

// The shared pointers are copied rather than the vectors, so the successor shares every value with
// its predecessor until setValue unshares one. `merged` and `mergedFrames` start empty. `at`
// throws if `thread` is out of range.
ConcurrentState::ConcurrentState(ConcurrentState *predecessor, int thread, SatSymbolTable::ASTBase *pc)
    : prev(predecessor), prevThread(thread), globals(predecessor->globals), threads(predecessor->threads),
      guard(predecessor->guard), atomic(predecessor->atomic) {
  threads.at(thread).pc = pc;
  ++ProblemStatistics::instance->constructedStates;
}

ConcurrentState::ConcurrentState(ConcurrentState *predecessor, int thread)
    : prev(predecessor), prevThread(thread), globals(predecessor->globals), threads(predecessor->threads),
      guard(predecessor->guard), atomic(predecessor->atomic) {
  // A negative thread, such as -2 for an environment step, changes no pc.
  if (thread >= 0)
    threads.at(thread).pc = nullptr;
  ++ProblemStatistics::instance->constructedStates;
}

// Does not count a constructed state. `prevThread` follows its thread to the new number. With
// order {1,0} and prevThread 0 it becomes 1; a value found nowhere in `order`, such as -2, is kept
// as is.
ConcurrentState::ConcurrentState(const ConcurrentState &state, const std::vector<int> &order)
    : prev(state.prev), prevThread(state.prevThread), globals(state.globals), guard(state.guard), atomic(state.atomic) {
  threads.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    threads.push_back(state.threads.at(order[i]));
    if (order[i] == state.prevThread)
      prevThread = static_cast<int>(i);
  }
}

ConcurrentState::~ConcurrentState() = default;

// Globals are numbered first and locals after them. With 3 globals, index 4 is local 1 of
// `thread`; `thread` is only read for local indices.
Formula_nodet *ConcurrentState::value(size_t index, int thread) const {
  const size_t count = globalCount();
  if (index < count)
    return globals->at(index);
  const ThreadState &state = threads.at(thread);
  if (!state.locals)
    throw std::out_of_range("local value of a thread without locals");
  return state.locals->at(index - count);
}

// Writing into a vector that another state shares would change that state's value too, so a shared
// vector is copied first.
void ConcurrentState::setGlobal(size_t index, Formula_nodet *formula) {
  if (globals.use_count() != 1)
    globals = std::make_shared<Values>(*globals);
  globals->at(index) = formula;
}

void ConcurrentState::setValue(size_t index, int thread, Formula_nodet *formula) {
  const size_t count = globalCount();
  if (index < count)
    setGlobal(index, formula);
  else
    threads.at(thread).setLocal(index - count, formula);
}

// A null statement, or an index past the statement's bitset, counts as dead.
static bool liveAt(const SatSymbolTable::ASTBase *statement, size_t index) {
  return statement && index < statement->alive.size() && statement->alive.test(index);
}

// A function's live sets end at its return: a global read after a pending
// call returns is live in the callee as well.
static bool liveAfterReturns(const ConcurrentState::ThreadState &state, size_t index) {
  // Each caller frame's pc is the call it waits at, and execution resumes at that call's next
  // statement, so liveness is tested there at every level of the chain.
  for (const ConcurrentState::ThreadState *frame = &state; frame->caller;) {
    const ConcurrentState::ThreadState &caller = frame->caller->threads.at(frame->callerThread);
    if (caller.pc && liveAt(caller.pc->getNext(), index))
      return true;
    frame = &caller;
  }
  return false;
}

// A global is live if any thread still reads it, whether in its current frame or after a pending
// return. A local is tested only at its own thread's pc, and a terminated thread has no live
// locals.
bool ConcurrentState::isAlive(size_t index, int thread) const {
  if (index < globalCount()) {
    for (const ThreadState &state : threads)
      if (state.pc && (liveAt(state.pc, index) || liveAfterReturns(state, index)))
        return true;
    return false;
  }
  const ThreadState &state = threads.at(thread);
  return state.pc && index < state.pc->alive.size() && state.pc->alive.test(index);
}

// Walks back through the predecessors until one has a pc for `thread`, so a terminated thread
// reports the function it ran last. Returns null if no state has one.
SatSymbolTable::Function *ConcurrentState::threadFunction(int thread) const {
  for (const ConcurrentState *state = this; state; state = state->prev)
    if (thread >= 0 && static_cast<size_t>(thread) < state->threads.size() && state->threads[thread].pc)
      return state->threads[thread].pc->function;
  return nullptr;
}

// Takes the table of the first pc found in this state or, failing that, its predecessors.
SatSymbolTable *ConcurrentState::program() const {
  for (const ConcurrentState *state = this; state; state = state->prev)
    for (const ThreadState &thread : state->threads)
      if (thread.pc)
        return thread.pc->function->table;
  return nullptr;
}

std::vector<Internal::InternalSymbolTable::ASTBase *> ConcurrentState::internalPcs() const {
  std::vector<Internal::InternalSymbolTable::ASTBase *> pcs;
  pcs.reserve(threads.size());
  for (const ThreadState &thread : threads)
    pcs.push_back(thread.pc ? thread.pc->getStmt() : nullptr);
  return pcs;
}

LocationVector ConcurrentState::locations() const {
  LocationVector result;
  result.reserve(threads.size());
  for (const ThreadState &thread : threads)
    result.push_back(thread.pc);
  return result;
}

// Counts predecessors, so the initial state has depth 0.
unsigned ConcurrentState::depth() const {
  unsigned result = 0;
  for (const ConcurrentState *state = prev; state; state = state->prev)
    ++result;
  return result;
}

// Only the call statements are compared, not the callers' values; chains of different length fail
// as soon as one side runs out of callers.
bool ConcurrentState::hasSameCallChains(const ConcurrentState &other) const {
  if (threads.size() != other.threads.size())
    return false;
  for (size_t t = 0; t < threads.size(); ++t) {
    const ThreadState *a = &threads[t];
    const ThreadState *b = &other.threads[t];
    while (a->caller || b->caller) {
      if (!a->caller || !b->caller)
        return false;
      const ThreadState &callerA = a->caller->threads.at(a->callerThread);
      const ThreadState &callerB = b->caller->threads.at(b->callerThread);
      if (callerA.pc != callerB.pc)
        return false;
      a = &callerA;
      b = &callerB;
    }
  }
  return true;
}

// The pcs themselves are not compared here; merge expects the locations to be equal already.
bool ConcurrentState::canMergeWith(const ConcurrentState &other) const {
  if (!hasSameCallChains(other))
    return false;
  for (size_t t = 0; t < threads.size(); ++t)
    if (threads[t].parked != other.threads[t].parked)
      return false;
  return true;
}

// Gets `thread + 1` default entries, of which only `thread` is set; `prev` stays null and the
// statistics counter is not incremented.
ConcurrentState::ConcurrentState(const ThreadState &frame, int thread) : threads(thread + 1) {
  threads[thread] = frame;
}

// Element-wise if-then-else of two value vectors; a shared vector is kept.
static std::shared_ptr<ConcurrentState::Values> mergeValues(FormulaFactory &factory, Formula_nodet *selector,
                                                            const std::shared_ptr<ConcurrentState::Values> &theirs,
                                                            const std::shared_ptr<ConcurrentState::Values> &mine) {
  // Identical vectors need no if-then-else. Example: mine [a,b] and theirs [c,d] give [ite(s,c,a),
  // ite(s,d,b)]. Their vector is indexed by the length of mine, and `at` throws if it is shorter.
  if (theirs == mine || !mine || mine->empty())
    return mine;
  auto merged = std::make_shared<ConcurrentState::Values>(*mine);
  for (size_t j = 0; j < merged->size(); ++j)
    (*merged)[j] = factory.mkIte(selector, theirs->at(j), (*merged)[j]);
  return merged;
}

void ConcurrentState::mergeCallers(FormulaFactory &factory, Formula_nodet *selector, ThreadState &mine,
                                   const ThreadState &theirs) {
  // The chains differ here, so a fresh frame state is built from my caller's thread entry, and its
  // locals are joined with their caller's.
  const ThreadState &myCaller = mine.caller->threads.at(mine.callerThread);
  const ThreadState &theirCaller = theirs.caller->threads.at(theirs.callerThread);
  std::shared_ptr<ConcurrentState> frame(new ConcurrentState(myCaller, mine.callerThread));
  ThreadState &copy = frame->threads[mine.callerThread];
  copy.locals = mergeValues(factory, selector, theirCaller.locals, myCaller.locals);
  // Recursion stops where both chains reach the same caller frame, which is then shared as is.
  if (copy.caller != theirCaller.caller || copy.callerThread != theirCaller.callerThread)
    mergeCallers(factory, selector, copy, theirCaller);
  // Returning into the merged frame reads the joined locals. This state keeps ownership of the
  // frame, including the ones the recursion builds.
  mine.caller = frame.get();
  mergedFrames.push_back(std::move(frame));
}

void ConcurrentState::merge(FormulaFactory &factory, const std::shared_ptr<ConcurrentState> &other) {
  // Unshares before the writes below so that states sharing the vector are unaffected.
  if (globals && globals.use_count() != 1)
    globals = std::make_shared<Values>(*globals);
  // A true selector picks the other state's guard and values; a false one keeps this state's.
  Formula_nodet *selector = factory.newVariable();
  guard = factory.mkMux(selector, other->guard, guard);
  for (size_t i = 0; i < globalCount(); ++i)
    (*globals)[i] = factory.mkIte(selector, other->globals->at(i), (*globals)[i]);
  for (size_t t = 0; t < threads.size(); ++t) {
    ThreadState &thread = threads[t];
    // A dead thread's locals are never read again, and its last frame's
    // locals may differ in number from the other state's.
    if (!thread.locals || thread.locals->empty() || !thread.pc)
      continue;
    // Unshares before writing, as for the globals.
    if (thread.locals.use_count() != 1)
      thread.locals = std::make_shared<Values>(*thread.locals);
    const ThreadState &otherThread = other->threads.at(t);
    for (size_t j = 0; j < thread.locals->size(); ++j)
      (*thread.locals)[j] = factory.mkIte(selector, otherThread.locals->at(j), (*thread.locals)[j]);
  }
  // Runs after the locals are joined. Threads with a null pc have no frame to return to and are
  // skipped.
  for (size_t t = 0; t < threads.size(); ++t) {
    const ThreadState &otherThread = other->threads.at(t);
    const bool sameFrames =
        threads[t].caller == otherThread.caller && threads[t].callerThread == otherThread.callerThread;
    if (threads[t].pc && !sameFrames)
      mergeCallers(factory, selector, threads[t], otherThread);
  }
  // The record keeps `other` alive for resolveMerge and the counterexample path.
  merged.push_back({selector, other});
  ++ProblemStatistics::instance->statesMerged;
}

ConcurrentState *ConcurrentState::resolveMerge(const SatSolver &solver) {
  // Newest merge first, because each later merge wraps the earlier if-then-else terms. The first
  // record whose selector evaluates to 2 under the model is taken; if none does, this state itself
  // is the one chosen.
  for (auto record = merged.rbegin(); record != merged.rend(); ++record) {
    Formula_nodet::ValueMemo memo;
    if (record->selector->evaluate(solver, memo) == 2)
      return record->state.get();
  }
  return this;
}

// Prints, for example, "t0:main:3 t1:<dead>".
std::ostream &ConcurrentState::printLocations(std::ostream &os, const LocationVector &locations) {
  for (size_t i = 0; i < locations.size(); ++i) {
    if (i)
      os << " ";
    os << "t" << i << ":";
    if (locations[i])
      os << locations[i]->function->getName() << ":" << locations[i]->number;
    else
      os << "<dead>";
  }
  return os;
}

std::ostream &ConcurrentState::print(std::ostream &os) const {
  os << "[CONCURRENTSTATE @" << static_cast<const void *>(this) << "] (pc=";
  printLocations(os, locations());
  os << ", prevThread=" << prevThread << ", globals=" << globalCount() << ", guard=";
  // The guard is omitted when null.
  if (guard)
    os << *guard;
  os << ")\n";
  for (size_t i = 0; i < globalCount(); ++i)
    os << *(*globals)[i] << "\n";
  for (const ThreadState &thread : threads)
    thread.print(os);
  return os << "\n";
}

} // namespace Concurrent
} // namespace Sat
