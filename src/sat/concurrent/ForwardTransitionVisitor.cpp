// Successor statements of one thread's step: the fall-through statement,
// a callee's entry, every goto target, or the statement after the call a
// return goes back to. Nothing is executed and no state is built.
#include "sat/concurrent/ForwardTransitionVisitor.h"

#include "sat/concurrent/ConcurrentState.h"

#include <stdexcept>

namespace Sat {
namespace Concurrent {

ForwardTransitionVisitor::~ForwardTransitionVisitor() = default;

// The fall-through is whatever getNext gives; other visits use this too, so any rule about the
// next statement holds for all of them.
void ForwardTransitionVisitor::addNext(const SatSymbolTable::ASTBase &statement) {
  successors.push_back(statement.getNext());
}

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTAbort &) { throw std::runtime_error("Not implemented!"); }

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTAssert &statement) { addNext(statement); }

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTAssign &statement) { addNext(statement); }

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTAssume &statement) { addNext(statement); }

// A call with no callee, or with an empty body, falls through to its next statement; otherwise the
// thread stands at the callee's first statement.
void ForwardTransitionVisitor::visit(SatSymbolTable::ASTCall &statement) {
  if (statement.callee && !statement.callee->statements.empty())
    successors.push_back(statement.callee->statements.front());
  else
    addNext(statement);
}

// Every target is listed whatever the goto's guard, since nothing is evaluated here and no branch
// can be ruled out.
void ForwardTransitionVisitor::visit(SatSymbolTable::ASTGoto &statement) {
  successors.insert(successors.end(), statement.targets.begin(), statement.targets.end());
}

// With no caller the return ends the thread's outermost function and yields no successor.
// Otherwise the caller frame's pc is the call statement, and the thread resumes after it.
void ForwardTransitionVisitor::visit(SatSymbolTable::ASTReturn &) {
  const ConcurrentState::ThreadState &frame = state.threads.at(thread);
  if (!frame.caller)
    return;
  const SatSymbolTable::ASTBase *call = frame.caller->threads.at(frame.callerThread).pc;
  if (call)
    addNext(*call);
}

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTSkip &statement) { addNext(statement); }

// Only the starter's continuation is listed, not where the started thread begins.
void ForwardTransitionVisitor::visit(SatSymbolTable::ASTThreadStart &statement) { addNext(statement); }

// A finished thread has no successor statement.
void ForwardTransitionVisitor::visit(SatSymbolTable::ASTThreadEnd &) {}

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTAtomicBegin &statement) { addNext(statement); }

void ForwardTransitionVisitor::visit(SatSymbolTable::ASTAtomicEnd &statement) { addNext(statement); }

} // namespace Concurrent
} // namespace Sat
