// Function inlining. The entry function is translated statement by statement
// into a new program; a call of any other function is replaced by the
// callee's body, translated in a context of its own (fresh variables, its own
// statement map for goto targets) that sits on a stack above the caller's, so
// the recursion check is a look down that stack. Expressions are rebuilt
// through the folding factories, with a fresh nondeterministic node for each
// one copied.
//
// Functions that are started as threads cannot be inlined into the starting
// thread; each keeps a function of its own in the new program, translated
// like the entry function once the entry function is done, so thread starts
// never point into the source program.
#include "transform/InlineFunctionVisitor.h"

#include "support/Messenger.h"
#include "frontend/NodeFunction.h"
#include "transform/SymbolCollectVisitor.h"

#include <iostream>
#include <iterator>

namespace Internal {

typedef InternalSymbolTable IST;

namespace {
const auto inlineLogger = Messenger::instance().getLogger("InlineFunctionVisitor");
}

// A missing expression counts as true, as does a constant TRUE node; any other expression, even
// one that always holds, counts as not true.
static bool isTrue(const IST::ExprPtr &expression) { return !expression || expression->kind == IST::CONST_TRUE; }

InlineFunctionException::~InlineFunctionException() = default;

InlineFunctionVisitor::InlineFunctionVisitor(IST &sourceProgram) : sourceProgram(sourceProgram) {}

InlineFunctionVisitor::~InlineFunctionVisitor() = default;

bool InlineFunctionVisitor::isEntry(const IST::ASTFunction *function) const {
  return !sourceProgram.functions.empty() && function == sourceProgram.functions.front();
}

void InlineFunctionVisitor::inlineAll() {
  NodeFunction *globalScope = sourceProgram.globals.parseFunction;
  program = std::make_shared<IST>(globalScope != nullptr ? globalScope->program : nullptr);

  // Globals are copied and mapped before any function is translated, because every variable lookup
  // falls back to this map when the innermost context's variables miss.
  for (IST::Symbol *global : sourceProgram.globals.symbols) {
    auto *source = static_cast<IST::SimpleSymbol *>(global);
    auto *copy = new IST::SimpleSymbol(source->getParseSymbol(), source->name, &program->globals, IST::GLOBAL);
    program->globals.addSymbol(copy);
    copy->setKind(IST::GLOBAL);
    globalMap[global] = copy;
  }

  if (sourceProgram.functions.empty())
    return;
  IST::ASTFunction *entry = sourceProgram.functions.front();
  // The entry function is created before its body is translated, since translateFunction finds its
  // target through functionMap.at, and any call of the entry function needs the new function too.
  createFunction(*entry);
  translateFunction(*entry);
  // Translating a thread function can queue further ones, so the loop runs until the queue is
  // empty; threadFunction queues each source function at most once and never the entry function.
  while (!threadFunctions.empty()) {
    IST::ASTFunction *started = threadFunctions.front();
    threadFunctions.pop_front();
    translateFunction(*started);
  }
}

IST::ASTFunction *InlineFunctionVisitor::createFunction(IST::ASTFunction &source) {
  auto *function = new IST::ASTFunction(program.get(), source.parseFunction, source.formalCount, source.returnCount);
  program->functions.push_back(function);
  if (source.parseFunction != nullptr)
    program->functionMap[source.parseFunction] = function;
  functionMap[&source] = function;
  return function;
}

IST::ASTFunction *InlineFunctionVisitor::threadFunction(IST::ASTFunction *source) {
  // A function already created, the entry function included, is reused, so several starts of one
  // function share one new function.
  auto found = functionMap.find(source);
  if (found != functionMap.end())
    return found->second;
  IST::ASTFunction *function = createFunction(*source);
  threadFunctions.push_back(source);
  return function;
}

void InlineFunctionVisitor::translateFunction(IST::ASTFunction &source) {
  currentTarget = functionMap.at(&source);
  // With no parameters, arguments, call or return point the function is translated on its own,
  // keeping its variable names and its enforce condition.
  enterFunction(source, nullptr, IST::ExprList(), nullptr, nullptr);
  for (IST::ASTBase *statement : source.statements)
    statement->accept(*this);
  leaveContext();
  currentSource = nullptr;
}

void InlineFunctionVisitor::enterFunction(IST::ASTFunction &callee, IST::ASTAssign *parameters,
                                          const IST::ExprList &arguments, IST::ASTCall *call, Statement *returnPoint) {
  // A callee already on the stack would be inlined into itself. Example: main calls f, f calls g
  // and g calls f; the stack holds main, f and g, so entering f throws.
  for (const CallContext &context : contexts) {
    if (context.function == &callee)
      throw InlineFunctionException("error: recursive calls not allowed: " + callee.getName());
  }
  contexts.emplace_back();
  CallContext &context = contexts.back();
  context.function = &callee;
  context.call = call;
  context.returnPoint = returnPoint;
  currentSource = &callee;

  // Functions translated on their own (entry, thread functions) keep their
  // variable names; inlined copies are numbered per callee.
  const bool inlined = call != nullptr;
  std::string prefix;
  // copyCount starts at 0 for each callee; the third inlined copy of f renames its variable x to
  // f_2_x.
  if (inlined)
    prefix = callee.getName() + "_" + std::to_string(copyCount[&callee]) + "_";
  // Every variable of the callee, formal or local, gets a fresh copy of the same kind in the
  // target function.
  for (IST::Symbol *variable : callee.symbols) {
    auto *source = static_cast<IST::SimpleSymbol *>(variable);
    auto *copy =
        new IST::SimpleSymbol(source->getParseSymbol(), prefix + source->name, currentTarget, source->getKind());
    currentTarget->addSymbol(copy);
    context.symbolMap[variable] = copy;
  }
  if (inlined)
    ++copyCount[&callee];

  // The parameter assignment was appended empty by the call visit and is filled now that the
  // formals have copies: argument i goes to the copy of symbol i, up to the smaller of formalCount
  // and the argument count.
  if (parameters != nullptr && !arguments.empty()) {
    for (int i = 0; i < callee.formalCount && static_cast<size_t>(i) < arguments.size(); ++i)
      parameters->assignments.emplace_back(context.symbolMap[callee.symbols[i]], arguments[i]);
  }

  // A function translated on its own keeps its enforce condition, translated with its own
  // variables, and gets no initialisation or assumption.
  if (!inlined) {
    currentTarget->enforce = translate(callee.enforce);
    return;
  }
  if (!isTrue(callee.enforce))
    std::cout << "Warning: enforce not properly handled right now!\n";
  if (callee.symbols.size() > static_cast<size_t>(callee.formalCount)) {
    // Locals of every inlined copy start with a free value.
    std::vector<IST::ASTAssign::Assignment> initialisation;
    // Symbols after the first formalCount are the locals; each copy gets a nondeterministic value,
    // all in one assignment.
    for (size_t i = callee.formalCount; i < callee.symbols.size(); ++i)
      initialisation.emplace_back(context.symbolMap[callee.symbols[i]], std::make_shared<IST::ExprNondet>());
    // Appended before the body with no source statement, so a jump back to the callee's first
    // statement does not redo the initialisation.
    append(new IST::ASTAssign(currentTarget, nullptr, std::move(initialisation), IST::constTrue()), nullptr);
  }
  // A call enters its callee only where the callee's enforce condition
  // holds; without this assumption the copy would also run from states the
  // call can never enter.
  if (!isTrue(callee.enforce)) {
    auto *assume = new IST::ASTAssume(currentTarget, nullptr, translate(callee.enforce));
    // Marked as coming from an enforce condition; it follows the initialisation, so it constrains
    // the locals' free values.
    assume->fromEnforce = true;
    append(assume, nullptr);
  }
}

void InlineFunctionVisitor::leaveContext() {
  // Jump and thread-start targets are resolved only after the whole body is appended, because a
  // source statement may point to one translated later; the lookup yields null for a statement
  // outside this context's map.
  CallContext &context = contexts.back();
  auto lookup = [&context](Statement *source) -> Statement * {
    auto found = context.statementMap.find(source);
    return found == context.statementMap.end() ? nullptr : found->second;
  };
  for (IST::ASTGoto *source : context.pendingGotos) {
    IST::ASTGoto *translated = lookup(source)->asGoto();
    translated->targets.clear();
    for (Statement *target : source->targets)
      translated->targets.push_back(lookup(target));
  }
  // Only thread starts that had a statement target were queued; the target is resolved in the same
  // context.
  for (IST::ASTThreadStart *source : context.pendingThreadStarts)
    lookup(source)->asThreadStart()->target = lookup(source->target);
  contexts.pop_back();
}

// Statements appended with a null source (initialisations, assumptions, return points, jumps made
// from returns) can never be jump targets.
void InlineFunctionVisitor::append(Statement *statement, Statement *source) {
  currentTarget->addStatement(statement, /*registerOrigin=*/true, /*linkPrevious=*/true);
  if (source != nullptr)
    contexts.back().statementMap[source] = statement;
}

IST::Symbol *InlineFunctionVisitor::lookupIn(const CallContext &context, IST::Symbol *variable) const {
  // Locals of the given context shadow globals; enclosing contexts are not searched, so a body
  // reaches its caller's variables only through lookupCallerVariable.
  auto local = context.symbolMap.find(variable);
  if (local != context.symbolMap.end())
    return local->second;
  auto global = globalMap.find(variable);
  if (global != globalMap.end())
    return global->second;
  throw InlineFunctionException("internal error: couldn't find variable: " + variable->getName());
}

IST::Symbol *InlineFunctionVisitor::lookupVariable(IST::Symbol *variable) const {
  return lookupIn(contexts.back(), variable);
}

IST::Symbol *InlineFunctionVisitor::lookupCallerVariable(IST::Symbol *variable) const {
  // The context below the innermost is the caller's; this needs at least two contexts, which holds
  // while a body is being inlined.
  return lookupIn(*std::prev(contexts.end(), 2), variable);
}

IST::ExprPtr InlineFunctionVisitor::translate(const ExprPtr &source) {
  if (!source)
    return nullptr;
  return rebuild(*source);
}

// Keeps the part of an enforce condition that mentions the assigned variables, with every variable
// primed. Example: for x > 0 && y > 0 and an assignment to x only x' > 0 is kept; a
// non-conjunction is kept whole.
IST::ExprPtr InlineFunctionVisitor::translateEnforce(const ExprPtr &enforce,
                                                     const std::vector<IST::Symbol *> &targets) {
  if (isTrue(enforce))
    return IST::constTrue();
  primeVariables = true;
  ExprPtr result;
  if (enforce->kind == IST::AND) {
    IST::ExprList selected;
    for (const ExprPtr &operand : static_cast<IST::ExprAnd *>(enforce.get())->operands) {
      ExprPtr translated = translate(operand);
      SymbolCollectVisitor collector;
      translated->accept(collector);
      for (IST::Symbol *target : targets) {
        if (collector.symbols.count(target) != 0) {
          selected.push_back(translated);
          break;
        }
      }
    }
    result = IST::makeAnd(selected);
  } else {
    result = translate(enforce);
  }
  primeVariables = false;
  return result;
}

// ---------------------------------------------------------------------------
// Statements

void InlineFunctionVisitor::visit(IST::ASTAssert &statement) {
  append(new IST::ASTAssert(currentTarget, statement.stmt, translate(statement.condition)), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTAssume &statement) {
  append(new IST::ASTAssume(currentTarget, statement.stmt, translate(statement.condition)), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTAssign &statement) {
  std::vector<IST::ASTAssign::Assignment> assignments;
  std::vector<IST::Symbol *> targets;
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    ExprPtr value = translate(assignment.second);
    IST::Symbol *target = lookupVariable(assignment.first);
    assignments.emplace_back(target, std::move(value));
    targets.push_back(target);
  }
  // currentSource is the function whose body is being translated, so an inlined copy uses its
  // callee's enforce condition, joined with the statement's own constrain.
  ExprPtr enforcePart = translateEnforce(currentSource->enforce, targets);
  ExprPtr constrain = IST::makeAnd(translate(statement.constrain), enforcePart);
  append(new IST::ASTAssign(currentTarget, statement.stmt, std::move(assignments), std::move(constrain)), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTCall &statement) {
  IST::ASTFunction *callee = statement.callee;
  // A call of the entry function stays a real call to its new function; the caller's enforce
  // condition is assumed again after it, and the call is recorded as a call site.
  if (isEntry(callee)) {
    IST::ExprList arguments;
    for (const ExprPtr &argument : statement.arguments)
      arguments.push_back(translate(argument));
    std::vector<IST::Symbol *> returnTargets;
    for (IST::Symbol *target : statement.returnTargets)
      returnTargets.push_back(target != nullptr ? lookupVariable(target) : nullptr);
    IST::ASTFunction *newCallee = functionMap.at(callee);
    auto *call =
        new IST::ASTCall(currentTarget, statement.stmt, newCallee, std::move(arguments), std::move(returnTargets));
    append(call, &statement);
    if (!isTrue(currentSource->enforce)) {
      auto *assume = new IST::ASTAssume(currentTarget, nullptr, translate(currentSource->enforce));
      assume->fromEnforce = true;
      append(assume, nullptr);
    }
    newCallee->callSites.push_back(call);
    return;
  }

  IST::ExprList arguments;
  IST::ASTAssign *parameters = nullptr;
  // Arguments beyond the callee's formals are not translated. The parameter assignment is mapped
  // to the call so jumps to the call land on it; without arguments a skip takes that place.
  if (!statement.arguments.empty()) {
    for (size_t i = 0; i < statement.arguments.size() && i < static_cast<size_t>(callee->formalCount); ++i)
      arguments.push_back(translate(statement.arguments[i]));
    parameters = new IST::ASTAssign(currentTarget, statement.stmt, {}, IST::constTrue());
    append(parameters, &statement);
  } else {
    append(new IST::ASTSkip(currentTarget, nullptr), &statement);
  }
  // The return point is owned here until it is appended after the body, so it is freed if
  // translation throws first; converted returns jump to it.
  auto returnPoint = std::make_unique<IST::ASTSkip>(currentTarget, nullptr);
  enterFunction(*callee, parameters, arguments, &statement, returnPoint.get());
  for (IST::ASTBase *bodyStatement : callee->statements)
    bodyStatement->accept(*this);
  append(returnPoint.release(), nullptr);
  leaveContext();
  currentSource = contexts.back().function;
  // The caller's enforce condition is assumed again after the copy, with the caller's context
  // innermost once more.
  if (!isTrue(currentSource->enforce)) {
    auto *assume = new IST::ASTAssume(currentTarget, nullptr, translate(currentSource->enforce));
    assume->fromEnforce = true;
    append(assume, nullptr);
  }
}

void InlineFunctionVisitor::visit(IST::ASTDead &statement) {
  std::vector<IST::Symbol *> variables;
  for (IST::Symbol *variable : statement.variables)
    variables.push_back(lookupVariable(variable));
  append(new IST::ASTDead(currentTarget, statement.stmt, std::move(variables)), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTGoto &statement) {
  // Built without targets; leaveContext fills them once every statement of the body is mapped.
  append(new IST::ASTGoto(currentTarget, statement.stmt, translate(statement.guard)), &statement);
  contexts.back().pendingGotos.push_back(&statement);
}

void InlineFunctionVisitor::visit(IST::ASTReturn &statement) {
  CallContext &context = contexts.back();
  if (context.returnPoint == nullptr) {
    IST::ExprList values;
    for (const ExprPtr &value : statement.values)
      values.push_back(translate(value));
    append(new IST::ASTReturn(currentTarget, statement.stmt, std::move(values)), &statement);
    return;
  }
  // In an inlined copy a return without values becomes a jump to the return point, mapped to the
  // return.
  if (statement.values.empty()) {
    append(new IST::ASTGoto(currentTarget, statement.stmt, nullptr, {context.returnPoint}), &statement);
    return;
  }
  std::vector<IST::ASTAssign::Assignment> assignments;
  const std::vector<IST::Symbol *> &returnTargets = context.call->returnTargets;
  // Values pair by position with the call's non-null targets; extras on either side are ignored.
  // Example: return a, b for targets x and null assigns only a's copy to x's caller copy.
  for (size_t i = 0; i < statement.values.size() && i < returnTargets.size(); ++i) {
    if (returnTargets[i] == nullptr)
      continue;
    IST::Symbol *target = lookupCallerVariable(returnTargets[i]);
    assignments.emplace_back(target, translate(statement.values[i]));
  }
  append(new IST::ASTAssign(currentTarget, statement.stmt, std::move(assignments), IST::constTrue()), &statement);
  // This jump is not queued in pendingGotos, so leaveContext keeps its return-point target.
  append(new IST::ASTGoto(currentTarget, nullptr, nullptr, {context.returnPoint}), nullptr);
}

void InlineFunctionVisitor::visit(IST::ASTSkip &statement) {
  append(new IST::ASTSkip(currentTarget, statement.stmt), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTAtomicBegin &statement) {
  append(new IST::ASTAtomicBegin(currentTarget, statement.stmt), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTAtomicEnd &statement) {
  append(new IST::ASTAtomicEnd(currentTarget, statement.stmt), &statement);
}

void InlineFunctionVisitor::visit(IST::ASTThreadStart &statement) {
  // A start naming a function points to that function's own new function, created and queued on
  // first sight; its statement target is resolved in leaveContext.
  IST::ASTFunction *started = statement.function != nullptr ? threadFunction(statement.function) : nullptr;
  append(new IST::ASTThreadStart(currentTarget, started, nullptr, statement.stmt), &statement);
  if (statement.target != nullptr)
    contexts.back().pendingThreadStarts.push_back(&statement);
}

void InlineFunctionVisitor::visit(IST::ASTThreadEnd &statement) {
  append(new IST::ASTThreadEnd(currentTarget, statement.stmt), &statement);
}

// ---------------------------------------------------------------------------
// Expressions

void InlineFunctionVisitor::visit(IST::ExprNondet &) { rebuilt = std::make_shared<IST::ExprNondet>(); }

void InlineFunctionVisitor::visit(IST::ExprVar &expr) {
  // Inside translateEnforce every variable is primed; otherwise a variable keeps its own prime
  // flag, and its symbol comes from the innermost context.
  rebuilt = std::make_shared<IST::ExprVar>(lookupVariable(expr.symbol), primeVariables || expr.primed);
}

} // namespace Internal
