// Explicit-state reference semantics of sequential Boolean programs, used to
// check the summarisation engine's verdicts and traces. Expressions are
// evaluated to the set of values they can take: every `*` occurrence is an
// independent choice, so the sets of disjoint subexpressions combine freely.
#include "ReferenceChecker.h"

#include "support/ExpressionValues.h"
#include "support/SourceExpressions.h"

#include "frontend/ParseProgram.h"
#include "frontend/Parser.tab.h"
#include "frontend/SemanticAnalyzer.h"
#include "ir/InternalASTBuilder.h"

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

typedef Internal::InternalSymbolTable IST;
// A valuation is a bit vector: bit i holds the variable with variable index i. Globals sit at bits
// 0 to globals-1, and the current function's symbols start at bit globals.
typedef uint64_t Values;

// Sets of Boolean values are masks: 3 means an expression can take either value, as a * does, and
// 0 means it can take none.
const unsigned CAN_FALSE = 1;
const unsigned CAN_TRUE = 2;

bool bit(Values values, int index) { return (values >> index) & 1u; }
Values withBit(Values values, int index, bool value) {
  return value ? values | (Values(1) << index) : values & ~(Values(1) << index);
}
// single gives the mask of one concrete value, for testing whether an observed value lies in an
// evaluated set.
unsigned single(bool value) { return value ? CAN_TRUE : CAN_FALSE; }

using TestSupport::SourceExpressions;

// Values of a statement's expression as the source writes it (conditionals
// as conditionals), or as built where a pass made it.
unsigned evaluate(const SourceExpressions &source, const IST::ExprBase &expr, Values pre, Values post) {
  // pre and post are the valuations before and after the statement. Callers pass the same
  // valuation twice, except for constrain clauses, which read both.
  return ExpressionValues::evaluate(expr, pre, post, source);
}

// A function without enforce accepts every valuation; otherwise its clause must be able to be
// true.
bool enforceHolds(const SourceExpressions &source, const IST::ASTFunction &function, Values values) {
  return !function.enforce || (evaluate(source, *function.enforce, values, values) & CAN_TRUE);
}

// Every combination of values allowed by the masks, as bit vectors.
std::vector<Values> combinations(const std::vector<unsigned> &masks) {
  // Starts from one empty choice, and each mask keeps or doubles the partial choices. For example,
  // masks {3, 2} give {0, 1} after the first mask and {2, 3} after the second, with bit i holding
  // the value chosen for position i. No masks give the single choice 0, and a zero mask gives
  // none.
  std::vector<Values> result{0};
  for (size_t i = 0; i < masks.size(); ++i) {
    std::vector<Values> next;
    for (Values partial : result) {
      if (masks[i] & CAN_FALSE)
        next.push_back(partial);
      if (masks[i] & CAN_TRUE)
        next.push_back(partial | (Values(1) << i));
    }
    result.swap(next);
  }
  return result;
}

// Summarising reachability over (entry, statement, valuation) triples. An entry is one function
// activated with one valuation, its exits are the valuations it can return with, and its callers
// are the call sites waiting on it. A function reached again with the same values is therefore
// explored once and its exits are reused.
class Search {
public:
  explicit Search(const IST &program) : program(program), source(program), globals(program.globals.symbols.size()) {}

  bool run() {
    if (program.functions.empty())
      return false;
    const IST::ASTFunction *main = program.functions.front();
    // width covers the globals and main's symbols. Every valuation of these bits is a candidate
    // initial state, so the loop below runs 2^width times.
    const size_t width = globals + main->symbols.size();
    // Programs wider than 20 bits are refused with an exception rather than enumerated.
    if (width > 20)
      throw std::runtime_error("reference checker: program too large");
    // Entry 0 is main's initial activation. It stays out of entryIndex, so a call to main from the
    // program gets an entry of its own.
    entries.push_back({main, ~Values(0), {}, {}});
    if (main->statements.empty())
      return false;
    // Initial valuations that break main's enforce start no path.
    for (Values values = 0; values < (Values(1) << width); ++values)
      if (enforceHolds(source, *main, values))
        addEdge(0, main->statements.front(), values);
    // Works breadth-first through the list. The first assertion that can fail ends the search with
    // true; an exhausted list means no assertion can fail.
    while (!work.empty()) {
      auto item = work.front();
      work.pop_front();
      if (step(std::get<0>(item), std::get<1>(item), std::get<2>(item)))
        return true;
    }
    return false;
  }

private:
  // A waiting call site: the caller's entry, the call statement and the caller's whole valuation
  // at the call, which is needed to rebuild the caller's state when the callee returns.
  struct Caller {
    int entry;
    const IST::ASTCall *call;
    Values values;
    bool operator<(const Caller &o) const {
      // Callers are ordered by the call's number rather than its address, and together with entry
      // and values this keeps duplicates out of the callers set.
      return std::tie(entry, call->number, values) < std::tie(o.entry, o.call->number, o.values);
    }
  };
  struct Entry {
    const IST::ASTFunction *function;
    Values values;
    std::set<Values> exits;
    std::set<Caller> callers;
  };

