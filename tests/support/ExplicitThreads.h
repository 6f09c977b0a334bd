#ifndef VORN_TESTS_SUPPORT_EXPLICITTHREADS_H
#define VORN_TESTS_SUPPORT_EXPLICITTHREADS_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "ir/InternalSymbolTable.h"

namespace TestSupport {

class SourceExpressions;

// One state of N identical threads running a program's first function.
struct ExplicitState {
  std::vector<unsigned> pcs;             // per thread: statement number, or the terminated pc
  std::vector<bool> globals;             // by position in the program's global list
  std::vector<std::vector<bool>> locals; // [thread][position in the first function's symbols]
  int atomicHolder = -1;                 // thread inside an atomic section, or -1

  bool operator<(const ExplicitState &other) const;
  bool operator==(const ExplicitState &other) const;
};

std::ostream &operator<<(std::ostream &os, const ExplicitState &state);

// What the engines report of a run from the initial states.
struct ReachabilityResult {
  bool assertionFails = false; // an enabled thread can stand at a failing assertion
  // Distinct (program counters, atomic holder, globals, every thread's locals).
  uint64_t globalStates = 0;
  // Distinct (pc, globals, locals) of any thread, terminated threads included.
  uint64_t threadStates = 0;
};

// Explicit one-step semantics of internal-program statements, as the BDD
// engines mean them, for single-function programs run by N identical
// threads (every thread runs the first function from its first statement):
// - an expression has the set of values its "*" choices allow, each "*"
//   chosen on its own, read as the source writes it where the statement
//   came from the source; a built schoose throws std::runtime_error;
// - assign: parallel; right-hand sides read the current state, each taking
//   every value it can; the constrain clause filters the successors (primed
//   variables read the new values);
// - assume: no successor unless it can hold; assert: moves on (see violates);
// - goto: unguarded or with a guard that can go both ways: every target;
//   else the first target when the guard holds, the second otherwise;
// - return: the thread terminates (pc = terminatedPc()); skip and dead move on;
// - call: not followed, the thread stops there;
// - atomic begin/end take and release the atomic holder; while another
//   thread holds it, a thread has no step;
// - thread start and thread end throw std::runtime_error.
// Up to 24 variable bits in all (globals and every thread's locals).
class ExplicitThreads {
public:
  typedef Internal::InternalSymbolTable IST;

  ExplicitThreads(IST &program, unsigned threads);

  unsigned threadCount() const { return threads; }
  unsigned terminatedPc() const { return static_cast<unsigned>(function->statements.size()); }
  unsigned globalCount() const { return static_cast<unsigned>(program.globals.symbols.size()); }
  unsigned localCount() const { return static_cast<unsigned>(function->symbols.size()); }

  // Successors of one step of `thread` (none when it is terminated,
  // blocked or its assumption fails); sorted, without repeats.
  std::vector<ExplicitState> successors(const ExplicitState &state, unsigned thread) const;
  // Successors of one step of any thread.
  std::vector<ExplicitState> successors(const ExplicitState &state) const;
  // `thread` stands at an assertion whose condition can be false.
  bool violates(const ExplicitState &state, unsigned thread) const;
  // Value of a deterministic expression for `thread`; primed variables read
  // `next`. Throws std::runtime_error when "*" leaves it open.
  bool evaluate(const IST::ExprBase &expr, const ExplicitState &state, const ExplicitState *next,
                unsigned thread) const;

  // Every state: pcs 0 .. terminatedPc, every holder (none or one thread),
  // every valuation. Only for small programs.
  std::vector<ExplicitState> allStates() const;
  // Every thread at pc 0, no holder; all valuations, or all false with initZero.
  std::vector<ExplicitState> initialStates(bool initZero) const;
  // States reachable from the initial states.
  std::vector<ExplicitState> reachableStates(bool initZero) const;
  // The verdict and state counts of exploring reachableStates.
  ReachabilityResult explore(bool initZero) const;

  // Value of a variable in a state for `thread` (globals and the function's symbols).
  bool value(const ExplicitState &state, const IST::Symbol *symbol, unsigned thread) const;
  void setValue(ExplicitState &state, const IST::Symbol *symbol, unsigned thread, bool value) const;

private:
  // Every value `expr` can take: bit 0 for false, bit 1 for true.
  unsigned values(const IST::ExprBase &expr, const ExplicitState &state, const ExplicitState *next,
                  unsigned thread) const;

  IST &program;
  IST::ASTFunction *function;
  unsigned threads;
  // The statements' expressions as written, evaluated in their place.
  std::shared_ptr<const SourceExpressions> source;
};

} // namespace TestSupport

#endif
