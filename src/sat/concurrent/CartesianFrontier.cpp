// Frontier operations of the Cartesian engine that its search does not use:
// the dumps, dependency marking over a whole frontier and the successor
// statements of a thread's step.
#include "sat/concurrent/CartesianPartialOrderReduction.h"

#include "analysis/AmpleSets.h"
#include "sat/concurrent/ForwardTransitionVisitor.h"

#include <iterator>
#include <ostream>

namespace Sat {
namespace Concurrent {

namespace {

typedef Internal::InternalSymbolTable IST;

const char *yesNo(bool value) { return value ? "yes" : "no"; }

} // namespace

std::ostream &CartesianPartialOrderReduction::printFrontState(std::ostream &os, const FrontState &front) {
  os << "[FrontState] thread=" << front.thread << ", executed=" << yesNo(front.executed)
     << ", extendable=" << yesNo(front.extendable) << ", infinite=" << yesNo(front.infinite) << ", last=";
  return ConcurrentState::printLocations(os, front.state->locations()) << "\n";
}

std::ostream &CartesianPartialOrderReduction::printFrontier(std::ostream &os, const Frontier &frontier) {
  for (const auto &entry : frontier) {
    os << "[Frontier]\n";
    for (const FrontState &front : entry.second.states)
      printFrontState(os, front);
  }
  return os;
}

void CartesianPartialOrderReduction::markDependencies(Frontier &frontier) {
  for (auto first = frontier.begin(); first != frontier.end(); ++first)
    for (auto second = std::next(first); second != frontier.end(); ++second)
      for (FrontState &x : first->second.states)
        for (FrontState &y : second->second.states) {
          const IST::ASTBase *a = producedBy(x), *b = producedBy(y);
          // A state no step made has no statement to be independent with.
          if (!a || !b || Internal::Concurrent::isDependent(*a, *b)) {
            x.extendable = false;
            y.extendable = false;
          }
        }
}

std::vector<SatSymbolTable::ASTBase *> CartesianPartialOrderReduction::transitions(const ConcurrentState &state,
                                                                                   int thread) const {
  SatSymbolTable::ASTBase *pc = state.threads.at(thread).pc;
  if (!pc)
    return {};
  ForwardTransitionVisitor visitor(state, thread);
  pc->accept(visitor);
  return visitor.getSuccessors();
}

} // namespace Concurrent
} // namespace Sat