  // A null statement, the end of a statement chain, adds nothing. visited lets each triple enter
  // the work list at most once, which bounds the search.
  void addEdge(int entry, const IST::ASTBase *statement, Values values) {
    if (!statement)
      return;
    if (visited.insert(std::make_tuple(entry, statement, values)).second)
      work.emplace_back(entry, statement, values);
  }

  // Rebuilds the caller's valuation after a return: its own locals come from the call, the globals
  // from the exit, and each non-null return target from exit bit globals+i. For example, with 1
  // global and exit bits g=1, r0=0, a target at index 2 gives the caller g=1 and clears bit 2.
  void applyReturn(const Caller &caller, Values exit) {
    Values values = caller.values;
    for (size_t g = 0; g < globals; ++g)
      values = withBit(values, g, bit(exit, g));
    for (size_t i = 0; i < caller.call->returnTargets.size(); ++i)
      if (const IST::Symbol *target = caller.call->returnTargets[i])
        values = withBit(values, target->getVariableIndex(), bit(exit, globals + i));
    // The caller's enforce is checked on the rebuilt valuation; a valuation that fails it gives no
    // successor.
    if (enforceHolds(source, *caller.call->owner, values))
      addEdge(caller.entry, caller.call->getNext(), values);
  }

  // True when an assertion fails.
  bool step(int entry, const IST::ASTBase *statement, Values values) {
    const IST::ASTFunction &function = *statement->owner;
    switch (statement->kind) {
    // The assertion fails as soon as its condition can be false in this valuation; otherwise the
    // path continues with the values unchanged.
    case IST::ASSERT: {
      const auto &assertion = static_cast<const IST::ASTAssert &>(*statement);
      if (evaluate(source, *assertion.condition, values, values) & CAN_FALSE)
        return true;
      addEdge(entry, statement->getNext(), values);
      return false;
    }
    // An assume whose condition cannot be true cuts the path.
    case IST::ASSUME:
      if (evaluate(source, *static_cast<const IST::ASTAssume &>(*statement).condition, values, values) & CAN_TRUE)
        addEdge(entry, statement->getNext(), values);
      return false;
    // All right-hand sides are evaluated in the pre-state, which makes the assignment parallel.
    // Each combination of their possible values gives one post-state.
    case IST::ASSIGN: {
      const auto &assign = static_cast<const IST::ASTAssign &>(*statement);
      std::vector<unsigned> masks;
      for (const auto &assignment : assign.assignments)
        masks.push_back(evaluate(source, *assignment.second, values, values));
      for (Values choice : combinations(masks)) {
        Values post = values;
        for (size_t i = 0; i < assign.assignments.size(); ++i)
          post = withBit(post, assign.assignments[i].first->getVariableIndex(), bit(choice, i));
        // constrain reads both the pre-state and the post-state and drops the post-states where it
        // cannot be true.
        if (assign.constrain && !(evaluate(source, *assign.constrain, values, post) & CAN_TRUE))
          continue;
        if (enforceHolds(source, function, post))
          addEdge(entry, statement->getNext(), post);
      }
      return false;
    }
    case IST::CALL: {
      const auto &call = static_cast<const IST::ASTCall &>(*statement);
      const IST::ASTFunction &callee = *call.callee;
      // A callee without statements is stepped over with the caller's values unchanged, provided
      // the callee's enforce can hold on them.
      if (callee.statements.empty()) {
        if (enforceHolds(source, callee, values))
          addEdge(entry, statement->getNext(), values);
        return false;
      }
      std::vector<unsigned> masks;
      for (const auto &argument : call.arguments)
        masks.push_back(evaluate(source, *argument, values, values));
      // Callee symbols past the parameters are locals and may start with either value.
      for (size_t i = call.arguments.size(); i < callee.symbols.size(); ++i)
        masks.push_back(CAN_FALSE | CAN_TRUE);
      // The callee keeps the caller's globals and holds its own symbols from bit globals on. For
      // example, with 2 globals, caller values 0b1101 keep 0b01, and the argument choice 0b1 gives
      // callee values 0b101.
      const Values globalPart = values & ((Values(1) << globals) - 1);
      for (Values choice : combinations(masks)) {
        const Values calleeValues = globalPart | (choice << globals);
        if (!enforceHolds(source, callee, calleeValues))
          continue;
        // A new (callee, values) pair gets a fresh entry that starts at the callee's first
        // statement; an existing pair is reused without being explored again.
        auto key = std::make_pair(&callee, calleeValues);
        auto found = entryIndex.find(key);
        int id;
        if (found == entryIndex.end()) {
          id = entries.size();
          entries.push_back({&callee, calleeValues, {}, {}});
          entryIndex.emplace(key, id);
          addEdge(id, callee.statements.front(), calleeValues);
        } else {
          id = found->second;
        }
        const Caller caller{entry, &call, values};
        // A newly registered caller receives every exit found so far, and exits found later reach
        // it through the RETURN case. Each caller and exit are therefore combined whichever
        // arrives first. The loop runs over a copy of the exits.
        if (entries[id].callers.insert(caller).second)
          for (Values exit : std::vector<Values>(entries[id].exits.begin(), entries[id].exits.end()))
            applyReturn(caller, exit);
      }
      return false;
    }
    case IST::RETURN: {
      // A return in main's initial activation has no caller and ends the path.
      if (entry == 0)
        return false;
      const auto &ret = static_cast<const IST::ASTReturn &>(*statement);
      std::vector<unsigned> masks;
      for (const auto &value : ret.values)
        masks.push_back(evaluate(source, *value, values, values));
      const Values globalPart = values & ((Values(1) << globals) - 1);
      for (Values choice : combinations(masks)) {
        // An exit keeps the callee's globals and puts return value i at bit globals+i, the layout
        // that applyReturn reads.
        const Values exit = globalPart | (choice << globals);
        // Only a new exit is passed on, and it goes to a copy of the callers known now.
        if (entries[entry].exits.insert(exit).second)
          for (const Caller &caller : std::vector<Caller>(entries[entry].callers.begin(), entries[entry].callers.end()))
            applyReturn(caller, exit);
      }
      return false;
    }
    case IST::GOTO: {
      const auto &jump = static_cast<const IST::ASTGoto &>(*statement);
      // An unguarded goto may go to any of its targets.
      if (!jump.guard) {
        for (const IST::ASTBase *target : jump.targets)
          addEdge(entry, target, values);
        return false;
      }
      // A guarded goto goes to its first target where the guard can be true and to its second
      // where it can be false; a * guard takes both.
      const unsigned mask = evaluate(source, *jump.guard, values, values);
      if ((mask & CAN_TRUE) && !jump.targets.empty())
        addEdge(entry, jump.targets[0], values);
      if ((mask & CAN_FALSE) && jump.targets.size() > 1)
        addEdge(entry, jump.targets[1], values);
      return false;
    }
    // Other statement kinds change no values and pass to the next statement.
    default:
      addEdge(entry, statement->getNext(), values);
      return false;
    }
  }

