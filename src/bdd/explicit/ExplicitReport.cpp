// Texts and figures shared by the explicit-thread engines: the thread-local
// fixpoint diagnosis with its stable intervals and the conceivable-state
// figures.

#include "bdd/explicit/ExplicitReport.h"

#include <ostream>

namespace Bdd {
namespace Concurrent {

void FixpointTracker::update(unsigned layer, bool noNew) {
  const int k = static_cast<int>(layer);
  if (status != ANOMALY) {
    if (!noNew && (status == CANDIDATE || status == STABILIZED)) {
      watch.stop();
      status = ANOMALY;
      depth = k;
    } else if (noNew && status == NONE) {
      status = CANDIDATE;
      depth = k;
    } else if (noNew && status == CANDIDATE) {
      watch.stop();
      status = STABILIZED;
    }
  }
  if (noNew) {
    intervalEnd = layer;
    if (intervalStart == 0)
      intervalStart = intervalEnd = layer;
  } else if (intervalStart != 0) {
    if (closingSetsDepth)
      depth = k + 1;
    intervals += std::to_string(intervalStart) + "-" + std::to_string(intervalEnd) + "/";
    intervalStart = intervalEnd = 0;
  } else {
    intervalEnd = 0;
  }
}

std::ostream &FixpointTracker::printDiagnosis(std::ostream &os, int stabilizedOffset) {
  switch (status) {
  case STABILIZED:
    os << "Stabilized at depth " << (depth - stabilizedOffset);
    break;
  case ANOMALY:
    os << "Anomaly after depth " << depth;
    break;
  case NONE:
  case CANDIDATE:
    watch.stop();
    os << "Undecided";
    break;
  }
  return os << " @ " << watch;
}

std::string FixpointTracker::modelType() const {
  switch (status) {
  case STABILIZED:
    return "stabilized";
  case ANOMALY:
    return "anomaly";
  case NONE:
  case CANDIDATE:
    break;
  }
  return "undecided";
}

BigInt ProgramShape::conceivableGlobalStates(unsigned threads) const {
  BigInt perThread = BigInt::pow(BigInt(2), locals);
  perThread *= BigInt(statements);
  BigInt result = BigInt::pow(BigInt(2), globals);
  result *= BigInt::pow(perThread, threads);
  return result;
}

BigInt ProgramShape::conceivableThreadStates() const {
  BigInt result = BigInt::pow(BigInt(2), globals + locals);
  result *= BigInt(statements);
  return result;
}

Internal::InternalSymbolTable::ASTFunction *threadFunction(const Internal::InternalSymbolTable &program) {
  return program.functions.empty() ? nullptr : program.functions.front();
}

ProgramShape programShape(const Internal::InternalSymbolTable &program) {
  ProgramShape shape;
  shape.globals = static_cast<unsigned>(program.globals.symbols.size());
  if (const Internal::InternalSymbolTable::ASTFunction *f = threadFunction(program)) {
    shape.statements = static_cast<unsigned>(f->statements.size());
    shape.locals = static_cast<unsigned>(f->symbols.size()) - static_cast<unsigned>(f->formalCount);
  }
  return shape;
}

} // namespace Concurrent
} // namespace Bdd
