// The statement visitor adapter: every visit passes the statement by without
// looking at it, so derived passes override only the classes they handle.
#include "ir/InternalASTVisitorAdapter.h"

namespace Internal {

InternalASTVisitorAdapter::~InternalASTVisitorAdapter() = default;

void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTAssert &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTAssign &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTAssume &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTCall &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTDead &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTGoto &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTReturn &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTSkip &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTAtomicBegin &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTAtomicEnd &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTThreadStart &) {}
void InternalASTVisitorAdapter::visit(InternalSymbolTable::ASTThreadEnd &) {}

} // namespace Internal
