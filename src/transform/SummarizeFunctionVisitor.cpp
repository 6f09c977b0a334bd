// Function summariser: executes a loop-free, branch-free function symbolically
// along its fall-through path. Assignments are parallel: every right-hand side
// is evaluated against the values before the statement. The result maps each
// assigned variable to an expression over the entry values; variables never
// assigned keep their entry value and have no entry.
#include "transform/SummarizeFunctionVisitor.h"
#include "support/StandardOutput.h"

#include <iostream>

namespace Internal {

typedef InternalSymbolTable IST;

SummarizeFunctionVisitor::GiveUpException::~GiveUpException() = default;

SummarizeFunctionVisitor::~SummarizeFunctionVisitor() = default;

static bool isConstTrue(const IST::ExprPtr &expression) { return expression && expression->kind == IST::CONST_TRUE; }

IST::ExprPtr SummarizeFunctionVisitor::summarize(IST::ASTFunction &function) {
  if (!isConstTrue(function.enforce))
    throw GiveUpException("enforce not true!");
  if (function.returnCount > 0)
    throw GiveUpException("no void function!");
  if (!function.symbols.empty() || function.formalCount > 0)
    throw GiveUpException("locals not allowed!");
  current = function.statements.empty() ? nullptr : function.statements.front();
  while (current) {
    if (!executed.insert(current).second)
      throw GiveUpException("encountered loop!");
    current->accept(*this);
  }
  return nullptr;
}

bool SummarizeFunctionVisitor::trySummarize(IST::ASTFunction &function) {
  if (!isConstTrue(function.enforce))
    return false;
  try {
    summarize(function);
    return true;
  } catch (const GiveUpException &reason) {
    std::cout << "could not summarize <" << function.getName() << "> " << reason.what() << endLine;
    return false;
  }
}

IST::ExprPtr SummarizeFunctionVisitor::evaluate(const IST::ExprPtr &expression) { return rebuild(*expression); }

void SummarizeFunctionVisitor::visit(IST::ASTAssert &) { throw GiveUpException("assert not allowed!"); }

void SummarizeFunctionVisitor::visit(IST::ASTAssign &statement) {
  if (!isConstTrue(statement.constrain))
    throw GiveUpException("constraint assignment not allowed!");
  ValueMap after = values;
  for (const IST::ASTAssign::Assignment &pair : statement.assignments)
    after[pair.first] = evaluate(pair.second);
  values.swap(after);
  current = statement.next;
}

void SummarizeFunctionVisitor::visit(IST::ASTAssume &) { throw GiveUpException("assume not allowed!"); }
void SummarizeFunctionVisitor::visit(IST::ASTCall &) { throw GiveUpException("call not allowed!"); }
void SummarizeFunctionVisitor::visit(IST::ASTDead &statement) { current = statement.next; }

void SummarizeFunctionVisitor::visit(IST::ASTGoto &statement) {
  if (statement.targets.size() >= 2)
    throw GiveUpException("goto with more than two targets!");
  // A goto without targets ends the path like a return.
  current = statement.targets.empty() ? nullptr : statement.targets.front();
}

void SummarizeFunctionVisitor::visit(IST::ASTReturn &) { current = nullptr; }
void SummarizeFunctionVisitor::visit(IST::ASTSkip &statement) { current = statement.next; }

// Atomic sections and threads lie outside the sequential subset.
void SummarizeFunctionVisitor::visit(IST::ASTAtomicBegin &) { throw GiveUpException("atomic section not allowed!"); }
void SummarizeFunctionVisitor::visit(IST::ASTAtomicEnd &) { throw GiveUpException("atomic section not allowed!"); }
void SummarizeFunctionVisitor::visit(IST::ASTThreadStart &) { throw GiveUpException("thread start not allowed!"); }
void SummarizeFunctionVisitor::visit(IST::ASTThreadEnd &) { throw GiveUpException("thread end not allowed!"); }

void SummarizeFunctionVisitor::visit(IST::ExprNondet &) { rebuilt = std::make_shared<IST::ExprNondet>(); }

void SummarizeFunctionVisitor::visit(IST::ExprVar &expr) {
  auto found = values.find(expr.symbol);
  rebuilt = found != values.end() ? found->second : std::make_shared<IST::ExprVar>(expr.symbol, expr.primed);
}

} // namespace Internal