  const IST &program;
  const SourceExpressions source;
  const size_t globals;
  std::vector<Entry> entries; // entry 0: the initial activation of main
  // Maps a callee and its entry valuation to that activation's index in entries.
  std::map<std::pair<const IST::ASTFunction *, Values>, int> entryIndex;
  // visited holds every triple ever queued, and work holds the triples still waiting to be
  // stepped, in breadth-first order.
  std::set<std::tuple<int, const IST::ASTBase *, Values>> visited;
  std::deque<std::tuple<int, const IST::ASTBase *, Values>> work;
};

// Packs a trace step into the same bit layout, using its globals and the first thread's locals;
// any value other than TRUE counts as false.
Values valuesOf(const Internal::CounterExample::Step &step) {
  Values values = 0;
  for (const auto &entry : step.globalValues)
    values = withBit(values, entry.first->getVariableIndex(), entry.second == Internal::CounterExample::TRUE);
  for (const auto &entry : step.threadLocations.front().localValues)
    values = withBit(values, entry.first->getVariableIndex(), entry.second == Internal::CounterExample::TRUE);
  return values;
}

} // namespace

ReferenceChecker::ReferenceChecker(const Internal::InternalSymbolTable &program) : program(program) {}

// Each call runs a new search from scratch.
bool ReferenceChecker::assertionCanFail() { return Search(program).run(); }

namespace {

// The SAT-side program leaves out statements without effect on the values (an
// assertion that always holds, a skip, a plain goto), so a trace may pass over
// them: `next` follows `expected` when it is `expected` or lies behind a chain
// of such statements. Passing an assertion keeps the run real either way.
bool follows(const IST::ASTBase *expected, const IST::ASTBase *next) {
  // Walks at most 1000 statements, so a cycle of plain gotos ends with false. For example, an
  // assertion followed by a skip and then an assignment lets the assignment follow the assertion.
  for (int steps = 0; expected && steps < 1000; ++steps) {
    if (expected == next)
      return true;
    switch (expected->kind) {
    case IST::SKIP:
    case IST::DEAD:
    case IST::ASSERT:
      expected = expected->getNext();
      break;
    case IST::GOTO: {
      const auto &jump = static_cast<const IST::ASTGoto &>(*expected);
      // A guarded or multi-target goto is a choice, so it cannot be passed over.
      if (jump.guard || jump.targets.size() != 1)
        return false;
      expected = jump.targets.front();
      break;
    }
    default:
      return false;
    }
  }
  return false;
}

} // namespace

