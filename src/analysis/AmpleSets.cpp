// Ample-set selection. Pass 1 prefers any invisible thread, pass 2 accepts a
// thread whose step is independent of the other threads' future accesses
// (readInfty/writeInfty). Threads that cannot move are skipped, so a state
// never loses all its successors to the reduction.

#include "analysis/AmpleSets.h"

#include <algorithm>
#include <ostream>

namespace Internal {
namespace Concurrent {

typedef InternalSymbolTable IST;
typedef IST::VariableSet VariableSet;

// Copies the pointers into a StatementVector so the overloads taking plain pointers can call the
// ones taking StatementVector; this costs one copy per call.
static StatementVector constView(const std::vector<IST::ASTBase *> &statements) {
  return StatementVector(statements.begin(), statements.end());
}

// The sets may differ in size. Equal sizes use the bitset intersection; otherwise each bit of a is
// looked up in b, and a bit past b's end counts as absent. E.g. a = {3, 70} of size 80 against b
// of size 64 holding bit 3 meets on bit 3.
bool setsMeet(const VariableSet &a, const VariableSet &b) {
  if (a.size() == b.size())
    return a.intersects(b);
  for (std::size_t bit = a.find_first(); bit != VariableSet::npos; bit = a.find_next(bit))
    if (bit < b.size() && b.test(bit))
      return true;
  return false;
}

// target is first grown to source's size, so from here on it is never shorter. Equal sizes unite
// by |=, and a shorter source is copied bit by bit.
void uniteInto(VariableSet &target, const VariableSet &source) {
  if (target.size() < source.size())
    target.resize(source.size());
  if (target.size() == source.size()) {
    target |= source;
    return;
  }
  for (std::size_t bit = source.find_first(); bit != VariableSet::npos; bit = source.find_next(bit))
    target.set(bit);
}

// Null for a negative thread or one past the end of statements.
static const IST::ASTBase *statementOf(const StatementVector &statements, int thread) {
  if (thread < 0 || static_cast<std::size_t>(thread) >= statements.size())
    return nullptr;
  return statements[static_cast<std::size_t>(thread)];
}

// A thread cannot move when it has no statement, when movable is given and does not mark it, at an
// assumption of constant false, or at a goto with no targets. A null movable leaves every thread
// free.
bool canMove(const StatementVector &statements, int thread, const std::vector<bool> *movable) {
  const IST::ASTBase *s = statementOf(statements, thread);
  if (!s)
    return false;
  if (movable && (static_cast<std::size_t>(thread) >= movable->size() || !(*movable)[thread]))
    return false;
  if (s->kind == IST::ASSUME && s->asAssume()->condition->kind == IST::CONST_FALSE)
    return false;
  if (s->kind == IST::GOTO && s->asGoto()->targets.empty())
    return false;
  return true;
}

static bool hasEnforce(const IST::ASTFunction *function) {
  return function && function->enforce && function->enforce->kind != IST::CONST_TRUE;
}

// A step that may block on some valuations of a state (an assumption, a
// constrained assignment, any step of a function with an enforce clause, a
// call into one) would drop those valuations for every other thread: it
// never forms an ample set alone, whatever it reads and writes.
static bool mayBlock(const IST::ASTBase &s) {
  // An enforce clause on the owning function blocks any of its steps, before the kind is looked
  // at.
  if (hasEnforce(s.owner))
    return true;
  switch (s.kind) {
  case IST::ASSUME:
    return s.asAssume()->condition->kind != IST::CONST_TRUE;
  case IST::ASSIGN:
    return s.asAssign()->constrain && s.asAssign()->constrain->kind != IST::CONST_TRUE;
  case IST::CALL:
    return hasEnforce(s.asCall()->callee);
  default:
    return false;
  }
}

// The cycle proviso: a step on a cycle, or into one, may be postponed forever.
static bool touchesCycle(const IST::ASTBase &s) {
  // A goto looks at its targets and any other step at its successor; null targets are ignored.
  if (s.onCycle)
    return true;
  if (s.kind == IST::GOTO) {
    for (const IST::ASTBase *target : s.asGoto()->targets)
      if (target && target->onCycle)
        return true;
    return false;
  }
  const IST::ASTBase *next = s.getNext();
  return next && next->onCycle;
}

AmpleSets::AmpleSets() = default;

AmpleSets::~AmpleSets() = default;

// Accepts a step that can move, passes the cycle proviso when asked, cannot block, is no call or
// dead statement, and reads and writes nothing. On success threads becomes just this thread; on
// failure it is left as it was.
bool AmpleSets::isInvisible(const StatementVector &statements, ThreadList &threads, int thread, bool cycleCheck,
                            const std::vector<bool> *movable) {
  if (!canMove(statements, thread, movable))
    return false;
  const IST::ASTBase &s = *statementOf(statements, thread);
  if (cycleCheck && touchesCycle(s))
    return false;
  if (mayBlock(s))
    return false;
  if (s.kind == IST::CALL || s.kind == IST::DEAD)
    return false;
  if (s.read.any() || s.write.any())
    return false;
  threads.assign(1, thread);
  return true;
}

bool AmpleSets::isIndependent(const StatementVector &statements, ThreadList &threads, int thread, bool cycleCheck,
                              const std::vector<bool> *movable) {
  if (!canMove(statements, thread, movable))
    return false;
  const IST::ASTBase &s = *statementOf(statements, thread);
  if (cycleCheck && touchesCycle(s))
    return false;
  if (mayBlock(s))
    return false;
  // Starts at s's sizes; uniteInto grows them to the largest set among the others.
  VariableSet othersRead(s.read.size());
  VariableSet othersWrite(s.write.size());
  // The thread itself and threads without a statement add nothing.
  for (int other : threads) {
    if (other == thread)
      continue;
    const IST::ASTBase *o = statementOf(statements, other);
    if (!o)
      continue;
    uniteInto(othersRead, o->readInfty);
    uniteInto(othersWrite, o->writeInfty);
  }
  // Reads may overlap the others' reads; only write conflicts, in either direction, reject the
  // thread.
  if (setsMeet(s.read, othersWrite))
    return false;
  if (setsMeet(s.write, othersRead) || setsMeet(s.write, othersWrite))
    return false;
  threads.assign(1, thread);
  return true;
}

bool AmpleSets::isAmpleThread(const StatementVector &statements, ThreadList &threads, int thread, bool cycleCheck,
                              const std::vector<bool> *movable) {
  // Tries both tests on this one thread; compute instead tries the invisible test on every thread
  // before any independence test.
  return isInvisible(statements, threads, thread, cycleCheck, movable) ||
         isIndependent(statements, threads, thread, cycleCheck, movable);
}

bool AmpleSets::isAmpleThread(const std::vector<IST::ASTBase *> &statements, ThreadList &threads, int thread,
                              bool cycleCheck, const std::vector<bool> *movable) {
  return isAmpleThread(constView(statements), threads, thread, cycleCheck, movable);
}

bool AmpleSets::compute(const StatementVector &statements, ThreadList &threads, const std::vector<bool> *movable) {
  if (threads.empty())
    return false;
  // Copied because a successful test overwrites threads, which the loops could then no longer
  // iterate. Failing tests leave threads intact, so isIndependent still sees every thread.
  const ThreadList candidates = threads;
  for (int thread : candidates)
    if (isInvisible(statements, threads, thread, /*cycleCheck=*/true, movable))
      return true;
  for (int thread : candidates)
    if (isIndependent(statements, threads, thread, /*cycleCheck=*/true, movable))
      return true;
  // No single thread qualifies, and threads still holds every candidate.
  return false;
}

bool AmpleSets::compute(const std::vector<IST::ASTBase *> &statements, ThreadList &threads,
                        const std::vector<bool> *movable) {
  return compute(constView(statements), threads, movable);
}

// Symmetric in a and b; two steps that only read the same variables are not dependent.
bool isDependent(const IST::ASTBase &a, const IST::ASTBase &b) {
  return setsMeet(a.read, b.write) || setsMeet(a.write, b.read) || setsMeet(a.write, b.write);
}

// The older computations' pass 1: a step that touches no shared state and
// cannot stall another thread.
static bool isHarmlessStep(const IST::ASTBase &statement) {
  if (mayBlock(statement))
    return false;
  switch (statement.kind) {
  case IST::SKIP:
  case IST::THREAD_START:
  case IST::THREAD_END:
  case IST::ATOMIC_END:
    return true;
  case IST::ASSUME:
    return statement.asAssume()->condition->kind == IST::CONST_TRUE;
  case IST::ASSERT:
    return statement.asAssert()->condition->kind == IST::CONST_FALSE;
  // A goto counts as harmless only when it is unguarded or guarded by constant true, and none of
  // its targets lies on a cycle.
  case IST::GOTO: {
    const IST::ASTGoto *jump = statement.asGoto();
    if (jump->guard && jump->guard->kind != IST::CONST_TRUE)
      return false;
    return std::none_of(jump->targets.begin(), jump->targets.end(),
                        [](const IST::ASTBase *target) { return target != nullptr && target->onCycle; });
  }
  default:
    return false;
  }
}

// Statements pass 2 of the older computations never picks.
static bool isSkippedInPass2(const IST::ASTBase &statement) {
  switch (statement.kind) {
  case IST::ASSERT:
  case IST::ASSUME:
  case IST::GOTO:
    return true;
  case IST::ASSIGN:
    return statement.asAssign()->constrain->kind != IST::CONST_TRUE;
  default:
    return false;
  }
}

// Takes the first harmless thread in list order. statements must have an entry for every listed
// thread, since the indexing is unchecked.
static bool pickHarmlessThread(const StatementVector &statements, ThreadList &threads) {
  for (int thread : threads) {
    const IST::ASTBase *statement = statements[static_cast<std::size_t>(thread)];
    if (statement != nullptr && isHarmlessStep(*statement)) {
      threads = ThreadList{thread};
      return true;
    }
  }
  return false;
}

// The union of the given set of every other thread's current statement.
template <typename Field>
static VariableSet othersUnion(const StatementVector &statements, const ThreadList &threads, int thread, Field field) {
  // Starts empty and grows to the largest set met; field picks which member set, read or write, is
  // united.
  VariableSet result;
  for (int other : threads) {
    const IST::ASTBase *statement = statements[static_cast<std::size_t>(other)];
    if (other == thread || statement == nullptr)
      continue;
    uniteInto(result, statement->*field);
  }
  return result;
}

// With fewer than two threads there is nothing to reduce. Only the threads' current reads and
// writes count, and the second pass skips assertions, assumptions, gotos and constrained
// assignments. On success threads holds one thread.
bool AmpleSets::computeFromCurrentAccesses(const StatementVector &statements, ThreadList &threads) {
  if (threads.size() < 2)
    return false;
  if (pickHarmlessThread(statements, threads))
    return true;
  for (int thread : threads) {
    const IST::ASTBase *statement = statements[static_cast<std::size_t>(thread)];
    if (statement == nullptr || isSkippedInPass2(*statement))
      continue;
    const VariableSet othersRead = othersUnion(statements, threads, thread, &IST::ASTBase::read);
    const VariableSet othersWrite = othersUnion(statements, threads, thread, &IST::ASTBase::write);
    if (setsMeet(statement->write, othersRead) || setsMeet(statement->write, othersWrite) ||
        setsMeet(statement->read, othersWrite))
      continue;
    threads = ThreadList{thread};
    return true;
  }
  return false;
}

// Like computeFromCurrentAccesses, but its second pass takes only steps that write nothing and
// whose reads no other thread's current step writes. Each rejected thread gets a line on os.
bool AmpleSets::computeFromCurrentReads(const StatementVector &statements, ThreadList &threads, std::ostream &os) {
  if (threads.size() < 2)
    return false;
  if (pickHarmlessThread(statements, threads))
    return true;
  for (int thread : threads) {
    const IST::ASTBase *statement = statements[static_cast<std::size_t>(thread)];
    if (statement == nullptr || isSkippedInPass2(*statement))
      continue;
    if (statement->write.any()) {
      os << "thread " << thread << " writes...\n";
      continue;
    }
    const VariableSet othersWrite = othersUnion(statements, threads, thread, &IST::ASTBase::write);
    if (!setsMeet(statement->read, othersWrite)) {
      threads = ThreadList{thread};
      return true;
    }
    os << "someone else writes threads " << thread << " read variables...\n";
    os << "others_write=" << othersWrite << ", stmt._read=" << statement->read << "\n";
  }
  return false;
}

// Prints the statement numbers with a comma after each, e.g. [LightBlock] {3,7,}; every entry must
// be non-null.
std::ostream &printLightBlock(std::ostream &os, const std::vector<const IST::ASTBase *> &block) {
  os << "[LightBlock] {";
  for (const IST::ASTBase *statement : block)
    os << statement->number << ",";
  return os << "}";
}

} // namespace Concurrent
} // namespace Internal
