// Function copier: copies the statements in list order (so the copies are
// numbered by position), then rewires every copy from the source's edges,
// which also covers successors that are not the next statement in the list.
#include "transform/CloneFunctionVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

CloneFunctionVisitor::CloneFunctionVisitor() = default;

CloneFunctionVisitor::~CloneFunctionVisitor() = default;

IST::ASTFunction *CloneFunctionVisitor::clone(IST::ASTFunction &source) {
  auto *copy = new IST::ASTFunction(source.table, source.parseFunction, source.formalCount, source.returnCount);
  copy->enforce = source.enforce;
  copy->symbols = source.symbols;
  targetFunction = copy;

  for (IST::ASTBase *statement : source.statements) {
    statement->accept(*this);
    IST::ASTBase *statementCopy = result;
    result = nullptr;
    statementMap[statement] = statementCopy;
    copy->addStatement(statementCopy, /*registerOrigin=*/true, /*linkPrevious=*/true);
  }

  auto copyOf = [this](IST::ASTBase *statement) -> IST::ASTBase * {
    if (statement == nullptr)
      return nullptr;
    auto found = statementMap.find(statement);
    return found == statementMap.end() ? nullptr : found->second;
  };
  for (IST::ASTBase *statement : source.statements) {
    IST::ASTBase *statementCopy = statementMap[statement];
    if (IST::ASTGoto *gotoCopy = statementCopy->asGoto()) {
      for (IST::ASTBase *&target : gotoCopy->targets)
        target = copyOf(target);
      continue;
    }
    statementCopy->setNext(copyOf(statement->getNext()));
    if (IST::ASTThreadStart *startCopy = statementCopy->asThreadStart())
      startCopy->target = copyOf(startCopy->target);
  }

  copy->lifeVarInit = source.lifeVarInit;
  copy->use = source.use;
  copy->def = source.def;
  copy->mod = source.mod;
  statementMap.clear();
  return copy;
}

void CloneFunctionVisitor::deleteClone(IST::ASTFunction *copy) {
  if (copy == nullptr)
    return;
  copy->symbols.clear();
  delete copy;
}

} // namespace Internal
