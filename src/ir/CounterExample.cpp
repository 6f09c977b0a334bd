// The counterexample bridge: maps a trace over internal statements onto the
// parse-tree statements the program was built from. For every internal step
// it walks the parse tree from the executed thread's previous source
// statement to the source statement of its new internal statement and emits
// one source step per statement on that walk, so lowered conditionals and
// loops, and several internal statements of one source statement, read as
// the source program. A step that ends a walk learns whether its branch was
// taken only from the first move of that thread's next walk.
#include "ir/CounterExample.h"

#include "frontend/BridgeStmtVisitor.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

#include <cassert>
#include <iterator>
#include <map>
#include <ostream>
#include <stdexcept>
#include <tuple>

namespace Internal {
namespace CounterExample {

bool SymbolOrder::operator()(const InternalSymbolTable::Symbol *left, const InternalSymbolTable::Symbol *right) const {
  return left->getUniqueNumber() < right->getUniqueNumber();
}

std::string formatValue(TruthValue value) {
  switch (value) {
  case FALSE:
  case UNKNOWN:
    return "0";
  case TRUE:
    return "1";
  }
  return "?";
}

std::string formatValueNondet(TruthValue value) {
  switch (value) {
  case FALSE:
    return "0";
  case UNKNOWN:
    return "*";
  case TRUE:
    return "1";
  }
  return "?";
}

std::string valueName(TruthValue value) {
  switch (value) {
  case FALSE:
    return "FALSE";
  case UNKNOWN:
    return "UNKNOWN";
  case TRUE:
    return "TRUE";
  }
  return "ERROR";
}

static const char *takenName(Taken taken) {
  switch (taken) {
  case NONE:
    return "NONE";
  case YES:
    return "YES";
  case NO:
    return "NO";
  case DELAYED:
    return "DELAYED";
  }
  return "Internal Error";
}

static void printValues(std::ostream &out, const ValueMap &values) {
  for (const auto &entry : values)
    out << entry.first->getName() << "=" << valueName(entry.second) << " ";
}

std::ostream &printTrace(std::ostream &out, const Trace &steps) {
  out << "[COUNTEREXAMPLE]\n";
  for (const Step &step : steps) {
    out << "[STEP] (executed thread=" << step.executedThread << ")\n";
    printValues(out, step.globalValues);
    for (size_t thread = 0; thread < step.threadLocations.size(); ++thread) {
      const ThreadLocation &location = step.threadLocations[thread];
      out << "\nThread=" << thread << "\tpc=";
      if (location.currentStatement)
        out << location.currentStatement->owner->getName() << ":" << location.currentStatement->number;
      else
        out << "<dead>";
      out << ":{";
      printValues(out, location.localValues);
      out << "} ";
    }
    out << "taken=" << takenName(step.branchTaken) << "\n";
  }
  return out;
}

} // namespace CounterExample
} // namespace Internal

namespace ParseAST {
namespace CounterExample {

// Globals first, then functions by number; within a function the later
// declared variable first.
static std::tuple<int32_t, int32_t, const std::string &> variableKey(const ParseVariable *variable) {
  int32_t functionRank = -1;
  if (variable->kind != ParseVariable::GLOBAL && variable->function)
    functionRank = variable->function->number;
  return std::tuple<int32_t, int32_t, const std::string &>(functionRank, -variable->index, variable->name);
}

bool VariableOrder::operator()(const ParseVariable *left, const ParseVariable *right) const {
  return variableKey(left) < variableKey(right);
}

std::ostream &printLocations(std::ostream &out, const std::vector<ThreadLocation> &locations) {
  for (const ThreadLocation &location : locations) {
    if (!location.currentStatement) {
      out << "<dead>";
      continue;
    }
    out << "{";
    for (const std::string &label : location.currentStatement->labels)
      out << label << ", ";
    out << "}";
  }
  return out;
}

} // namespace CounterExample
} // namespace ParseAST

namespace Internal {
namespace CounterExample {

namespace {

using SourceStep = ParseAST::CounterExample::Step;
using SourceTrace = ParseAST::CounterExample::Trace;
using CallStack = BridgeStmtVisitor::CallStack;
using Path = BridgeStmtVisitor::Path;

// The bridge's running state across the internal steps.
class TraceBridge {
public:
  TraceBridge(const InternalSymbolTable &program, const Trace &steps);

  SourceTrace run();

private:
  // `before` and `after` are the neighbouring internal steps, if any.
  void bridgeStep(const Step &step, const Step *before, const Step *after);
  // Appends one source step with the walking thread `thread` at `statement`;
  // the other threads stay where `previous` has them.
  void emit(const Step &step, int32_t thread, NodeStatement *statement, int32_t mark);
  static ParseAST::CounterExample::ValueMap translate(const ValueMap &values);

  const Trace &steps;
  // Where threads that have not moved yet stand: a skip before main's first
  // statement. It never appears in the result.
  NodeSkip startMarker;
  // Source statement of every thread after the last emitted step.
  std::vector<NodeStatement *> previous;
  std::map<int32_t, CallStack> callStacks;
  // Per thread, the emitted step that ended its last walk and waits for the
  // mark of the thread's next move.
  std::map<int32_t, SourceTrace::iterator> pending;
  SourceTrace result;
};

TraceBridge::TraceBridge(const InternalSymbolTable &program, const Trace &steps)
    : steps(steps), startMarker(program.functions.front()->parseFunction) {
  NodeFunction *entry = program.functions.front()->parseFunction;
  startMarker.next = entry->statements.empty() ? nullptr : entry->statements.front().get();
  if (!steps.empty())
    previous.assign(steps.front().threadLocations.size(), &startMarker);
}

SourceTrace TraceBridge::run() {
  const Step *before = nullptr;
  for (auto step = steps.begin(); step != steps.end(); ++step) {
    const auto after = std::next(step);
    bridgeStep(*step, before, after == steps.end() ? nullptr : &*after);
    before = &*step;
  }
  return std::move(result);
}

static Taken takenOfMark(int32_t mark) {
  if (mark == 1)
    return YES;
  if (mark == 2)
    return NO;
  return NONE;
}

// A statement that starts a thread which continues after it.
static bool startsThread(const NodeStatement *statement) {
  if (dynamic_cast<const NodeStartThread *>(statement))
    return true;
  if (auto *call = dynamic_cast<const NodeCall *>(statement))
    for (const std::string &label : call->labels)
      if (label.compare(0, 6, "ASYNC_") == 0)
        return true;
  return false;
}

// The statement a generated jump or skip leads to without a choice, when it
// has a source statement and is no call (a call's walk enters its callee).
static const InternalSymbolTable::ASTBase *sourceAhead(const InternalSymbolTable::ASTBase *statement) {
  for (size_t hops = 0; statement && !statement->stmt && hops < 64; ++hops) {
    const InternalSymbolTable::ASTGoto *jump = statement->asGoto();
    if (jump && !jump->guard && jump->targets.size() == 1)
      statement = jump->targets.front();
    else if (statement->kind == InternalSymbolTable::SKIP)
      statement = statement->getNext();
    else
      return nullptr;
  }
  return statement && statement->stmt && !statement->asCall() ? statement : nullptr;
}

// Whether the thread's move right after this step returns it into a caller,
// whose walk then shows the thread with the values of this step.
static bool returnsNext(const Step *after, int32_t thread) {
  return after && after->executedThread == thread && static_cast<size_t>(thread) < after->threadLocations.size() &&
         after->threadLocations[thread].currentStatement;
}

void TraceBridge::bridgeStep(const Step &step, const Step *before, const Step *after) {
  const bool last = !after;
  int32_t thread = before ? step.executedThread : 0;
  // Environment steps name no thread of the step; they have no source statement.
  if (thread < 0 || static_cast<size_t>(thread) >= step.threadLocations.size())
    return;
  NodeStatement *prev = static_cast<size_t>(thread) < previous.size() ? previous[thread] : nullptr;

  // Threads new in this step continue after the start statement the
  // executed thread stood at, inside its calls; after anything else their
  // place is unknown.
  if (step.threadLocations.size() > previous.size()) {
    // The start the thread executed; one of N copies of main that has not
    // moved before stands at the start marker, not at it.
    NodeStatement *startedAt = prev;
    if (before && static_cast<size_t>(thread) < before->threadLocations.size() &&
        before->threadLocations[thread].currentStatement && before->threadLocations[thread].currentStatement->stmt)
      startedAt = before->threadLocations[thread].currentStatement->stmt;
    NodeStatement *continuation = startedAt && startsThread(startedAt) ? startedAt->next : nullptr;
    for (size_t other = previous.size(); other < step.threadLocations.size(); ++other) {
      previous.push_back(continuation);
      callStacks[static_cast<int32_t>(other)] = continuation ? callStacks[thread] : CallStack();
    }
  }

  const InternalSymbolTable::ASTBase *internal = step.threadLocations[thread].currentStatement;
  // Generated statements (lowered branches and loops) have no source
  // statement: a thread on a generated jump is shown where the jump leads;
  // else it stays at its last statement until it reaches the next one. Where
  // nothing in the source lies ahead, a step must still show its thread: the
  // last one (after a failing assertion), and one that lands on a generated
  // return (the end of a void function or of a thread) unless the thread's
  // next move returns at once, show it at the statement it executed, with the
  // values after it.
  if (internal && !internal->stmt) {
    const InternalSymbolTable::ASTBase *ahead = sourceAhead(internal);
    if (ahead) {
      internal = ahead;
    } else if ((last || (internal->asReturn() && !returnsNext(after, thread))) && before &&
               static_cast<size_t>(thread) < before->threadLocations.size() &&
               before->threadLocations[thread].currentStatement &&
               before->threadLocations[thread].currentStatement->stmt) {
      NodeStatement *executed = before->threadLocations[thread].currentStatement->stmt;
      const bool shown = !result.empty() && result.back().executedThread == thread &&
                         result.back().threadLocations[thread].currentStatement == executed;
      if (prev == executed) {
        // The failing assertion changes nothing an earlier line of it shows.
        // The line of the arrival keeps waiting for the mark of the move.
        if (!last || !shown)
          emit(step, thread, executed, 3);
        return;
      }
      internal = before->threadLocations[thread].currentStatement;
    } else {
      return;
    }
  }

  Path walk;
  if (!internal) {
    // The thread has ended.
    walk.emplace_back(nullptr, 0);
  } else {
    NodeStatement *target = internal->stmt;
    if (prev) {
      walk = BridgeStmtVisitor().findPath(prev, target, callStacks[thread]);
    } else {
      // No known position (a thread placed nowhere): it appears at its target.
      walk.emplace_back(nullptr, 0);
      walk.emplace_back(target, 3);
      callStacks[thread].clear();
    }
    const InternalSymbolTable::ASTCall *call = internal->asCall();
    if (call && call->callee && call->callee->statements.empty()) {
      // The engines step over a call of an empty function: show the source
      // callee's body up to the return to the caller.
      CallStack fresh;
      Path body = BridgeStmtVisitor().findPath(target, target->next, fresh);
      if (body.size() > 2)
        walk.insert(walk.end(), body.begin() + 1, body.end() - 1);
      walk.emplace_back(target->next, 0);
    }
    // A walk that stays at the statement keeps it waiting for the next move.
    auto waiting = pending.find(thread);
    if (waiting != pending.end())
      waiting->second->branchTaken = takenOfMark(walk.front().second);
    walk.erase(walk.begin());
  }

  for (const auto &entry : walk)
    emit(step, thread, entry.first, entry.second);
  if (walk.empty())
    return;
  if (walk.back().second == 3)
    pending[thread] = std::prev(result.end());
  else
    pending.erase(thread);
  previous[thread] = walk.back().first;
}

void TraceBridge::emit(const Step &step, int32_t thread, NodeStatement *statement, int32_t mark) {
  SourceStep source;
  source.executedThread = step.executedThread;
  source.branchTaken = mark == 3 ? NONE : takenOfMark(mark);
  source.globalValues = translate(step.globalValues);
  source.threadLocations.resize(step.threadLocations.size());
  for (size_t other = 0; other < step.threadLocations.size(); ++other) {
    ParseAST::CounterExample::ThreadLocation &location = source.threadLocations[other];
    NodeStatement *at = static_cast<int32_t>(other) == thread ? statement : previous[other];
    location.currentStatement = at == &startMarker ? nullptr : at;
    location.localValues = translate(step.threadLocations[other].localValues);
  }
  result.push_back(std::move(source));
}

ParseAST::CounterExample::ValueMap TraceBridge::translate(const ValueMap &values) {
  ParseAST::CounterExample::ValueMap translated;
  for (const auto &entry : values)
    if (const ParseVariable *variable = entry.first->getParseSymbol())
      translated[variable] = entry.second;
  return translated;
}

} // namespace

ParseAST::CounterExample::Trace bridgeTrace(const InternalSymbolTable &program, const Trace &steps) {
  assert(!program.functions.empty() && program.functions.front()->parseFunction &&
         "the program's first function is built from main");
  return TraceBridge(program, steps).run();
}

} // namespace CounterExample
} // namespace Internal
