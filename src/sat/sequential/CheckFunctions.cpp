// Reachability walk over each function's statements: every statement of the
// function starts pending; taking one out marks it visited and lets its visit
// enqueue its successors that were neither visited nor pending.
#include "sat/sequential/CheckFunctions.h"

namespace Sat {

CheckFunctions::CheckFunctions() = default;

CheckFunctions::~CheckFunctions() = default;

void CheckFunctions::run(SatSymbolTable &program) {
  for (SatSymbolTable::Function *function : program.functions)
    check(*function);
}

void CheckFunctions::check(SatSymbolTable::Function &function) {
  // Every statement starts pending, not only the first, so statements that no other statement
  // leads to are visited too.
  for (SatSymbolTable::ASTBase *statement : function.statements)
    pending.insert(statement);
  while (!pending.empty()) {
    // The set orders by pointer value, so statements are taken in address order rather than
    // program order.
    SatSymbolTable::ASTBase *statement = *pending.begin();
    pending.erase(pending.begin());
    // Marking before `accept` means a goto that targets itself finds itself visited and is not
    // queued again.
    visited.insert(statement);
    statement->accept(*this);
  }
  // `pending` is already empty here, and `visited` is reset so the next function starts from
  // nothing. After `run`, both getters return empty sets.
  pending.clear();
  visited.clear();
}

void CheckFunctions::enqueue(SatSymbolTable::ASTBase *statement) {
  // A null successor, such as the end of a statement chain, is dropped.
  if (!statement || visited.count(statement) || pending.count(statement))
    return;
  pending.insert(statement);
}

void CheckFunctions::visit(SatSymbolTable::ASTAbort &statement) { enqueue(statement.next); }
void CheckFunctions::visit(SatSymbolTable::ASTAssert &statement) { enqueue(statement.next); }
void CheckFunctions::visit(SatSymbolTable::ASTAssign &statement) { enqueue(statement.next); }
void CheckFunctions::visit(SatSymbolTable::ASTAssume &statement) { enqueue(statement.next); }
// Only the statement after the call is followed; the callee's statements are walked when `run`
// reaches that function.
void CheckFunctions::visit(SatSymbolTable::ASTCall &statement) { enqueue(statement.next); }

void CheckFunctions::visit(SatSymbolTable::ASTGoto &statement) {
  for (SatSymbolTable::ASTBase *target : statement.targets)
    enqueue(target);
}

// A return, like a thread end, has no successor inside the function.
void CheckFunctions::visit(SatSymbolTable::ASTReturn &) {}
void CheckFunctions::visit(SatSymbolTable::ASTSkip &statement) { enqueue(statement.next); }
void CheckFunctions::visit(SatSymbolTable::ASTThreadStart &statement) { enqueue(statement.next); }
void CheckFunctions::visit(SatSymbolTable::ASTThreadEnd &) {}
void CheckFunctions::visit(SatSymbolTable::ASTAtomicBegin &statement) { enqueue(statement.next); }
void CheckFunctions::visit(SatSymbolTable::ASTAtomicEnd &statement) { enqueue(statement.next); }

} // namespace Sat
