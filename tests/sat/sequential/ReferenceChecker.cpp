// Explicit-state reference semantics of sequential Boolean programs, used to
// check the summarisation engine's verdicts and traces. Expressions are
// evaluated to the set of values they can take: every `*` occurrence is an
// independent choice, so the sets of disjoint subexpressions combine freely.
#include "ReferenceChecker.h"

#include "support/ExpressionValues.h"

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
typedef uint64_t Values;

const unsigned CAN_FALSE = 1;
const unsigned CAN_TRUE = 2;

bool bit(Values values, int index) { return (values >> index) & 1u; }
Values withBit(Values values, int index, bool value) {
  return value ? values | (Values(1) << index) : values & ~(Values(1) << index);
}
unsigned single(bool value) { return value ? CAN_TRUE : CAN_FALSE; }

using ExpressionValues::evaluate;

bool enforceHolds(const IST::ASTFunction &function, Values values) {
  return !function.enforce || (evaluate(*function.enforce, values, values) & CAN_TRUE);
}

// Every combination of values allowed by the masks, as bit vectors.
std::vector<Values> combinations(const std::vector<unsigned> &masks) {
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

class Search {
public:
  explicit Search(const IST &program) : program(program), globals(program.globals.symbols.size()) {}

  bool run() {
    if (program.functions.empty())
      return false;
    const IST::ASTFunction *main = program.functions.front();
    const size_t width = globals + main->symbols.size();
    if (width > 20)
      throw std::runtime_error("reference checker: program too large");
    entries.push_back({main, ~Values(0), {}, {}});
    if (main->statements.empty())
      return false;
    for (Values values = 0; values < (Values(1) << width); ++values)
      if (enforceHolds(*main, values))
        addEdge(0, main->statements.front(), values);
    while (!work.empty()) {
      auto item = work.front();
      work.pop_front();
      if (step(std::get<0>(item), std::get<1>(item), std::get<2>(item)))
        return true;
    }
    return false;
  }

private:
  struct Caller {
    int entry;
    const IST::ASTCall *call;
    Values values;
    bool operator<(const Caller &o) const {
      return std::tie(entry, call->number, values) < std::tie(o.entry, o.call->number, o.values);
    }
  };
  struct Entry {
    const IST::ASTFunction *function;
    Values values;
    std::set<Values> exits;
    std::set<Caller> callers;
  };

  void addEdge(int entry, const IST::ASTBase *statement, Values values) {
    if (!statement)
      return;
    if (visited.insert(std::make_tuple(entry, statement, values)).second)
      work.emplace_back(entry, statement, values);
  }

  void applyReturn(const Caller &caller, Values exit) {
    Values values = caller.values;
    for (size_t g = 0; g < globals; ++g)
      values = withBit(values, g, bit(exit, g));
    for (size_t i = 0; i < caller.call->returnTargets.size(); ++i)
      if (const IST::Symbol *target = caller.call->returnTargets[i])
        values = withBit(values, target->getVariableIndex(), bit(exit, globals + i));
    if (enforceHolds(*caller.call->owner, values))
      addEdge(caller.entry, caller.call->getNext(), values);
  }

  // True when an assertion fails.
  bool step(int entry, const IST::ASTBase *statement, Values values) {
    const IST::ASTFunction &function = *statement->owner;
    switch (statement->kind) {
    case IST::ASSERT: {
      const auto &assertion = static_cast<const IST::ASTAssert &>(*statement);
      if (evaluate(*assertion.condition, values, values) & CAN_FALSE)
        return true;
      addEdge(entry, statement->getNext(), values);
      return false;
    }
    case IST::ASSUME:
      if (evaluate(*static_cast<const IST::ASTAssume &>(*statement).condition, values, values) & CAN_TRUE)
        addEdge(entry, statement->getNext(), values);
      return false;
    case IST::ASSIGN: {
      const auto &assign = static_cast<const IST::ASTAssign &>(*statement);
      std::vector<unsigned> masks;
      for (const auto &assignment : assign.assignments)
        masks.push_back(evaluate(*assignment.second, values, values));
      for (Values choice : combinations(masks)) {
        Values post = values;
        for (size_t i = 0; i < assign.assignments.size(); ++i)
          post = withBit(post, assign.assignments[i].first->getVariableIndex(), bit(choice, i));
        if (assign.constrain && !(evaluate(*assign.constrain, values, post) & CAN_TRUE))
          continue;
        if (enforceHolds(function, post))
          addEdge(entry, statement->getNext(), post);
      }
      return false;
    }
    case IST::CALL: {
      const auto &call = static_cast<const IST::ASTCall &>(*statement);
      const IST::ASTFunction &callee = *call.callee;
      if (callee.statements.empty()) {
        if (enforceHolds(callee, values))
          addEdge(entry, statement->getNext(), values);
        return false;
      }
      std::vector<unsigned> masks;
      for (const auto &argument : call.arguments)
        masks.push_back(evaluate(*argument, values, values));
      for (size_t i = call.arguments.size(); i < callee.symbols.size(); ++i)
        masks.push_back(CAN_FALSE | CAN_TRUE);
      const Values globalPart = values & ((Values(1) << globals) - 1);
      for (Values choice : combinations(masks)) {
        const Values calleeValues = globalPart | (choice << globals);
        if (!enforceHolds(callee, calleeValues))
          continue;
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
        if (entries[id].callers.insert(caller).second)
          for (Values exit : std::vector<Values>(entries[id].exits.begin(), entries[id].exits.end()))
            applyReturn(caller, exit);
      }
      return false;
    }
    case IST::RETURN: {
      if (entry == 0)
        return false;
      const auto &ret = static_cast<const IST::ASTReturn &>(*statement);
      std::vector<unsigned> masks;
      for (const auto &value : ret.values)
        masks.push_back(evaluate(*value, values, values));
      const Values globalPart = values & ((Values(1) << globals) - 1);
      for (Values choice : combinations(masks)) {
        const Values exit = globalPart | (choice << globals);
        if (entries[entry].exits.insert(exit).second)
          for (const Caller &caller : std::vector<Caller>(entries[entry].callers.begin(), entries[entry].callers.end()))
            applyReturn(caller, exit);
      }
      return false;
    }
    case IST::GOTO: {
      const auto &jump = static_cast<const IST::ASTGoto &>(*statement);
      if (!jump.guard) {
        for (const IST::ASTBase *target : jump.targets)
          addEdge(entry, target, values);
        return false;
      }
      const unsigned mask = evaluate(*jump.guard, values, values);
      if ((mask & CAN_TRUE) && !jump.targets.empty())
        addEdge(entry, jump.targets[0], values);
      if ((mask & CAN_FALSE) && jump.targets.size() > 1)
        addEdge(entry, jump.targets[1], values);
      return false;
    }
    default:
      addEdge(entry, statement->getNext(), values);
      return false;
    }
  }

  const IST &program;
  const size_t globals;
  std::vector<Entry> entries; // entry 0: the initial activation of main
  std::map<std::pair<const IST::ASTFunction *, Values>, int> entryIndex;
  std::set<std::tuple<int, const IST::ASTBase *, Values>> visited;
  std::deque<std::tuple<int, const IST::ASTBase *, Values>> work;
};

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

bool ReferenceChecker::assertionCanFail() { return Search(program).run(); }

namespace {

// The SAT-side program leaves out statements without effect on the values (an
// assertion that always holds, a skip, a plain goto), so a trace may pass over
// them: `next` follows `expected` when it is `expected` or lies behind a chain
// of such statements. Passing an assertion keeps the run real either way.
bool follows(const IST::ASTBase *expected, const IST::ASTBase *next) {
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

std::string ReferenceChecker::replay(const Internal::CounterExample::Trace &trace) {
  if (trace.empty())
    return "empty trace";
  const size_t globals = program.globals.symbols.size();
  const Values globalMask = (Values(1) << globals) - 1;
  std::vector<std::pair<const IST::ASTCall *, Values>> stack;
  std::vector<const Internal::CounterExample::Step *> steps;
  for (const auto &step : trace)
    steps.push_back(&step);
  const IST::ASTBase *first = steps.front()->threadLocations.front().currentStatement;
  if (!first || program.functions.empty() || program.functions.front()->statements.empty() ||
      first != program.functions.front()->statements.front())
    return "trace does not start at main's first statement";
  if (!enforceHolds(*program.functions.front(), valuesOf(*steps.front())))
    return "initial state violates enforce";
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
    case IST::ASSERT:
    case IST::SKIP:
    case IST::DEAD:
      if (!follows(statement->getNext(), next) || values != nextValues)
        return where + "bad step over skip/assert";
      break;
    case IST::ASSUME:
      if (!follows(statement->getNext(), next) || values != nextValues ||
          !(evaluate(*static_cast<const IST::ASTAssume &>(*statement).condition, values, values) & CAN_TRUE))
        return where + "bad assume";
      break;
    case IST::ASSIGN: {
      const auto &assign = static_cast<const IST::ASTAssign &>(*statement);
      if (!follows(statement->getNext(), next))
        return where + "bad assignment successor";
      Values expected = values;
      for (const auto &assignment : assign.assignments) {
        const int index = assignment.first->getVariableIndex();
        if (!(evaluate(*assignment.second, values, values) & single(bit(nextValues, index))))
          return where + "assigned value impossible";
        expected = withBit(expected, index, bit(nextValues, index));
      }
      if (expected != nextValues)
        return where + "unassigned variable changed";
      if (assign.constrain && !(evaluate(*assign.constrain, values, nextValues) & CAN_TRUE))
        return where + "constrain violated";
      if (!enforceHolds(function, nextValues))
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
        const unsigned mask = evaluate(*jump.guard, values, values);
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
      if (callee.statements.empty() || !follows(callee.statements.front(), next))
        return where + "call does not enter the callee (next: " + next->owner->getName() + ":" +
               std::to_string(next->number) + ")";
      if ((values & globalMask) != (nextValues & globalMask))
        return where + "call changed globals";
      for (size_t a = 0; a < call.arguments.size(); ++a)
        if (!(evaluate(*call.arguments[a], values, values) & single(bit(nextValues, globals + a))))
          return where + "argument value impossible";
      if (!enforceHolds(callee, nextValues))
        return where + "callee enforce violated";
      stack.emplace_back(&call, values);
      break;
    }
    case IST::RETURN: {
      if (stack.empty())
        return where + "return without caller";
      const IST::ASTCall *call = stack.back().first;
      Values expected = (stack.back().second & ~globalMask) | (values & globalMask);
      stack.pop_back();
      if (!follows(call->getNext(), next))
        return where + "return to the wrong statement";
      const auto &ret = static_cast<const IST::ASTReturn &>(*statement);
      for (size_t r = 0; r < call->returnTargets.size() && r < ret.values.size(); ++r)
        if (const IST::Symbol *target = call->returnTargets[r]) {
          const int index = target->getVariableIndex();
          if (!(evaluate(*ret.values[r], values, values) & single(bit(nextValues, index))))
            return where + "returned value impossible";
          expected = withBit(expected, index, bit(nextValues, index));
        }
      if (expected != nextValues)
        return where + "caller state not restored";
      if (!enforceHolds(*call->owner, nextValues))
        return where + "caller enforce violated";
      break;
    }
    default:
      return where + "unexpected statement kind";
    }
  }
  const IST::ASTBase *last = steps.back()->threadLocations.front().currentStatement;
  if (!last || last->kind != IST::ASSERT)
    return "trace does not end at an assertion";
  const Values values = valuesOf(*steps.back());
  if (!(evaluate(*static_cast<const IST::ASTAssert &>(*last).condition, values, values) & CAN_FALSE))
    return "assertion holds in the last step";
  return "";
}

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
