// Figures shared by the explicit-thread engines: the conceivable-state
// figures and the program shape behind them.

#include "bdd/explicit/ExplicitReport.h"

namespace Bdd {
namespace Concurrent {

// Each thread contributes S * 2^L (a program counter and its locals), while the globals are
// counted once: with G=1, L=2, S=3 and two threads this gives 2 * (3*4)^2 = 288.
BigInt ProgramShape::conceivableGlobalStates(unsigned threads) const {
  BigInt perThread = BigInt::pow(BigInt(2), locals);
  perThread *= BigInt(statements);
  BigInt result = BigInt::pow(BigInt(2), globals);
  result *= BigInt::pow(perThread, threads);
  return result;
}

// Counts one thread's view of the globals and its own locals: with G=1, L=2, S=3 this gives 3 *
// 2^3 = 24.
BigInt ProgramShape::conceivableThreadStates() const {
  BigInt result = BigInt::pow(BigInt(2), globals + locals);
  result *= BigInt(statements);
  return result;
}

Internal::InternalSymbolTable::ASTFunction *threadFunction(const Internal::InternalSymbolTable &program) {
  // An empty program yields null, so programShape then leaves statements and locals at 0.
  return program.functions.empty() ? nullptr : program.functions.front();
}

ProgramShape programShape(const Internal::InternalSymbolTable &program) {
  ProgramShape shape;
  shape.globals = static_cast<unsigned>(program.globals.symbols.size());
  if (const Internal::InternalSymbolTable::ASTFunction *f = threadFunction(program)) {
    shape.statements = static_cast<unsigned>(f->statements.size());
    // Formal parameters are excluded from the locals.
    shape.locals = static_cast<unsigned>(f->symbols.size()) - static_cast<unsigned>(f->formalCount);
  }
  return shape;
}

} // namespace Concurrent
} // namespace Bdd
