// Semantic check of a parsed program. One walk over every function (in name
// order) rejects what the grammar lets through (calls that do not match their
// callee, "_" outside call targets, primed variables outside constrain
// clauses, gotos to missing labels, a missing main) and completes the tree:
// goto targets, callees, successors, parents and top-level numbers. Later
// passes rely on these links and do not check again.
#include "frontend/SemanticAnalyzer.h"

#include "support/Messenger.h"
#include "frontend/FrontendExceptions.h"
#include "frontend/NodeExpr.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

// The logger is registered under the component's name; nothing in this file logs through it.
[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("SemanticAnalyzer");

SemanticAnalyzer::SemanticAnalyzer(ParseProgram &program) : program(program) {}

SemanticAnalyzer::~SemanticAnalyzer() = default;

// currentFunction is set before each walk so that goto labels are looked up only in the function
// being walked. The main check comes last, so an error inside any function is reported before a
// missing main.
void SemanticAnalyzer::analyze() {
  for (const auto &entry : program.functions) {
    currentFunction = entry.second.get();
    currentFunction->accept(*this);
  }
  if (!program.findFunction("main"))
    throw FunctionNotFoundException("main");
}

// Example: after a while whose body ends open, openEnds holds that end and the while; the next
// statement visited becomes the successor of both.
void SemanticAnalyzer::closeAt(NodeStatement &statement) {
  for (NodeStatement *openEnd : openEnds)
    openEnd->next = &statement;
  openEnds.clear();
}

// A fresh checker is made for each expression. The post-order walk reaches every subexpression,
// children before their parent, so a primed variable at any depth is found.
void SemanticAnalyzer::check(const NodeExpr &expression) {
  ExprVisitor checker;
  acceptPostOrder(expression, checker);
}

// Clearing openEnds at both ends keeps successor links from crossing into another function; ends
// still open after the last statement keep the successor they already had. Numbering runs only
// after every nested statement has been visited.
void SemanticAnalyzer::visit(NodeFunction &node) {
  openEnds.clear();
  for (const auto &statement : node.statements) {
    statement->parent = &node;
    statement->accept(*this);
  }
  node.numberStatements();
  openEnds.clear();
}

void SemanticAnalyzer::visit(NodeAbort &node) {
  closeAt(node);
  open(node);
}

void SemanticAnalyzer::visit(NodeSkip &node) {
  closeAt(node);
  open(node);
}

void SemanticAnalyzer::visit(NodeAtomicBegin &node) {
  closeAt(node);
  open(node);
}

void SemanticAnalyzer::visit(NodeAtomicEnd &node) {
  closeAt(node);
  open(node);
}

void SemanticAnalyzer::visit(NodeAssert &node) {
  closeAt(node);
  open(node);
  check(*node.condition);
}

void SemanticAnalyzer::visit(NodeAssume &node) {
  closeAt(node);
  open(node);
  check(*node.condition);
}

void SemanticAnalyzer::visit(NodePrint &node) {
  closeAt(node);
  open(node);
  for (const auto &expression : node.expressions)
    check(*expression);
}

void SemanticAnalyzer::visit(NodeAssign &node) {
  closeAt(node);
  open(node);
  // The constrain clause is the one place where primed variables may stand.
  for (const auto &pair : node.assignments) {
    // A null variable is the "_" target, which only a call may have.
    if (!pair.variable)
      throw SemanticAnalyzerException("assignment to \"_\" only allowed in call statement!");
    check(*pair.value);
  }
}

void SemanticAnalyzer::visit(NodeDead &node) {
  closeAt(node);
  open(node);
  for (const ParseVariable *variable : node.variables)
    if (!variable)
      throw SemanticAnalyzerException("'_' not allowed in dead statement!");
}

// lookupFunction throws FunctionNotFoundException for an unknown callee before any count is
// compared. The return-target count is widened to int64_t so it can be compared with the signed
// return count.
void SemanticAnalyzer::visit(NodeCall &node) {
  node.callee = program.lookupFunction(node.name);
  if (static_cast<int64_t>(node.returnTargets.size()) != node.callee->returnCount)
    throw SemanticAnalyzerException("number of variables doesn't correspond to number of return values!");
  if (node.arguments.size() != node.callee->parameters.size())
    throw SemanticAnalyzerException("number of arguments of call doesn't correspond to number function arguments!");
  for (const auto &argument : node.arguments)
    check(*argument);
  closeAt(node);
  open(node);
}

// Labels are searched only in the current function. A missing label's NodeNotFoundException is
// rethrown as a SemanticAnalyzerException with the same message, so analyze reports it as a
// semantic error.
void SemanticAnalyzer::visit(NodeGoto &node) {
  closeAt(node);
  open(node);
  for (auto &target : node.targets) {
    try {
      target.statement = currentFunction->lookupLabel(target.label);
    } catch (const NodeNotFoundException &missing) {
      throw SemanticAnalyzerException(missing.what());
    }
  }
}

// A return is closed but never opened. Its successor stays null, and the statement that follows it
// in the source does not become its successor.
void SemanticAnalyzer::visit(NodeReturn &node) {
  closeAt(node);
  node.next = nullptr;
  for (const auto &value : node.values)
    check(*value);
}

void SemanticAnalyzer::visit(NodeEndThread &node) {
  closeAt(node);
  node.next = nullptr;
}

// closeAt runs before the branches, so every open end before the if leads to the if. Each branch
// then starts with no open ends. The then-ends are set aside while the else branch is walked, then
// merged back with the if itself, so the statement after the if becomes the successor of the if
// and of the ends of both branches.
void SemanticAnalyzer::visit(NodeIf &node) {
  closeAt(node);
  for (const auto &statement : node.thenStatements) {
    statement->parent = &node;
    statement->accept(*this);
  }
  std::vector<NodeStatement *> thenEnds;
  thenEnds.swap(openEnds);
  for (const auto &statement : node.elseStatements) {
    statement->parent = &node;
    statement->accept(*this);
  }
  openEnds.insert(openEnds.begin(), thenEnds.begin(), thenEnds.end());
  open(node);
  if (!node.thenStatements.empty())
    open(*node.thenStatements.back());
  if (!node.elseStatements.empty())
    open(*node.elseStatements.back());
  check(*node.condition);
}

// The first closeAt links the ends before the loop to the while. The second links the body's open
// ends back to it, closing the loop. Opening the while last makes the statement after the loop its
// exit successor.
void SemanticAnalyzer::visit(NodeWhile &node) {
  closeAt(node);
  for (const auto &statement : node.body) {
    statement->parent = &node;
    statement->accept(*this);
  }
  closeAt(node);
  open(node);
  if (!node.body.empty())
    node.body.back()->next = &node;
  check(*node.condition);
}

// After the first closeAt no ends are open, so visiting the embedded call or goto resolves and
// checks it without linking it to anything. Example: with a call, openEnds then holds the call and
// this node, and the next statement becomes the successor of both.
void SemanticAnalyzer::visit(NodeStartThread &node) {
  closeAt(node);
  if (node.callNode)
    node.callNode->accept(*this);
  else if (node.gotoNode)
    node.gotoNode->accept(*this);
  open(node);
}

// Expression check.

SemanticAnalyzer::ExprVisitor::~ExprVisitor() = default;

// The walk reaches every node; only variables are checked.
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprAnd &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprOr &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprConst &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprNondet &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprChoose &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprEq &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprImplies &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprNe &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprNot &) {}
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprTernary &) {}

// This is the only check the expression walk makes; a primed variable in any checked expression
// stops the analysis.
void SemanticAnalyzer::ExprVisitor::visit(const NodeExprVar &node) {
  if (node.primed)
    throw SemanticAnalyzerException("primed variables only allowed in constrain expression!");
}
