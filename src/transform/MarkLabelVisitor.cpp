// Label marking outside the control-flow optimisation: the same failing
// assertion the optimiser puts before a labelled statement, inserted straight
// into the statement list and wired in by retargeting every reference.
#include "transform/MarkLabelVisitor.h"

#include "frontend/NodeStatement.h"
#include "ir/RetargetStmtVisitor.h"

#include <algorithm>
#include <vector>

namespace Internal {

typedef InternalSymbolTable IST;

MarkLabelVisitor::MarkLabelVisitor(IST &program) : program(program) {}

MarkLabelVisitor::~MarkLabelVisitor() = default;

void MarkLabelVisitor::markLabel(const std::string &label) {
  if (label.empty())
    return;
  for (IST::ASTFunction *function : program.functions)
    markLabel(*function, label);
}

void MarkLabelVisitor::markLabel(IST::ASTFunction &function, const std::string &label) {
  if (label.empty())
    return;
  RetargetStmtVisitor::ReplacementMap replacements;
  std::vector<IST::ASTBase *> statements;
  std::vector<IST::ASTBase *> assertions;
  statements.reserve(function.statements.size());
  for (IST::ASTBase *statement : function.statements) {
    NodeStatement *parseStatement = statement->getStmt();
    // Only an exact match among the parse statement's labels counts; a statement without a parse
    // statement is never marked.
    if (parseStatement != nullptr && std::find(parseStatement->labels.begin(), parseStatement->labels.end(), label) !=
                                         parseStatement->labels.end()) {
      auto *assertion = new IST::ASTAssert(&function, parseStatement, IST::constFalse());
      // The assertion continues to the labelled statement and takes over its parse statement, in
      // the function's statement map too, while the statement itself loses it.
      assertion->setNext(statement);
      function.statementMap[parseStatement] = assertion;
      statement->clearStmt();
      replacements[statement] = assertion;
      statements.push_back(assertion);
      assertions.push_back(assertion);
    }
    statements.push_back(statement);
  }
  // With no labelled statement the list and its numbers stay as they were.
  if (assertions.empty())
    return;

  // The retarget pass walks only the old list, so each new assertion keeps the labelled statement
  // as its successor instead of pointing to itself.
  RetargetStmtVisitor retarget(std::move(replacements));
  for (IST::ASTBase *statement : function.statements)
    statement->accept(retarget);
  function.statements.swap(statements);
  // Example: a label on the statement at position 2 puts the assertion at 2 and the statement at
  // 3, shifting every later number by one.
  for (size_t i = 0; i < function.statements.size(); ++i)
    function.statements[i]->number = static_cast<int>(i);
}

} // namespace Internal
