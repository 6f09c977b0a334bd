// Statement copier. Every one of the twelve statement classes is copied; the
// analysis sets that describe the statement itself (use, def, liveness, mod)
// travel with the copy, the access sets are left for the analyses to redo.
#include "ir/CloneStmtVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

CloneStmtVisitor::CloneStmtVisitor() = default;

// A copy that was never taken is deleted here.
CloneStmtVisitor::~CloneStmtVisitor() { delete result; }

IST::ASTFunction *CloneStmtVisitor::ownerFor(const IST::ASTBase &statement) const {
  return targetFunction != nullptr ? targetFunction : statement.owner;
}

// The analysis sets are copied as whole values. Any earlier copy still held is deleted before the
// new one is stored, so the visitor owns at most one copy.
void CloneStmtVisitor::hold(IST::ASTBase *copy, const IST::ASTBase &source) {
  copy->use = source.use;
  copy->def = source.def;
  copy->liveIn = source.liveIn;
  copy->liveOut = source.liveOut;
  copy->deadIn = source.deadIn;
  copy->deadOut = source.deadOut;
  copy->localLiveIn = source.localLiveIn;
  copy->localLiveOut = source.localLiveOut;
  copy->mod = source.mod;
  copy->cumulatedMod = source.cumulatedMod;
  delete result;
  result = copy;
}

// Each expression is copied through IST::clone, and the order is kept, so argument i of the copy
// is the copy of argument i of the source.
static IST::ExprList cloneAll(const IST::ExprList &expressions) {
  IST::ExprList copies;
  copies.reserve(expressions.size());
  for (const IST::ExprPtr &expression : expressions)
    copies.push_back(IST::clone(expression));
  return copies;
}

void CloneStmtVisitor::visit(IST::ASTAssert &statement) {
  // The parse statement stmt is passed on unchanged, so both statements map to the same source
  // statement.
  hold(new IST::ASTAssert(ownerFor(statement), statement.stmt, IST::clone(statement.condition)), statement);
}

void CloneStmtVisitor::visit(IST::ASTAssign &statement) {
  std::vector<IST::ASTAssign::Assignment> assignments;
  assignments.reserve(statement.assignments.size());
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments)
    assignments.emplace_back(assignment.first, IST::clone(assignment.second));
  hold(new IST::ASTAssign(ownerFor(statement), statement.stmt, std::move(assignments), IST::clone(statement.constrain)),
       statement);
}

void CloneStmtVisitor::visit(IST::ASTAssume &statement) {
  auto *copy = new IST::ASTAssume(ownerFor(statement), statement.stmt, IST::clone(statement.condition));
  // fromEnforce is not a constructor argument, so it is set on the copy afterwards.
  copy->fromEnforce = statement.fromEnforce;
  hold(copy, statement);
}

void CloneStmtVisitor::visit(IST::ASTCall &statement) {
  // The copy is not entered in the callee's call sites.
  hold(new IST::ASTCall(ownerFor(statement), statement.stmt, statement.callee, cloneAll(statement.arguments),
                        statement.returnTargets),
       statement);
}

void CloneStmtVisitor::visit(IST::ASTDead &statement) {
  // The variable list is copied as it stands, so both statements name the same symbols.
  hold(new IST::ASTDead(ownerFor(statement), statement.stmt, statement.variables), statement);
}

void CloneStmtVisitor::visit(IST::ASTGoto &statement) {
  // Only the guard is deep-copied; the target list is copied as given.
  hold(new IST::ASTGoto(ownerFor(statement), statement.stmt, IST::clone(statement.guard), statement.targets),
       statement);
}

void CloneStmtVisitor::visit(IST::ASTReturn &statement) {
  hold(new IST::ASTReturn(ownerFor(statement), statement.stmt, cloneAll(statement.values)), statement);
}

void CloneStmtVisitor::visit(IST::ASTSkip &statement) {
  hold(new IST::ASTSkip(ownerFor(statement), statement.stmt), statement);
}

void CloneStmtVisitor::visit(IST::ASTAtomicBegin &statement) {
  hold(new IST::ASTAtomicBegin(ownerFor(statement), statement.stmt), statement);
}

void CloneStmtVisitor::visit(IST::ASTAtomicEnd &statement) {
  hold(new IST::ASTAtomicEnd(ownerFor(statement), statement.stmt), statement);
}

void CloneStmtVisitor::visit(IST::ASTThreadStart &statement) {
  // This constructor takes the function and target before the parse statement, unlike the other
  // statement constructors here.
  hold(new IST::ASTThreadStart(ownerFor(statement), statement.function, statement.target, statement.stmt), statement);
}

void CloneStmtVisitor::visit(IST::ASTThreadEnd &statement) {
  hold(new IST::ASTThreadEnd(ownerFor(statement), statement.stmt), statement);
}

} // namespace Internal
