// Statement reachability: a breadth-first walk from the function's first
// statement that stops as soon as the target comes off the work list.
#include "analysis/StmtReachabilityVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

StmtReachabilityVisitor::~StmtReachabilityVisitor() = default;

bool StmtReachabilityVisitor::isReachable(IST::ASTBase &target) {
  const std::vector<IST::ASTBase *> &statements = target.owner->statements;
  visited.clear();
  visited.resize(statements.size());
  unnumbered.clear();
  worklist.clear();
  if (statements.empty())
    return false;
  enqueue(statements.front());
  while (!worklist.empty()) {
    IST::ASTBase *statement = worklist.front();
    worklist.pop_front();
    if (statement == &target)
      return true;
    statement->accept(*this);
  }
  return false;
}

// A statement whose number lies outside the list (a stale number) is marked
// by address instead, so the walk still ends.
void StmtReachabilityVisitor::enqueue(IST::ASTBase *statement) {
  if (statement == nullptr)
    return;
  const size_t number = static_cast<size_t>(statement->number);
  if (statement->number >= 0 && number < visited.size()) {
    if (visited.test(number))
      return;
    visited.set(number);
  } else if (!unnumbered.insert(statement).second) {
    return;
  }
  worklist.push_back(statement);
}

void StmtReachabilityVisitor::visit(IST::ASTAssert &statement) { enqueue(statement.next); }
void StmtReachabilityVisitor::visit(IST::ASTAssign &statement) { enqueue(statement.next); }
void StmtReachabilityVisitor::visit(IST::ASTAssume &statement) { enqueue(statement.next); }
void StmtReachabilityVisitor::visit(IST::ASTCall &statement) { enqueue(statement.next); }
void StmtReachabilityVisitor::visit(IST::ASTDead &statement) { enqueue(statement.next); }

void StmtReachabilityVisitor::visit(IST::ASTGoto &statement) {
  for (IST::ASTBase *target : statement.targets)
    enqueue(target);
}

void StmtReachabilityVisitor::visit(IST::ASTReturn &) {}
void StmtReachabilityVisitor::visit(IST::ASTSkip &statement) { enqueue(statement.next); }
void StmtReachabilityVisitor::visit(IST::ASTAtomicBegin &statement) { enqueue(statement.next); }
void StmtReachabilityVisitor::visit(IST::ASTAtomicEnd &statement) { enqueue(statement.next); }

void StmtReachabilityVisitor::visit(IST::ASTThreadStart &statement) {
  enqueue(statement.target);
  enqueue(statement.next);
}

void StmtReachabilityVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal
