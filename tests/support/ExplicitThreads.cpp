// Explicit one-step semantics of single-function threaded programs; the
// reference the BDD encodings and engines are checked against.

#include "support/ExplicitThreads.h"

#include "support/ExpressionValues.h"
#include "support/SourceExpressions.h"

#include "ir/ExprResultWalk.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>

namespace TestSupport {

// Computes, state by state, the successors of N threads that each run the program's first
// function, over states that keep one bool per variable. Expressions are valued as sets of
// possible truth values: values first asks SourceExpressions for a statement's written form and
// otherwise walks the internal expression, joining operands through ExpressionValues::combine.
// successors applies one statement for one thread, honouring the atomic holder, and the
// all-threads overload merges those lists. reachableStates searches from initialStates with them,
// and explore turns the reached set into the verdict and two counts; allStates and valuations
// enumerate whole state spaces for small programs.
typedef Internal::InternalSymbolTable IST;

// Orders by pcs, holder, globals, then locals; equality below covers the same four fields, so sort
// plus unique removes exact duplicates.
bool ExplicitState::operator<(const ExplicitState &other) const {
  if (pcs != other.pcs)
    return pcs < other.pcs;
  if (atomicHolder != other.atomicHolder)
    return atomicHolder < other.atomicHolder;
  if (globals != other.globals)
    return globals < other.globals;
  return locals < other.locals;
}

bool ExplicitState::operator==(const ExplicitState &other) const {
  return pcs == other.pcs && atomicHolder == other.atomicHolder && globals == other.globals && locals == other.locals;
}

// Prints e.g. pcs=0 2 holder=-1 g=01 l=10 l=00: each pc followed by a space, then each bit vector
// as digits.
std::ostream &operator<<(std::ostream &os, const ExplicitState &state) {
  os << "pcs=";
  for (unsigned pc : state.pcs)
    os << pc << ' ';
  os << "holder=" << state.atomicHolder << " g=";
  for (bool v : state.globals)
    os << v;
  for (const auto &locals : state.locals) {
    os << " l=";
    for (bool v : locals)
      os << v;
  }
  return os;
}

// program.functions.at(0) throws std::out_of_range when the program has no function.
ExplicitThreads::ExplicitThreads(IST &program, unsigned threads)
    : program(program), function(program.functions.at(0)), threads(threads),
      source(std::make_shared<SourceExpressions>(program)) {}

// Returns the symbol's position in the list, which indexes the state's bit vectors; a linear
// search that throws for a symbol not in the list.
static std::size_t positionIn(const std::vector<IST::Symbol *> &symbols, const IST::Symbol *symbol) {
  auto found = std::find(symbols.begin(), symbols.end(), symbol);
  if (found == symbols.end())
    throw std::runtime_error("variable outside the first function: " + symbol->getName());
  return static_cast<std::size_t>(found - symbols.begin());
}

bool ExplicitThreads::value(const ExplicitState &state, const IST::Symbol *symbol, unsigned thread) const {
  // The lookup uses the symbol returned by getSymbol, not the one passed in.
  const IST::Symbol *base = const_cast<IST::Symbol *>(symbol)->getSymbol();
  if (base->getKind() == IST::GLOBAL)
    return state.globals[positionIn(program.globals.symbols, base)];
  return state.locals[thread][positionIn(function->symbols, base)];
}

void ExplicitThreads::setValue(ExplicitState &state, const IST::Symbol *symbol, unsigned thread, bool value) const {
  const IST::Symbol *base = const_cast<IST::Symbol *>(symbol)->getSymbol();
  if (base->getKind() == IST::GLOBAL)
    state.globals[positionIn(program.globals.symbols, base)] = value;
  else
    state.locals[thread][positionIn(function->symbols, base)] = value;
}

// Every value the expression can take: bit 0 for false, bit 1 for true. Each
// "*" is a choice of its own, so combining the operands' sets is exact.
unsigned ExplicitThreads::values(const IST::ExprBase &expr, const ExplicitState &state, const ExplicitState *next,
                                 unsigned thread) const {
  // An expression with a source form is valued from that form; the callback supplies variable
  // values and rejects primed reads when there is no next state.
  if (const SourceExpressions::Form *form = source->find(expr)) {
    return SourceExpressions::values(*form, [&](const IST::Symbol *symbol, bool primed) {
      if (primed && !next)
        throw std::runtime_error("primed variable outside a constrain clause");
      return value(primed ? *next : state, symbol, thread);
    });
  }
  switch (expr.kind) {
  case IST::NONDET:
    return 3;
  case IST::SCHOOSE:
    throw std::runtime_error("schoose is not supported by the explicit reference");
  case IST::CONST_TRUE:
    return 2;
  case IST::CONST_FALSE:
    return 1;
  case IST::VAR: {
    const auto &var = static_cast<const IST::ExprVar &>(expr);
    if (var.primed) {
      if (!next)
        throw std::runtime_error("primed variable outside a constrain clause");
      return value(*next, var.symbol, thread) ? 2 : 1;
    }
    return value(state, var.symbol, thread) ? 2 : 1;
  }
  // Every other kind is an operator: its operands are valued recursively, each independently, then
  // combined.
  default: {
    std::vector<const IST::ExprPtr *> operands;
    Internal::operandsOf(expr, operands);
    std::vector<unsigned> operandValues;
    for (const IST::ExprPtr *operand : operands)
      operandValues.push_back(values(**operand, state, next, thread));
    return ExpressionValues::combine(expr.kind, operandValues);
  }
  }
}

bool ExplicitThreads::evaluate(const IST::ExprBase &expr, const ExplicitState &state, const ExplicitState *next,
                               unsigned thread) const {
  const unsigned possible = values(expr, state, next, thread);
  // Both values possible means the state does not determine the expression.
  if (possible == 3)
    throw std::runtime_error("nondeterministic value inside an expression");
  return possible == 2;
}

// A null target maps to the terminated pc, one past the last statement.
static unsigned numberOf(const IST::ASTBase *statement, unsigned terminated) {
  return statement ? static_cast<unsigned>(statement->number) : terminated;
}

std::vector<ExplicitState> ExplicitThreads::successors(const ExplicitState &state, unsigned thread) const {
  std::vector<ExplicitState> result;
  unsigned pc = state.pcs[thread];
  // Terminated threads have no step; any pc at or above terminatedPc counts as terminated.
  if (pc >= terminatedPc())
    return result;
  // Another thread holds the atomic section, so this one is blocked.
  if (state.atomicHolder >= 0 && state.atomicHolder != static_cast<int>(thread))
    return result;
  const IST::ASTBase *statement = function->statements[pc];
  // The copy ATOMIC_BEGIN and ATOMIC_END change before calling moveTo, so the new holder is
  // carried into the successor.
  ExplicitState moved = state;
  auto moveTo = [&](const IST::ASTBase *target) {
    ExplicitState successor = moved;
    successor.pcs[thread] = numberOf(target, terminatedPc());
    result.push_back(successor);
  };
  switch (statement->kind) {
  // An assertion always moves on; whether it can fail is answered by violates.
  case IST::ASSERT:
  case IST::SKIP:
  case IST::DEAD:
    moveTo(statement->getNext());
    break;
  case IST::ASSUME:
    if (values(*statement->asAssume()->condition, state, nullptr, thread) & 2u)
      moveTo(statement->getNext());
    break;
  case IST::ASSIGN: {
    // Every combination of values the right-hand sides can take, kept when
    // the constrain clause can hold.
    const IST::ASTAssign &assign = *statement->asAssign();
    const std::size_t count = assign.assignments.size();
    std::vector<unsigned> possible(count);
    for (std::size_t i = 0; i < count; ++i)
      possible[i] = values(*assign.assignments[i].second, state, nullptr, thread);
    // Bit i of choice is the value tried for assignment i, so count assignments give 2^count
    // choices, e.g. 3 assignments give 8.
    for (unsigned long choice = 0; choice < (1ul << count); ++choice) {
      ExplicitState next = state;
      bool allowed = true;
      for (std::size_t i = 0; i < count && allowed; ++i) {
        const bool value = (choice >> i) & 1;
        allowed = (possible[i] >> value) & 1u;
        // The write happens even for a rejected choice; the loop then stops and the state is
        // dropped below.
        setValue(next, assign.assignments[i].first, thread, value);
      }
      // The constrain clause reads unprimed variables from the old state and primed ones from the
      // candidate.
      if (!allowed || (assign.constrain && !(values(*assign.constrain, state, &next, thread) & 2u)))
        continue;
      next.pcs[thread] = numberOf(assign.getNext(), terminatedPc());
      result.push_back(next);
    }
    break;
  }
  case IST::GOTO: {
    const IST::ASTGoto &jump = *statement->asGoto();
    // No guard counts as both values, so the goto branches to every target.
    const unsigned guard = jump.guard ? values(*jump.guard, state, nullptr, thread) : 3u;
    if (guard == 3) {
      for (const IST::ASTBase *target : jump.targets)
        moveTo(target);
    } else if (guard == 2) {
      // A true guard takes the first target; a false one takes the second, and with a single
      // target a false guard gives no successor.
      if (!jump.targets.empty())
        moveTo(jump.targets[0]);
    } else if (jump.targets.size() > 1) {
      moveTo(jump.targets[1]);
    }
    break;
  }
  case IST::RETURN:
    moveTo(nullptr);
    break;
  case IST::ATOMIC_BEGIN:
    moved.atomicHolder = static_cast<int>(thread);
    moveTo(statement->getNext());
    break;
  case IST::ATOMIC_END:
    moved.atomicHolder = -1;
    moveTo(statement->getNext());
    break;
  case IST::CALL:
    break; // calls are not followed: the thread stops there
  case IST::THREAD_START:
    throw std::runtime_error("thread_start not supported!");
  case IST::THREAD_END:
    throw std::runtime_error("thread_end not supported!");
  }
  // Two targets or two choices can lead to the same state; sorting and unique keep one of each.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

std::vector<ExplicitState> ExplicitThreads::successors(const ExplicitState &state) const {
  std::vector<ExplicitState> result;
  for (unsigned t = 0; t < threads; ++t) {
    std::vector<ExplicitState> step = successors(state, t);
    result.insert(result.end(), step.begin(), step.end());
  }
  // Merges the per-thread lists into one sorted list without repeats.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

bool ExplicitThreads::violates(const ExplicitState &state, unsigned thread) const {
  unsigned pc = state.pcs[thread];
  if (pc >= terminatedPc())
    return false;
  const IST::ASTBase *statement = function->statements[pc];
  // Only an ASSERT whose condition can be false violates; the atomic holder is not checked here,
  // explore does that.
  return statement->kind == IST::ASSERT && (values(*statement->asAssert()->condition, state, nullptr, thread) & 1u);
}

// Enumerates valuations: globals, then each thread's locals, as one counter.
static std::vector<ExplicitState> valuations(const ExplicitState &shape, unsigned globals, unsigned locals,
                                             unsigned threads) {
  // Word layout: globals in the low bits, then thread 0's locals, thread 1's and so on; e.g. 1
  // global, 2 threads, 1 local and word 6 give g=0, thread 0 l=1, thread 1 l=1.
  unsigned bits = globals + threads * locals;
  if (bits > 24)
    throw std::runtime_error("too many variable bits for the explicit reference");
  std::vector<ExplicitState> result;
  for (unsigned long word = 0; word < (1ul << bits); ++word) {
    ExplicitState state = shape;
    unsigned bit = 0;
    for (unsigned g = 0; g < globals; ++g)
      state.globals[g] = (word >> bit++) & 1;
    for (unsigned t = 0; t < threads; ++t)
      for (unsigned l = 0; l < locals; ++l)
        state.locals[t][l] = (word >> bit++) & 1;
    result.push_back(state);
  }
  return result;
}

// All pcs 0, no holder, every variable false: the all-zero initial state and the template that
// valuations fills in.
static ExplicitState emptyShape(unsigned threads, unsigned globals, unsigned locals) {
  ExplicitState shape;
  shape.pcs.assign(threads, 0);
  shape.globals.assign(globals, false);
  shape.locals.assign(threads, std::vector<bool>(locals, false));
  return shape;
}

std::vector<ExplicitState> ExplicitThreads::allStates() const {
  std::vector<ExplicitState> result;
  ExplicitState shape = emptyShape(threads, globalCount(), localCount());
  // pc values run 0..terminatedPc, and the combination counter is read in base pcValues with
  // thread 0 lowest: with pcValues 4, combination 6 gives thread 0 pc 2 and thread 1 pc 1.
  unsigned pcValues = terminatedPc() + 1;
  unsigned long pcCombinations = 1;
  for (unsigned t = 0; t < threads; ++t)
    pcCombinations *= pcValues;
  for (unsigned long combination = 0; combination < pcCombinations; ++combination) {
    unsigned long rest = combination;
    for (unsigned t = 0; t < threads; ++t) {
      shape.pcs[t] = static_cast<unsigned>(rest % pcValues);
      rest /= pcValues;
    }
    // Holder -1 (none) then each thread, so the total is pcValues^threads times (threads+1) times
    // 2^bits.
    for (int holder = -1; holder < static_cast<int>(threads); ++holder) {
      shape.atomicHolder = holder;
      std::vector<ExplicitState> states = valuations(shape, globalCount(), localCount(), threads);
      result.insert(result.end(), states.begin(), states.end());
    }
  }
  return result;
}

std::vector<ExplicitState> ExplicitThreads::initialStates(bool initZero) const {
  ExplicitState shape = emptyShape(threads, globalCount(), localCount());
  if (initZero)
    return {shape};
  return valuations(shape, globalCount(), localCount(), threads);
}

std::vector<ExplicitState> ExplicitThreads::reachableStates(bool initZero) const {
  // Depth first, using work as a stack; seen holds every state ever pushed, so each is expanded
  // once.
  std::vector<ExplicitState> work = initialStates(initZero);
  std::set<ExplicitState> seen(work.begin(), work.end());
  while (!work.empty()) {
    ExplicitState state = work.back();
    work.pop_back();
    for (const ExplicitState &next : successors(state))
      if (seen.insert(next).second)
        work.push_back(next);
  }
  // Returned in operator< order, since seen is a std::set.
  return std::vector<ExplicitState>(seen.begin(), seen.end());
}

ReachabilityResult ExplicitThreads::explore(bool initZero) const {
  ReachabilityResult result;
  std::set<std::tuple<unsigned, std::vector<bool>, std::vector<bool>>> threadStates;
  const std::vector<ExplicitState> reached = reachableStates(initZero);
  for (const ExplicitState &state : reached)
    for (unsigned t = 0; t < threads; ++t) {
      // A failing assertion counts only for a thread that may move: no holder, or the holder
      // itself.
      if (state.atomicHolder < 0 || state.atomicHolder == static_cast<int>(t))
        result.assertionFails = result.assertionFails || violates(state, t);
      // Thread views ignore the other threads and the holder; terminated threads' pcs are counted
      // too.
      threadStates.insert(std::make_tuple(state.pcs[t], state.globals, state.locals[t]));
    }
  result.globalStates = reached.size();
  result.threadStates = threadStates.size();
  return result;
}

} // namespace TestSupport
