// Explicit reachability over the internal program, one state at a time, for
// checking the BDD engines' verdicts and state counts on small programs.

#include "support/ExplicitReachability.h"

#include <deque>
#include <set>
#include <stdexcept>
#include <tuple>

namespace TestSupport {

// Explores, breadth first, every state reachable by N threads running the program's first
// function, with globals and each thread's locals packed into bit words. exploreThreads seeds the
// initial valuations, then asks stepThread for one thread's successors at a time. stepThread
// values conditions through evaluate, which returns the set of values an expression can take under
// a Valuation, and applies assignments through writeVariable. The atomic holder is set and cleared
// by stepThread but enforced only by exploreThreads, which skips every other thread while one
// holds it. Assertion failures are recorded through the flag passed to stepThread and do not stop
// the search.
typedef Internal::InternalSymbolTable IST;

// Lexicographic on pcs, then holder, globals and locals, so std::set can hold distinct states;
// states equal in all four fields compare equivalent.
bool ReachableState::operator<(const ReachableState &other) const {
  return std::tie(pcs, holder, globals, locals) < std::tie(other.pcs, other.holder, other.globals, other.locals);
}

namespace {

// Every thread runs the first function; a program with none has nothing to explore, so this throws
// instead of dereferencing an empty list.
const IST::ASTFunction &threadFunction(const IST &program) {
  if (program.functions.empty())
    throw std::runtime_error("program without functions");
  return *program.functions.front();
}

// The values of one thread's view; primed reads come from `next`.
struct Valuation {
  // Current values, read by unprimed variables: globals by variable index, locals by variable
  // index minus globalCount.
  uint64_t globals;
  uint64_t locals;
  // Values after an assignment, read by primed variables; stepThread starts them equal to the
  // current ones, so a primed read outside a constrain clause sees the unchanged value.
  uint64_t nextGlobals;
  uint64_t nextLocals;
  // Number of globals, subtracted from a local's variable index to find its bit.
  int globalCount;
};

bool readVariable(const IST::Symbol *symbol, bool primed, const Valuation &v) {
  const int index = symbol->getVariableIndex();
  if (symbol->getKind() == IST::GLOBAL)
    return ((primed ? v.nextGlobals : v.globals) >> index) & 1u;
  // Locals are taken as numbered after the globals: with 3 globals, a local of variable index 4 is
  // bit 1 of the locals word.
  const int position = index - v.globalCount;
  return ((primed ? v.nextLocals : v.locals) >> position) & 1u;
}

// Every value the expression can take: bit 0 for FALSE, bit 1 for TRUE.
unsigned evaluate(const IST::ExprBase &e, const Valuation &v) {
  switch (e.kind) {
  case IST::NONDET:
    return 3;
  case IST::CONST_TRUE:
    return 2;
  case IST::CONST_FALSE:
    return 1;
  case IST::AND:
  case IST::OR: {
    const bool isAnd = e.kind == IST::AND;
    const auto &operands =
        isAnd ? static_cast<const IST::ExprAnd &>(e).operands : static_cast<const IST::ExprOr &>(e).operands;
    // Start from the operator's identity, {TRUE} for AND and {FALSE} for OR, so an empty operand
    // list yields that single value.
    unsigned result = isAnd ? 2 : 1;
    for (const auto &operand : operands) {
      unsigned value = evaluate(*operand, v);
      unsigned combined = 0;
      // Pairs every value the result so far can take with every value of the operand; e.g. AND of
      // * then FALSE: {T} with {F,T} gives 3, then 3 with {F} gives only FALSE, 1.
      for (unsigned a = 0; a < 2; ++a)
        for (unsigned b = 0; b < 2; ++b)
          if ((result >> a & 1u) && (value >> b & 1u))
            combined |= 1u << (isAnd ? (a & b) : (a | b));
      result = combined;
    }
    return result;
  }
  case IST::NOT: {
    unsigned value = evaluate(*static_cast<const IST::ExprNot &>(e).operand, v);
    // Swaps the two bits: 1 becomes 2, 2 becomes 1, and 3 (both) stays 3.
    return ((value & 1u) << 1) | ((value >> 1) & 1u);
  }
  case IST::EQ:
  case IST::NEQ:
  case IST::IMPLIES:
  case IST::SCHOOSE: {
    const IST::ExprBase *left, *right;
    if (e.kind == IST::EQ) {
      left = static_cast<const IST::ExprEq &>(e).left.get();
      right = static_cast<const IST::ExprEq &>(e).right.get();
    } else if (e.kind == IST::NEQ) {
      left = static_cast<const IST::ExprNeq &>(e).left.get();
      right = static_cast<const IST::ExprNeq &>(e).right.get();
    } else if (e.kind == IST::IMPLIES) {
      left = static_cast<const IST::ExprImplies &>(e).left.get();
      right = static_cast<const IST::ExprImplies &>(e).right.get();
    } else {
      throw std::runtime_error("schoose is not supported by the explicit reference");
    }
    unsigned l = evaluate(*left, v), r = evaluate(*right, v), result = 0;
    for (unsigned a = 0; a < 2; ++a)
      for (unsigned b = 0; b < 2; ++b)
        if ((l >> a & 1u) && (r >> b & 1u)) {
          // Each possible pair of operand values contributes its result; IMPLIES is false only for
          // a true left and a false right.
          unsigned value = e.kind == IST::EQ ? (a == b) : e.kind == IST::NEQ ? (a != b) : (!a || b);
          result |= 1u << value;
        }
    return result;
  }
  case IST::VAR: {
    const auto &var = static_cast<const IST::ExprVar &>(e);
    return readVariable(var.symbol, var.primed, v) ? 2 : 1;
  }
  }
  // Reached only for a kind the switch does not list.
  throw std::runtime_error("unknown expression kind");
}

// canHold: TRUE is among the possible values; canFail below: FALSE is.
bool canHold(const IST::ExprBase &e, const Valuation &v) { return evaluate(e, v) & 2u; }
bool canFail(const IST::ExprBase &e, const Valuation &v) { return evaluate(e, v) & 1u; }

// Sets or clears one bit of the globals word or, for a non-global, of the locals word at index
// minus globalCount.
void writeVariable(const IST::Symbol *symbol, bool value, int globalCount, uint64_t &globals, uint64_t &locals) {
  const int index = symbol->getVariableIndex();
  uint64_t *target = &globals;
  int position = index;
  if (symbol->getKind() != IST::GLOBAL) {
    target = &locals;
    position = index - globalCount;
  }
  if (value)
    *target |= uint64_t(1) << position;
  else
    *target &= ~(uint64_t(1) << position);
}

// A null statement (after a return, or where there is no next statement) becomes -1, the ended pc.
int position(const IST::ASTBase *statement) { return statement ? statement->number : -1; }

} // namespace

std::vector<ReachableState> stepThread(const IST &program, const ReachableState &state, unsigned thread,
                                       bool *assertionFails) {
  const IST::ASTFunction &function = threadFunction(program);
  std::vector<ReachableState> successors;
  const int pc = state.pcs[thread];
  // An ended thread has no step.
  if (pc < 0)
    return successors;
  const IST::ASTBase &statement = *function.statements[static_cast<std::size_t>(pc)];
  // The thread's current and next views start equal; only ASSIGN changes the next half.
  Valuation v{state.globals, state.locals[thread], state.globals, state.locals[thread],
              static_cast<int>(program.globals.symbols.size())};
  auto moveTo = [&](const IST::ASTBase *next) {
    ReachableState s = state;
    s.pcs[thread] = position(next);
    return s;
  };
  switch (statement.kind) {
  case IST::ASSERT:
    // The verdict is only recorded; the thread still moves past the assertion as if it held.
    if (canFail(*statement.asAssert()->condition, v) && assertionFails)
      *assertionFails = true;
    successors.push_back(moveTo(statement.getNext()));
    break;
  case IST::ASSUME:
    // A condition that can only be false blocks the thread: no successor.
    if (canHold(*statement.asAssume()->condition, v))
      successors.push_back(moveTo(statement.getNext()));
    break;
  case IST::ASSIGN: {
    const IST::ASTAssign &assign = *statement.asAssign();
    const std::size_t count = assign.assignments.size();
    // Every combination of right-hand values, kept when the constrain
    // clause can hold; a value set holding both stands for "*".
    std::vector<unsigned> values(count);
    for (std::size_t i = 0; i < count; ++i)
      values[i] = evaluate(*assign.assignments[i].second, v);
    // Different choices can produce the same words, e.g. when one variable is assigned twice and
    // the later write wins; the set keeps one successor per resulting valuation.
    std::set<std::pair<uint64_t, uint64_t>> seen;
    // Bit i of choice is the value tried for assignment i; e.g. x := *, y := TRUE gives value sets
    // 3 and 2, so choices 0 and 1 fail on y while 2 and 3 yield x FALSE and x TRUE.
    for (uint64_t choice = 0; choice < (uint64_t(1) << count); ++choice) {
      Valuation next = v;
      bool possible = true;
      for (std::size_t i = 0; i < count && possible; ++i) {
        const bool value = (choice >> i) & 1u;
        if (!((values[i] >> (value ? 1 : 0)) & 1u))
          possible = false;
        else
          writeVariable(assign.assignments[i].first, value, v.globalCount, next.nextGlobals, next.nextLocals);
      }
      if (!possible || !seen.insert({next.nextGlobals, next.nextLocals}).second)
        continue;
      // The constrain clause sees the old values unprimed and the candidate new ones primed.
      if (assign.constrain && !canHold(*assign.constrain, next))
        continue;
      ReachableState s = moveTo(statement.getNext());
      s.globals = next.nextGlobals;
      s.locals[thread] = next.nextLocals;
      successors.push_back(s);
    }
    break;
  }
  case IST::GOTO: {
    const IST::ASTGoto &jump = *statement.asGoto();
    // A two-target goto whose guard is fixed takes target 0 when it holds and target 1 otherwise;
    // every other goto branches to all its targets.
    if (jump.guard && jump.targets.size() == 2 && evaluate(*jump.guard, v) != 3) {
      successors.push_back(moveTo(jump.targets[canHold(*jump.guard, v) ? 0 : 1]));
    } else {
      // Targets equal to this goto itself are left out, so such a branch adds no successor.
      for (const IST::ASTBase *target : jump.targets)
        if (target != &statement)
          successors.push_back(moveTo(target));
    }
    break;
  }
  case IST::RETURN:
    successors.push_back(moveTo(nullptr));
    break;
  case IST::SKIP:
  case IST::DEAD:
    successors.push_back(moveTo(statement.getNext()));
    break;
  case IST::ATOMIC_BEGIN: {
    ReachableState s = moveTo(statement.getNext());
    // The holder is recorded but not checked here; exploreThreads makes the other threads wait.
    s.holder = static_cast<int>(thread);
    successors.push_back(s);
    break;
  }
  case IST::ATOMIC_END: {
    ReachableState s = moveTo(statement.getNext());
    s.holder = -1;
    successors.push_back(s);
    break;
  }
  // A call has no successor: the thread stays at the call for good.
  case IST::CALL:
    break;
  case IST::THREAD_START:
  case IST::THREAD_END:
    throw std::runtime_error("thread statements are not supported by the explicit reference");
  }
  return successors;
}

ReachabilityResult exploreThreads(const IST &program, unsigned threads, bool initZero) {
  const IST::ASTFunction &function = threadFunction(program);
  const unsigned globalBits = static_cast<unsigned>(program.globals.symbols.size());
  const unsigned localBits = static_cast<unsigned>(function.symbols.size());
  // Caps explicit enumeration: 24 bits already allows 2^24 initial valuations.
  if (globalBits + threads * localBits > 24)
    throw std::runtime_error("too many variable bits for the explicit reference");
  ReachabilityResult result;
  std::set<ReachableState> reached;
  std::deque<ReachableState> queue;
  // With initZero only the all-zero words are initial; otherwise every combination, e.g. 2 global
  // bits and 2 threads of 3 locals give 4 times 64 = 256 initial states.
  const uint64_t globalValues = initZero ? 1 : (uint64_t(1) << globalBits);
  const uint64_t localValues = initZero ? 1 : (uint64_t(1) << (threads * localBits));
  for (uint64_t g = 0; g < globalValues; ++g)
    for (uint64_t l = 0; l < localValues; ++l) {
      ReachableState s;
      // Every thread starts at statement 0, or ended when the function has no statements.
      s.pcs.assign(threads, function.statements.empty() ? -1 : 0);
      s.globals = g;
      s.locals.resize(threads);
      for (unsigned t = 0; t < threads; ++t)
        s.locals[t] = (l >> (t * localBits)) & ((uint64_t(1) << localBits) - 1);
      if (reached.insert(s).second)
        queue.push_back(s);
    }
  while (!queue.empty()) {
    ReachableState s = queue.front();
    queue.pop_front();
    for (unsigned t = 0; t < threads; ++t) {
      // While a thread holds the atomic section, only it may step.
      if (s.holder >= 0 && static_cast<unsigned>(s.holder) != t)
        continue;
      for (ReachableState &next : stepThread(program, s, t, &result.assertionFails))
        if (reached.insert(next).second)
          queue.push_back(next);
    }
  }
  // Counts per-thread views that ignore the other threads and the holder; an ended thread's pc -1
  // counts too.
  std::set<std::tuple<int, uint64_t, uint64_t>> threadStates;
  for (const ReachableState &s : reached)
    for (unsigned t = 0; t < threads; ++t)
      threadStates.insert(std::make_tuple(s.pcs[t], s.globals, s.locals[t]));
  result.globalStates = reached.size();
  result.threadStates = threadStates.size();
  return result;
}

} // namespace TestSupport
