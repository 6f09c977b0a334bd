// Predecessor collection: one pass over the statement list that records every
// control edge backwards.
#include "transform/CollectPredecessorVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

CollectPredecessorVisitor::~CollectPredecessorVisitor() = default;

// Clears the result of the previous call first, so the returned reference always describes the
// latest function. Edges are recorded only from statements in the function's list; a goto with
// targets A and B puts the goto into both A's set and B's set.
const CollectPredecessorVisitor::PredecessorMap &CollectPredecessorVisitor::collect(IST::ASTFunction &function) {
  predecessors.clear();
  for (IST::ASTBase *statement : function.statements)
    statement->accept(*this);
  return predecessors;
}

// A null successor, at the end of a chain or an unset target, adds nothing, so no entry is keyed
// by null. A repeated edge is absorbed by the set.
void CollectPredecessorVisitor::edge(IST::ASTBase *from, IST::ASTBase *to) {
  if (to != nullptr)
    predecessors[to].insert(from);
}

void CollectPredecessorVisitor::visit(IST::ASTAssert &statement) { edge(&statement, statement.next); }
void CollectPredecessorVisitor::visit(IST::ASTAssign &statement) { edge(&statement, statement.next); }
void CollectPredecessorVisitor::visit(IST::ASTAssume &statement) { edge(&statement, statement.next); }
void CollectPredecessorVisitor::visit(IST::ASTCall &statement) { edge(&statement, statement.next); }
void CollectPredecessorVisitor::visit(IST::ASTDead &statement) { edge(&statement, statement.next); }

void CollectPredecessorVisitor::visit(IST::ASTGoto &statement) {
  for (IST::ASTBase *target : statement.targets)
    edge(&statement, target);
}

// A return, like a thread end, passes control to no statement in this pass.
void CollectPredecessorVisitor::visit(IST::ASTReturn &) {}
void CollectPredecessorVisitor::visit(IST::ASTSkip &statement) { edge(&statement, statement.next); }
void CollectPredecessorVisitor::visit(IST::ASTAtomicBegin &statement) { edge(&statement, statement.next); }
void CollectPredecessorVisitor::visit(IST::ASTAtomicEnd &statement) { edge(&statement, statement.next); }

// A thread start reaches both the started thread's target and its own next statement; when the two
// are the same statement, its set holds the thread start once.
void CollectPredecessorVisitor::visit(IST::ASTThreadStart &statement) {
  edge(&statement, statement.target);
  edge(&statement, statement.next);
}

void CollectPredecessorVisitor::visit(IST::ASTThreadEnd &) {}

} // namespace Internal