// Checks a counterexample move by move and returns an empty string when it holds, otherwise a
// message about the first step that does not.
std::string ReferenceChecker::replay(const Internal::CounterExample::Trace &trace) {
  if (trace.empty())
    return "empty trace";
  const SourceExpressions source(program);
  const size_t globals = program.globals.symbols.size();
  const Values globalMask = (Values(1) << globals) - 1;
  // Holds the calls the trace has entered, each with the caller's valuation at the call, matched
  // against returns in last-in, first-out order.
  std::vector<std::pair<const IST::ASTCall *, Values>> stack;
  std::vector<const Internal::CounterExample::Step *> steps;
  for (const auto &step : trace)
    steps.push_back(&step);
  const IST::ASTBase *first = steps.front()->threadLocations.front().currentStatement;
  // The first step may lie behind statements the SAT side leaves out, as any
  // later step may.
  if (!first || program.functions.empty() || program.functions.front()->statements.empty() ||
      !follows(program.functions.front()->statements.front(), first))
    return "trace does not start at main's first statement";
  if (!enforceHolds(source, *program.functions.front(), valuesOf(*steps.front())))
    return "initial state violates enforce";
  // Each pair of consecutive steps must be one move of the statement at the first step, with
  // passed-over no-effect statements allowed before the second.
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    const IST::ASTBase *statement = steps[i]->threadLocations.front().currentStatement;
    const IST::ASTBase *next = steps[i + 1]->threadLocations.front().currentStatement;
    const Values values = valuesOf(*steps[i]);
    const Values nextValues = valuesOf(*steps[i + 1]);
    const std::string where = "step " + std::to_string(i) + ": ";
    if (!statement || !next)
      return where + "missing statement";
    const IST::ASTFunction &function = *statement->owner;
    switch (statement->kind) {
    // These statement kinds must leave every value unchanged.
    case IST::ASSERT:
    case IST::SKIP:
    case IST::DEAD:
      if (!follows(statement->getNext(), next) || values != nextValues)
        return where + "bad step over skip/assert";
      break;
    case IST::ASSUME:
      if (!follows(statement->getNext(), next) || values != nextValues ||
          !(evaluate(source, *static_cast<const IST::ASTAssume &>(*statement).condition, values, values) & CAN_TRUE))
        return where + "bad assume";
      break;
    case IST::ASSIGN: {
      const auto &assign = static_cast<const IST::ASTAssign &>(*statement);
      if (!follows(statement->getNext(), next))
        return where + "bad assignment successor";
      // Each assigned value must lie in its right side's set. expected copies those values, so any
      // other differing bit means an unassigned variable changed.
      Values expected = values;
      for (const auto &assignment : assign.assignments) {
        const int index = assignment.first->getVariableIndex();
        if (!(evaluate(source, *assignment.second, values, values) & single(bit(nextValues, index))))
          return where + "assigned value impossible";
        expected = withBit(expected, index, bit(nextValues, index));
      }
      if (expected != nextValues)
        return where + "unassigned variable changed";
      if (assign.constrain && !(evaluate(source, *assign.constrain, values, nextValues) & CAN_TRUE))
        return where + "constrain violated";
      if (!enforceHolds(source, function, nextValues))
        return where + "enforce violated";
      break;
    }
    case IST::GOTO: {
      const auto &jump = static_cast<const IST::ASTGoto &>(*statement);
      if (values != nextValues)
        return where + "goto changed values";
      if (!jump.guard) {
        bool found = false;
        for (const IST::ASTBase *target : jump.targets)
          found = found || follows(target, next);
        if (!found)
          return where + "goto to a non-target";
      } else {
        const unsigned mask = evaluate(source, *jump.guard, values, values);
        const bool toFirst = !jump.targets.empty() && follows(jump.targets[0], next) && (mask & CAN_TRUE);
        const bool toSecond = jump.targets.size() > 1 && follows(jump.targets[1], next) && (mask & CAN_FALSE);
        if (!toFirst && !toSecond)
          return where + "guarded goto took an impossible branch";
      }
      break;
    }
    case IST::CALL: {
      const auto &call = static_cast<const IST::ASTCall &>(*statement);
      const IST::ASTFunction &callee = *call.callee;
      // The next step must be at the callee's first statement, or behind no-effect statements
      // after it.
      if (callee.statements.empty() || !follows(callee.statements.front(), next))
        return where + "call does not enter the callee (next: " + next->owner->getName() + ":" +
               std::to_string(next->number) + ")";
      if ((values & globalMask) != (nextValues & globalMask))
        return where + "call changed globals";
      // Parameter a is bit globals+a of the callee's state; the callee's other locals may hold any
      // value.
      for (size_t a = 0; a < call.arguments.size(); ++a)
        if (!(evaluate(source, *call.arguments[a], values, values) & single(bit(nextValues, globals + a))))
          return where + "argument value impossible";
      if (!enforceHolds(source, callee, nextValues))
        return where + "callee enforce violated";
      // The caller's full valuation is kept so the matching return can be checked.
      stack.emplace_back(&call, values);
      break;
    }
    case IST::RETURN: {
      if (stack.empty())
        return where + "return without caller";
      const IST::ASTCall *call = stack.back().first;
      // After a return, the caller's locals come back from the stack and the globals are the
      // callee's at the return.
      Values expected = (stack.back().second & ~globalMask) | (values & globalMask);
      stack.pop_back();
      if (!follows(call->getNext(), next))
        return where + "return to the wrong statement";
      const auto &ret = static_cast<const IST::ASTReturn &>(*statement);
      // Only non-null targets with a matching returned value take a value from the return; every
      // other caller bit must equal what the stack holds.
      for (size_t r = 0; r < call->returnTargets.size() && r < ret.values.size(); ++r)
        if (const IST::Symbol *target = call->returnTargets[r]) {
          const int index = target->getVariableIndex();
          if (!(evaluate(source, *ret.values[r], values, values) & single(bit(nextValues, index))))
            return where + "returned value impossible";
          expected = withBit(expected, index, bit(nextValues, index));
        }
      if (expected != nextValues)
        return where + "caller state not restored";
      if (!enforceHolds(source, *call->owner, nextValues))
        return where + "caller enforce violated";
      break;
    }
    default:
      return where + "unexpected statement kind";
    }
  }
  // The trace must end at an assertion whose condition can be false in the last step's values.
  const IST::ASTBase *last = steps.back()->threadLocations.front().currentStatement;
  if (!last || last->kind != IST::ASSERT)
    return "trace does not end at an assertion";
  const Values values = valuesOf(*steps.back());
  if (!(evaluate(source, *static_cast<const IST::ASTAssert &>(*last).condition, values, values) & CAN_FALSE))
    return "assertion holds in the last step";
  return "";
}

// Parses with the shared ParseProgram instance, so it is reset first. The file is closed before
// the parse result is checked, then semantic analysis and the internal build follow.
std::shared_ptr<Internal::InternalSymbolTable> loadProgram(const std::string &path) {
  ParseProgram &parseProgram = ParseProgram::instance();
  parseProgram.reset();
  std::FILE *input = std::fopen(path.c_str(), "r");
  if (!input)
    throw std::runtime_error("cannot open " + path);
  resetScanner(input);
  const int result = bpparse();
  std::fclose(input);
  if (result != 0)
    throw std::runtime_error("parse error in " + path);
  SemanticAnalyzer analyzer(parseProgram);
  analyzer.analyze();
  Internal::InternalASTBuilder builder(&parseProgram);
  builder.build();
  return builder.getProgram();
}

// ---------------------------------------------------------------------------
// Programs with threads

namespace {

// One activation on a thread's stack: its function, the statement it is at, and its own symbols as
// bits.
struct Frame {
  const IST::ASTFunction *function;
  const IST::ASTBase *pc;
  Values locals; // bit j: the function's symbol j
};

// A whole concurrent state: shared globals, one call stack per thread, and whether an atomic
// section runs. owner is the thread holding that section, and the moves below also set it to the
// thread that just moved.
struct ConcurrentValues {
  Values globals = 0;
  std::vector<std::vector<Frame>> threads; // an empty stack: terminated
  bool atomic = false;
  int owner = -1;

  // Flattens the state for the visited set. Each stack is preceded by its length, so stacks of
  // different shapes cannot give the same sequence, and statements are compared by address.
  std::vector<uint64_t> key() const {
    std::vector<uint64_t> result{globals, uint64_t(atomic), uint64_t(int64_t(owner))};
    for (const auto &stack : threads) {
      result.push_back(stack.size());
      for (const Frame &frame : stack) {
        result.push_back(reinterpret_cast<uintptr_t>(frame.pc));
        result.push_back(frame.locals);
      }
    }
    return result;
  }
};

// fails marks a move that passed an assertion that can fail in its state.
struct Successor {
  ConcurrentValues state;
  bool fails = false;
};

// Thrown where a stack or thread bound stops a move; run and replay catch it.
class BoundHit {};

class ConcurrentSearch {
public:
  ConcurrentSearch(const IST &program, const ConcurrentReferenceChecker::Settings &settings)
      : program(program), source(program), settings(settings), globals(program.globals.symbols.size()) {}

  // Main runs as settings.copies threads (at least one), each with its own locals. Every
  // assignment of the globals and all copies' locals is enumerated, or only the all-false one with
  // initZero. For example, 2 globals, 1 local and 2 copies give 16 valuations, with copy c's local
  // at bit 2+c.
  std::vector<ConcurrentValues> initialStates() {
    std::vector<ConcurrentValues> result;
    if (program.functions.empty() || program.functions.front()->statements.empty())
      return result;
    const IST::ASTFunction *main = program.functions.front();
    const size_t locals = main->symbols.size();
    const unsigned copies = std::max(1u, settings.copies);
    if (globals + locals * copies > 20)
      throw std::runtime_error("reference checker: program too large");
    const uint64_t width = settings.initZero ? 0 : globals + locals * copies;
    for (Values all = 0; all < (Values(1) << width); ++all) {
      ConcurrentValues state;
      state.globals = all & ((Values(1) << globals) - 1);
      bool allowed = true;
      for (unsigned c = 0; c < copies; ++c) {
        const Values mine = (all >> (globals + c * locals)) & ((Values(1) << locals) - 1);
        // Every copy's locals must meet main's enforce together with the shared globals.
        if (!enforceHolds(source, *main, state.globals | (mine << globals)))
          allowed = false;
        state.threads.push_back({Frame{main, main->statements.front(), mine}});
      }
      if (allowed)
        result.push_back(state);
    }
    return result;
  }

  std::vector<int> enabled(const ConcurrentValues &state) const {
    std::vector<int> result;
    // Inside an atomic section only its owner may move, and no thread moves if the owner has
    // terminated.
    if (state.atomic) {
      if (state.owner >= 0 && static_cast<size_t>(state.owner) < state.threads.size() &&
          !state.threads[state.owner].empty())
        result.push_back(state.owner);
      return result;
    }
    for (size_t t = 0; t < state.threads.size(); ++t)
      if (!state.threads[t].empty())
        result.push_back(static_cast<int>(t));
    return result;
  }

