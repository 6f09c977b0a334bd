// Goto and thread-start retargeting: rewrites the references of one statement
// at a time through a fixed map, so passes that insert or copy statements can
// redirect edges without knowing each statement class.
#include "ir/RetargetStmtVisitor.h"

#include <utility>

namespace Internal {

typedef InternalSymbolTable IST;

RetargetStmtVisitor::RetargetStmtVisitor(ReplacementMap replacements) : replacements(std::move(replacements)) {}

RetargetStmtVisitor::~RetargetStmtVisitor() = default;

// A null reference stays null, and a reference that is not a key is returned unchanged. A mapped
// one takes its value without a second lookup, so the map {A→B, B→C} turns A into B, not C.
IST::ASTBase *RetargetStmtVisitor::replace(IST::ASTBase *reference) const {
  if (reference == nullptr)
    return nullptr;
  auto found = replacements.find(reference);
  return found == replacements.end() ? reference : found->second;
}

// Only a non-null successor goes through the map, so a statement without a successor keeps null
// and setNext is never called for it.
void RetargetStmtVisitor::retargetNext(IST::ASTBase &statement) const {
  IST::ASTBase *next = statement.getNext();
  if (next != nullptr)
    statement.setNext(replace(next));
}

void RetargetStmtVisitor::visit(IST::ASTAssert &statement) { retargetNext(statement); }
void RetargetStmtVisitor::visit(IST::ASTAssign &statement) { retargetNext(statement); }
void RetargetStmtVisitor::visit(IST::ASTAssume &statement) { retargetNext(statement); }
void RetargetStmtVisitor::visit(IST::ASTCall &statement) { retargetNext(statement); }
void RetargetStmtVisitor::visit(IST::ASTDead &statement) { retargetNext(statement); }

// Each target, duplicates included, is rewritten in place through the map. The goto's own next is
// not passed through the map.
void RetargetStmtVisitor::visit(IST::ASTGoto &statement) {
  for (IST::ASTBase *&target : statement.targets)
    target = replace(target);
}

// A return's references are left exactly as they are.
void RetargetStmtVisitor::visit(IST::ASTReturn &) {}
void RetargetStmtVisitor::visit(IST::ASTSkip &statement) { retargetNext(statement); }
void RetargetStmtVisitor::visit(IST::ASTAtomicBegin &statement) { retargetNext(statement); }
void RetargetStmtVisitor::visit(IST::ASTAtomicEnd &statement) { retargetNext(statement); }

// Both references of a thread start are redirected: its fall-through successor and the statement
// the new thread begins at, each by a single lookup.
void RetargetStmtVisitor::visit(IST::ASTThreadStart &statement) {
  retargetNext(statement);
  statement.target = replace(statement.target);
}

void RetargetStmtVisitor::visit(IST::ASTThreadEnd &statement) { retargetNext(statement); }

} // namespace Internal
