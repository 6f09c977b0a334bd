// Translates the checked parse program into the internal program.
//
// Functions are made on first reference from "main" (calls and thread
// starts) and translated breadth first. "if" and "while" become guarded
// gotos with generated skips; a call labelled "ASYNC_..." becomes a thread
// start. Goto and thread-start targets are resolved once every function is
// translated. A print makes no statement: a label on it designates the next
// statement appended in its function (a generated return or skip at the end).
#include "ir/InternalASTBuilder.h"

#include <cassert>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/Messenger.h"
#include "support/ProblemStatistics.h"
#include "frontend/NodeExpr.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"
#include "frontend/ParseVariable.h"
#include "ir/ExpressionChecker.h"

namespace Internal {

typedef InternalSymbolTable IST;

InternalASTBuilder::InternalASTBuilder(ParseProgram *parseProgram) : parseProgram(parseProgram) {}

InternalASTBuilder::~InternalASTBuilder() = default;

// The order matters: globals exist before any function is translated, creating "main" queues it,
// the loop drains the queue (calls and thread starts met on the way queue more functions, so
// translation is breadth first), and targets are resolved only after every function has its
// statements.
void InternalASTBuilder::build() {
  // A fresh program each time, so a second `build` starts over instead of adding to the first
  // result.
  program = std::make_shared<IST>(parseProgram);

  for (ParseVariable *variable : parseProgram->globals.variables)
    program->globals.addSymbol(new IST::SimpleSymbol(variable, "", &program->globals, IST::GLOBAL));

  // `getFunction` makes main's symbols and enforce expression and queues it; the loop below
  // translates its body.
  getFunction(parseProgram->lookupFunction("main"));

  ProblemStatistics &statistics = *ProblemStatistics::instance;
  statistics.locations = 0;
  size_t maxSymbols = 0;

  while (!worklist.empty()) {
    currentFunction = worklist.front();
    worklist.pop_front();
    // Labelled prints are waited on per function, so none can map to a statement of another
    // function.
    waitingStatements.clear();
    currentFunction->parseFunction->accept(*this);
    // A function with no return so far gets a generated return, which also takes any waiting
    // prints; otherwise a skip is appended only to give waiting prints a statement to designate.
    if (currentFunction->returnCount == 0)
      append(new IST::ASTReturn(currentFunction, nullptr));
    else if (!waitingStatements.empty())
      append(new IST::ASTSkip(currentFunction, nullptr));
    // The largest symbol table of any function, parameters and locals together.
    if (currentFunction->symbols.size() > maxSymbols)
      maxSymbols = currentFunction->symbols.size();
    // Counts every statement, generated gotos, skips and returns included.
    statistics.locations += static_cast<uint32_t>(currentFunction->statements.size());
  }
  currentFunction = nullptr;

  statistics.globalVariables = static_cast<uint32_t>(parseProgram->globals.variables.size());
  statistics.maxLocalVariables = static_cast<uint32_t>(maxSymbols);
  // Globals plus the largest local table, even when no single function has both.
  statistics.maxVisibleVariables = statistics.globalVariables + statistics.maxLocalVariables;

  // Must follow the loop: goto and thread-start targets are looked up in the statement maps filled
  // by `append`.
  resolveTargets();
}

// Memoised on `functionMap`; the first call builds the symbols and enforce expression and queues
// the function, later calls return the same object.
IST::ASTFunction *InternalASTBuilder::getFunction(NodeFunction *parseFunction) {
  auto found = program->functionMap.find(parseFunction);
  if (found != program->functionMap.end())
    return found->second;

  auto *function = new IST::ASTFunction(program.get(), parseFunction);
  // Owned by the program from here on, so an exception below cannot leak it.
  program->functions.push_back(function);
  // Parameters go in first, so a variable also listed among the function's variables keeps its
  // FORMAL symbol instead of getting a LOCAL one.
  for (ParseVariable *parameter : parseFunction->parameters)
    function->addSymbol(new IST::SimpleSymbol(parameter, "", function, IST::FORMAL));
  for (ParseVariable *variable : parseFunction->variables)
    if (function->symbolMap.find(variable) == function->symbolMap.end())
      function->addSymbol(new IST::SimpleSymbol(variable, "", function, IST::LOCAL));

  // `lookup` resolves locals and formals through `currentFunction`, and this can run in the middle
  // of another function's statements (from a call visit), so the caller's function is restored
  // afterwards.
  IST::ASTFunction *previous = currentFunction;
  currentFunction = function;
  // `translate` clears `operandValues`, so `getFunction` must not run during an expression walk;
  // the call visits call it before translating any argument.
  function->enforce = translate(*parseFunction->enforce);
  currentFunction = previous;

  // Registered only after the enforce expression is translated, then queued at the back for the
  // breadth-first loop in `build`.
  program->functionMap[parseFunction] = function;
  ++ProblemStatistics::instance->functions;
  worklist.push_back(function);
  return function;
}

// Later operands equivalent to an earlier kept one are dropped; the list is
// compacted in one pass per kept operand, as chains can be long. Without an
// installed checker nothing is shown equivalent.
void InternalASTBuilder::removeEquivalentOperands(IST::ExprList &operands) {
  const ExpressionChecker *checker = ExpressionChecker::installed();
  if (!checker)
    return;
  // Example with b2 equivalent to b: [a, b, c, b2]; kept 0 keeps b, c, b2 in place; kept 1 moves c
  // to slot 2, skips b2 and resizes to [a, b, c]; kept 2 has nothing after it. Each survivor is
  // compared with every survivor after it, so the checker is asked quadratically often.
  for (size_t kept = 0; kept < operands.size(); ++kept) {
    size_t end = kept + 1;
    for (size_t later = kept + 1; later < operands.size(); ++later) {
      if (!checker->areEquivalent(operands[kept], operands[later]))
        operands[end++] = std::move(operands[later]);
    }
    operands.resize(end);
  }
}

// The post-order walk pushes one value per node, the root's last; clearing before and after keeps
// values of one expression from leaking into the next.
IST::ExprPtr InternalASTBuilder::translate(NodeExpr &expr) {
  operandValues.clear();
  acceptPostOrder(expr, *this);
  IST::ExprPtr value = std::move(operandValues.back());
  operandValues.clear();
  return value;
}

// Operands were pushed in order, so the last `count` values are the operands in source order: with
// [x, a, b] and count 2 this returns [a, b] and leaves [x].
IST::ExprList InternalASTBuilder::takeOperands(size_t count) {
  assert(count <= operandValues.size() && "operands are translated before their node");
  IST::ExprList operands(std::make_move_iterator(operandValues.end() - static_cast<std::ptrdiff_t>(count)),
                         std::make_move_iterator(operandValues.end()));
  operandValues.resize(operandValues.size() - count);
  return operands;
}

// The scope follows the parse variable's kind: locals and formals in the current function, globals
// in the program; any other kind, an unmapped variable or a null variable gives null.
IST::Symbol *InternalASTBuilder::lookup(ParseVariable *variable) const {
  if (!variable)
    return nullptr;
  const IST::ASTFunction *scope = nullptr;
  if (variable->kind == ParseVariable::LOCAL || variable->kind == ParseVariable::FORMAL)
    scope = currentFunction;
  else if (variable->kind == ParseVariable::GLOBAL)
    scope = &program->globals;
  if (!scope)
    return nullptr;
  auto found = scope->symbolMap.find(variable);
  return found == scope->symbolMap.end() ? nullptr : found->second;
}

// Every waiting print maps to this statement, so a goto aimed at a print's label lands on the next
// statement appended after it.
template <class Statement> Statement *InternalASTBuilder::append(Statement *statement) {
  currentFunction->addStatement(statement, /*registerOrigin=*/true, /*linkPrevious=*/true);
  for (NodeStatement *waiting : waitingStatements)
    currentFunction->statementMap[waiting] = statement;
  waitingStatements.clear();
  return statement;
}

// Gotos from goto statements take all their parse targets, in order; a thread start takes only the
// first target of its goto node. A target not in the same function's map becomes a null entry.
void InternalASTBuilder::resolveTargets() {
  for (IST::ASTFunction *function : program->functions) {
    auto statementFor = [function](NodeStatement *parseStatement) -> IST::ASTBase * {
      auto found = function->statementMap.find(parseStatement);
      return found == function->statementMap.end() ? nullptr : found->second;
    };
    for (IST::ASTBase *statement : function->statements) {
      // Generated gotos (from if and while) have a null or non-goto origin, so the cast fails and
      // the targets they already have stay as they are.
      if (IST::ASTGoto *jump = statement->asGoto()) {
        if (auto *source = dynamic_cast<NodeGoto *>(jump->getStmt()))
          for (const GotoTarget &target : source->targets)
            jump->targets.push_back(statementFor(target.statement));
      } else if (IST::ASTThreadStart *start = statement->asThreadStart()) {
        auto *source = dynamic_cast<NodeStartThread *>(start->getStmt());
        if (source && source->gotoNode && !source->gotoNode->targets.empty())
          start->target = statementFor(source->gotoNode->targets.front().statement);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Statements

void InternalASTBuilder::visit(NodeAbort &) {
  // Abort statements are never translated; reaching one in any function ends the build with this
  // exception.
  throw InternalASTBuilderException("InternalASTBuilder::visit(NodeAbort &node)");
}

void InternalASTBuilder::visit(NodeAssert &node) {
  IST::ExprPtr condition = translate(*node.condition);
  append(new IST::ASTAssert(currentFunction, &node, condition));
}

void InternalASTBuilder::visit(NodeAssign &node) {
  std::vector<IST::ASTAssign::Assignment> assignments;
  assignments.reserve(node.assignments.size());
  for (AssignmentPair &pair : node.assignments) {
    IST::ExprPtr value = translate(*pair.value);
    // A target that `lookup` cannot resolve is stored as null.
    assignments.emplace_back(lookup(pair.variable), value);
  }
  // Translated after all values, each through its own `translate`, so the operand stack starts
  // empty every time.
  IST::ExprPtr constrain = translate(*node.constrain);
  append(new IST::ASTAssign(currentFunction, &node, std::move(assignments), constrain));
}

void InternalASTBuilder::visit(NodeAssume &node) {
  IST::ExprPtr condition = translate(*node.condition);
  append(new IST::ASTAssume(currentFunction, &node, condition));
}

// True only when the label begins with the six characters "ASYNC_"; a shorter label compares
// unequal.
static bool isAsyncLabel(const std::string &label) { return label.compare(0, 6, "ASYNC_") == 0; }

void InternalASTBuilder::visit(NodeCall &node) {
  // The callee is resolved and queued before the label check, so an asynchronous call still gets
  // its function translated.
  NodeFunction *parseCallee = node.callee ? node.callee : parseProgram->lookupFunction(node.name);
  IST::ASTFunction *callee = getFunction(parseCallee);
  for (const std::string &label : node.labels) {
    if (isAsyncLabel(label)) {
      // The first "ASYNC_" label turns the whole call into a thread start: its arguments and
      // return targets are not translated, no call site is recorded, and its target is left null.
      append(new IST::ASTThreadStart(currentFunction, callee, nullptr, &node));
      return;
    }
  }
  IST::ExprList arguments;
  arguments.reserve(node.arguments.size());
  for (auto &argument : node.arguments)
    arguments.push_back(translate(*argument));
  std::vector<IST::Symbol *> returnTargets;
  returnTargets.reserve(node.returnTargets.size());
  for (AssignmentPair &target : node.returnTargets)
    returnTargets.push_back(lookup(target.variable));
  IST::ASTCall *call =
      append(new IST::ASTCall(currentFunction, &node, callee, std::move(arguments), std::move(returnTargets)));
  // Each ordinary call is recorded on its callee, giving the function its list of callers.
  callee->callSites.push_back(call);
}

void InternalASTBuilder::visit(NodeDead &node) {
  std::vector<IST::Symbol *> variables;
  variables.reserve(node.variables.size());
  for (ParseVariable *variable : node.variables)
    variables.push_back(lookup(variable));
  append(new IST::ASTDead(currentFunction, &node, std::move(variables)));
}

void InternalASTBuilder::visit(NodeFunction &node) {
  for (auto &statement : node.statements)
    statement->accept(*this);
}

// Targets stay empty until `resolveTargets` copies them from the parse goto.
void InternalASTBuilder::visit(NodeGoto &node) { append(new IST::ASTGoto(currentFunction, &node, nullptr)); }

// For if (c) {s} else {t} the layout is goto(c) → [skip1, skip2], skip1, s, goto → skip3, skip2,
// t, skip3: the first target starts the then-branch, the second the else-branch.
void InternalASTBuilder::visit(NodeIf &node) {
  IST::ExprPtr condition = translate(*node.condition);
  IST::ASTGoto *branch = append(new IST::ASTGoto(currentFunction, &node, condition));
  // The skip also takes any prints waiting before the branch, so their labels designate the start
  // of the then-branch.
  branch->targets.push_back(append(new IST::ASTSkip(currentFunction, nullptr)));
  for (auto &statement : node.thenStatements)
    statement->accept(*this);
  IST::ASTGoto *skipElse = append(new IST::ASTGoto(currentFunction, nullptr, nullptr));
  branch->targets.push_back(append(new IST::ASTSkip(currentFunction, nullptr)));
  for (auto &statement : node.elseStatements)
    statement->accept(*this);
  skipElse->targets.push_back(append(new IST::ASTSkip(currentFunction, nullptr)));
}

// Nothing is appended; the print waits until `append` maps it to the next statement.
void InternalASTBuilder::visit(NodePrint &node) { waitingStatements.push_back(&node); }

void InternalASTBuilder::visit(NodeReturn &node) {
  IST::ExprList values;
  values.reserve(node.values.size());
  for (auto &value : node.values)
    values.push_back(translate(*value));
  append(new IST::ASTReturn(currentFunction, &node, std::move(values)));
}

void InternalASTBuilder::visit(NodeSkip &node) { append(new IST::ASTSkip(currentFunction, &node)); }

// For while (c) {s} the layout is goto → test, skip1, s, test: goto(c) → [skip1, skip2], skip2:
// the first target loops back to the body, the second leaves.
void InternalASTBuilder::visit(NodeWhile &node) {
  // The test stands at the bottom; the loop is entered by jumping to it.
  IST::ASTGoto *enter = append(new IST::ASTGoto(currentFunction, nullptr, nullptr));
  IST::ASTSkip *bodyStart = append(new IST::ASTSkip(currentFunction, nullptr));
  for (auto &statement : node.body)
    statement->accept(*this);
  // Translated after the body so its statements are appended before the test.
  IST::ExprPtr condition = translate(*node.condition);
  IST::ASTGoto *test = append(new IST::ASTGoto(currentFunction, &node, condition));
  test->targets.push_back(bodyStart);
  enter->targets.push_back(test);
  // The exit skip is appended last so it follows the test in the statement list.
  test->targets.push_back(append(new IST::ASTSkip(currentFunction, nullptr)));
}

// Without a call node the thread start has no function; its target is filled later from the goto
// node in `resolveTargets`.
void InternalASTBuilder::visit(NodeStartThread &node) {
  IST::ASTFunction *function = nullptr;
  if (node.callNode) {
    NodeCall &call = *node.callNode;
    function = getFunction(call.callee ? call.callee : parseProgram->lookupFunction(call.name));
  }
  append(new IST::ASTThreadStart(currentFunction, function, nullptr, &node));
}

void InternalASTBuilder::visit(NodeEndThread &node) { append(new IST::ASTThreadEnd(currentFunction, &node)); }

void InternalASTBuilder::visit(NodeAtomicBegin &node) { append(new IST::ASTAtomicBegin(currentFunction, &node)); }

void InternalASTBuilder::visit(NodeAtomicEnd &node) { append(new IST::ASTAtomicEnd(currentFunction, &node)); }

// ---------------------------------------------------------------------------
// Expressions

// Each visit finds the values of its operands on top of `operandValues`
// (the walk translates operands first) and leaves its own value there.

void InternalASTBuilder::visit(NodeExprAnd &node) {
  // The operand count comes from the parse node, and equivalent operands are dropped before the
  // conjunction is made.
  IST::ExprList operands = takeOperands(node.operands.size());
  removeEquivalentOperands(operands);
  operandValues.push_back(IST::makeAnd(operands));
}

void InternalASTBuilder::visit(NodeExprConst &node) {
  operandValues.push_back(node.value ? IST::constTrue() : IST::constFalse());
}

// operands[0] is the first operand as written, since `takeOperands` keeps source order.
void InternalASTBuilder::visit(NodeExprChoose &) {
  IST::ExprList operands = takeOperands(2);
  operandValues.push_back(IST::makeSchoose(operands[0], operands[1]));
}

void InternalASTBuilder::visit(NodeExprEq &) {
  IST::ExprList operands = takeOperands(2);
  operandValues.push_back(IST::makeEq(operands[0], operands[1]));
}

void InternalASTBuilder::visit(NodeExprImplies &) {
  IST::ExprList operands = takeOperands(2);
  operandValues.push_back(IST::makeImplies(operands[0], operands[1]));
}

void InternalASTBuilder::visit(NodeExprNe &) {
  IST::ExprList operands = takeOperands(2);
  operandValues.push_back(IST::makeNeq(operands[0], operands[1]));
}

// A fresh node for each occurrence, so two nondeterministic choices are never the same node.
void InternalASTBuilder::visit(NodeExprNondet &) { operandValues.push_back(std::make_shared<IST::ExprNondet>()); }

void InternalASTBuilder::visit(NodeExprNot &) {
  IST::ExprList operands = takeOperands(1);
  operandValues.push_back(IST::negate(operands[0]));
}

void InternalASTBuilder::visit(NodeExprOr &node) {
  IST::ExprList operands = takeOperands(node.operands.size());
  removeEquivalentOperands(operands);
  operandValues.push_back(IST::makeOr(operands));
}

// Operands come in order condition, then-value, else-value.
void InternalASTBuilder::visit(NodeExprTernary &) {
  IST::ExprList operands = takeOperands(3);
  operandValues.push_back(IST::makeIte(operands[0], operands[1], operands[2]));
}

// The symbol may be null when `lookup` cannot resolve the variable.
void InternalASTBuilder::visit(NodeExprVar &node) {
  operandValues.push_back(std::make_shared<IST::ExprVar>(lookup(node.variable), node.primed));
}

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("InternalASTBuilder");