  // The successors of one step of thread t.
  std::vector<Successor> step(const ConcurrentValues &state, int t) {
    std::vector<Successor> result;
    // Only the top frame moves. values joins the globals with the frame's locals in the sequential
    // layout.
    const Frame &top = state.threads[t].back();
    const IST::ASTBase *statement = top.pc;
    const IST::ASTFunction &function = *top.function;
    const Values values = state.globals | (top.locals << globals);
    const Values globalMask = (Values(1) << globals) - 1;
    // Copies the state with thread t's top frame at pc and splits post into globals and locals; a
    // null pc terminates the thread by emptying its stack. Moves made through this lambda record t
    // as owner.
    auto moved = [&](const IST::ASTBase *pc, Values post) {
      Successor successor{state, false};
      successor.state.owner = t;
      successor.state.globals = post & globalMask;
      Frame &frame = successor.state.threads[t].back();
      frame.pc = pc;
      frame.locals = post >> globals;
      if (!pc)
        successor.state.threads[t].clear();
      return successor;
    };
    switch (statement->kind) {
    case IST::ASSERT: {
      // The move past an assertion always exists. It is marked failing when the condition can be
      // false, unless noAssertion is set.
      Successor successor = moved(statement->getNext(), values);
      successor.fails =
          !settings.noAssertion &&
          (evaluate(source, *static_cast<const IST::ASTAssert &>(*statement).condition, values, values) & CAN_FALSE);
      result.push_back(successor);
      break;
    }
    case IST::ASSUME:
      if (evaluate(source, *static_cast<const IST::ASTAssume &>(*statement).condition, values, values) & CAN_TRUE)
        result.push_back(moved(statement->getNext(), values));
      break;
    case IST::ASSIGN: {
      const auto &assign = static_cast<const IST::ASTAssign &>(*statement);
      std::vector<unsigned> masks;
      for (const auto &assignment : assign.assignments)
        masks.push_back(evaluate(source, *assignment.second, values, values));
      for (Values choice : combinations(masks)) {
        Values post = values;
        for (size_t i = 0; i < assign.assignments.size(); ++i)
          post = withBit(post, assign.assignments[i].first->getVariableIndex(), bit(choice, i));
        if (assign.constrain && !(evaluate(source, *assign.constrain, values, post) & CAN_TRUE))
          continue;
        if (enforceHolds(source, function, post))
          result.push_back(moved(statement->getNext(), post));
      }
      break;
    }
    case IST::CALL: {
      const auto &call = static_cast<const IST::ASTCall &>(*statement);
      const IST::ASTFunction &callee = *call.callee;
      if (callee.statements.empty()) {
        result.push_back(moved(statement->getNext(), values));
        break;
      }
      // A call at the stack bound stops the move as a bound hit instead of growing the stack.
      if (state.threads[t].size() >= settings.maxStack)
        throw BoundHit();
      std::vector<unsigned> masks;
      for (const auto &argument : call.arguments)
        masks.push_back(evaluate(source, *argument, values, values));
      for (size_t i = call.arguments.size(); i < callee.symbols.size(); ++i)
        masks.push_back(CAN_FALSE | CAN_TRUE);
      for (Values choice : combinations(masks)) {
        if (!enforceHolds(source, callee, state.globals | (choice << globals)))
          continue;
        Successor successor{state, false};
        successor.state.owner = t;
        // The caller's frame keeps its pc at the call, and the RETURN case reads the return
        // targets from there.
        successor.state.threads[t].push_back(Frame{&callee, callee.statements.front(), choice});
        result.push_back(successor);
      }
      break;
    }
    case IST::RETURN: {
      // Returning from a thread's bottom frame terminates the thread.
      if (state.threads[t].size() == 1) {
        result.push_back(moved(nullptr, values));
        break;
      }
      const auto &ret = static_cast<const IST::ASTReturn &>(*statement);
      const Frame &callerFrame = state.threads[t][state.threads[t].size() - 2];
      const auto &call = static_cast<const IST::ASTCall &>(*callerFrame.pc);
      std::vector<unsigned> masks;
      std::vector<int> targets;
      for (size_t r = 0; r < call.returnTargets.size() && r < ret.values.size(); ++r)
        if (call.returnTargets[r]) {
          masks.push_back(evaluate(source, *ret.values[r], values, values));
          targets.push_back(call.returnTargets[r]->getVariableIndex());
        }
      for (Values choice : combinations(masks)) {
        // Starts from the caller's locals and the current globals, then writes each target's
        // chosen value.
        Values post = state.globals | (callerFrame.locals << globals);
        for (size_t i = 0; i < targets.size(); ++i)
          post = withBit(post, targets[i], bit(choice, i));
        if (!enforceHolds(source, *call.owner, post))
          continue;
        Successor successor{state, false};
        successor.state.owner = t;
        successor.state.threads[t].pop_back();
        Frame &frame = successor.state.threads[t].back();
        frame.pc = call.getNext();
        frame.locals = post >> globals;
        successor.state.globals = post & globalMask;
        result.push_back(successor);
      }
      break;
    }
    case IST::GOTO: {
      const auto &jump = static_cast<const IST::ASTGoto &>(*statement);
      if (!jump.guard) {
        for (const IST::ASTBase *target : jump.targets)
          result.push_back(moved(target, values));
        break;
      }
      const unsigned mask = evaluate(source, *jump.guard, values, values);
      if ((mask & CAN_TRUE) && !jump.targets.empty())
        result.push_back(moved(jump.targets[0], values));
      if ((mask & CAN_FALSE) && jump.targets.size() > 1)
        result.push_back(moved(jump.targets[1], values));
      break;
    }
    case IST::THREAD_START: {
      // A start made while the thread count exceeds maxThreads (zero means no limit) records the
      // thread bound and stops the move.
      if (settings.maxThreads != 0 && state.threads.size() > settings.maxThreads) {
        threadBound = true;
        throw BoundHit();
      }
      const auto &start = static_cast<const IST::ASTThreadStart &>(*statement);
      ConcurrentValues base = state;
      base.owner = t;
      // The starter's continuation past the start is appended as a new thread. Slot t is then
      // replaced by the started function or, for a label target, moved to that label with the same
      // stack.
      std::vector<Frame> starter = base.threads[t];
      starter.back().pc = statement->getNext();
      base.threads.push_back(starter);
      // Inside an atomic section, the appended continuation of the starter becomes the owner.
      if (base.atomic)
        base.owner = static_cast<int>(base.threads.size()) - 1;
      if (start.function) {
        const IST::ASTFunction &started = *start.function;
        // A started function without statements leaves slot t terminated.
        if (started.statements.empty()) {
          base.threads[t].clear();
          result.push_back({base, false});
          break;
        }
        // The started function's symbols may all start with either value.
        std::vector<unsigned> masks(started.symbols.size(), CAN_FALSE | CAN_TRUE);
        for (Values choice : combinations(masks)) {
          Successor successor{base, false};
          successor.state.threads[t] = {Frame{&started, started.statements.front(), choice}};
          result.push_back(successor);
        }
      } else {
        base.threads[t].back().pc = start.target;
        result.push_back({base, false});
      }
      break;
    }
    case IST::THREAD_END:
      result.push_back(moved(nullptr, values));
      break;
    case IST::ATOMIC_BEGIN: {
      Successor successor = moved(statement->getNext(), values);
      successor.state.atomic = true;
      result.push_back(successor);
      break;
    }
    case IST::ATOMIC_END: {
      Successor successor = moved(statement->getNext(), values);
      successor.state.atomic = false;
      result.push_back(successor);
      break;
    }
    default:
      result.push_back(moved(statement->getNext(), values));
      break;
    }
    return result;
  }

  ConcurrentReferenceChecker::Verdict run() {
    std::deque<ConcurrentValues> work;
    try {
      // Initial states are stored without the maxStates check.
      for (const ConcurrentValues &state : initialStates())
        if (visited.insert(state.key()).second)
          work.push_back(state);
      while (!work.empty()) {
        // Works breadth-first over states. A failing successor returns FAILED before it is stored,
        // and growing the visited set past maxStates returns BOUND_HIT.
        ConcurrentValues state = work.front();
        work.pop_front();
        for (int t : enabled(state))
          for (Successor &successor : step(state, t)) {
            if (successor.fails)
              return ConcurrentReferenceChecker::FAILED;
            if (visited.insert(successor.state.key()).second) {
              if (visited.size() > settings.maxStates)
                return ConcurrentReferenceChecker::BOUND_HIT;
              work.push_back(std::move(successor.state));
            }
          }
      }
    } catch (const BoundHit &) {
      return ConcurrentReferenceChecker::BOUND_HIT;
    }
    return ConcurrentReferenceChecker::SUCCESSFUL;
  }

  const IST &program;
  const SourceExpressions source;
  ConcurrentReferenceChecker::Settings settings;
  const size_t globals;
  std::set<std::vector<uint64_t>> visited;
  bool threadBound = false;
};

// Whether a state shows what the step shows: every thread at the step's
// location (or before it, behind statements without effect), the globals and
// every running thread's current locals equal. Moves lagging threads on.
bool matches(ConcurrentValues &state, const Internal::CounterExample::Step &step, size_t globals) {
  if (state.threads.size() != step.threadLocations.size())
    return false;
  Values stepGlobals = 0;
  for (const auto &entry : step.globalValues)
    stepGlobals = withBit(stepGlobals, entry.first->getVariableIndex(), entry.second == Internal::CounterExample::TRUE);
  if (stepGlobals != state.globals)
    return false;
  for (size_t t = 0; t < state.threads.size(); ++t) {
    const auto &location = step.threadLocations[t];
    if (state.threads[t].empty()) {
      if (location.currentStatement)
        return false;
      continue;
    }
    // Locals listed in the step are compared after shifting their variable index down by the
    // number of globals to get frame bits.
    Frame &frame = state.threads[t].back();
    if (!location.currentStatement || !follows(frame.pc, location.currentStatement))
      return false;
    for (const auto &entry : location.localValues) {
      const size_t index = entry.first->getVariableIndex() - globals;
      if (bit(frame.locals, index) != (entry.second == Internal::CounterExample::TRUE))
        return false;
    }
    // The frame's pc is set to the step's statement, so a matched state continues from the
    // location the trace shows.
    frame.pc = location.currentStatement;
  }
  return true;
}

} // namespace

ConcurrentReferenceChecker::ConcurrentReferenceChecker(const Internal::InternalSymbolTable &program,
                                                       const Settings &settings)
    : program(program), settings(settings) {}

// explored and threadBound record the size of the visited set and whether the thread bound was
// hit, for reading after the verdict.
ConcurrentReferenceChecker::Verdict ConcurrentReferenceChecker::check() {
  ConcurrentSearch search(program, settings);
  const Verdict verdict = search.run();
  explored = search.visited.size();
  threadBound = search.threadBound;
  return verdict;
}

// Keeps every state consistent with the trace so far, since several interleavings can explain the
// same steps; the trace holds when at least one state survives to the last step.
std::string ConcurrentReferenceChecker::replay(const Internal::CounterExample::Trace &trace) {
  if (trace.empty())
    return "empty trace";
  ConcurrentSearch search(program, settings);
  const size_t globals = program.globals.symbols.size();
  std::vector<const Internal::CounterExample::Step *> steps;
  for (const auto &step : trace)
    steps.push_back(&step);
  std::vector<ConcurrentValues> candidates;
  for (ConcurrentValues &state : search.initialStates())
    if (matches(state, *steps.front(), globals))
      candidates.push_back(state);
  if (candidates.empty())
    return "no initial state matches the first step";
  for (size_t i = 1; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    std::set<std::vector<uint64_t>> seen;
    std::vector<ConcurrentValues> next;
    bool boundHit = false;
    for (const ConcurrentValues &state : candidates)
      for (int t : search.enabled(state)) {
        // A move past a bound is no move of the trace.
        std::vector<Successor> successors;
        try {
          successors = search.step(state, t);
        } catch (const BoundHit &) {
          boundHit = true;
          continue;
        }
        for (Successor &successor : successors) {
          // At the last step, only moves that fail an assertion count.
          if (last && !successor.fails)
            continue;
          // seen stops a state that several moves reach from entering next twice.
          if (matches(successor.state, *steps[i], globals) && seen.insert(successor.state.key()).second)
            next.push_back(successor.state);
        }
      }
    if (next.empty())
      return "step " + std::to_string(i) +
             (last ? ": no failing assertion leads to the last step" : ": no thread's move leads to this step") +
             (boundHit ? " (a move hit a bound)" : "");
    candidates.swap(next);
  }
  // A trace of one step has no move to check and is rejected even when its first step matched.
  if (steps.size() == 1)
    return "trace has no step";
  return "";
}
