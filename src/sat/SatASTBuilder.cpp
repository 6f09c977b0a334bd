// Builds the SAT-side program from the prepared internal program, function by
// function: one statement per internal statement (assertions of TRUE give
// none), expressions translated into formulas of the shared factory, links
// resolved once every statement of the function exists. The variable sets
// are copied from the liveness results when they are valid and dead-variable
// elimination is on; otherwise every variable counts as live.
#include "sat/SatASTBuilder.h"

#include "ir/Block.h"
#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "sat/CheckNondetVisitor.h"
#include "sat/FormulaFactory.h"

#include <algorithm>
#include <utility>

namespace Sat {

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("SatASTBuilder");

typedef SatSymbolTable::Function Function;

SatASTBuilderException::SatASTBuilderException(const std::string &message) : std::runtime_error(message) {}

SatASTBuilderException::~SatASTBuilderException() = default;

namespace {

// Both constructors call this on the constructor parameter, not the member, to size the table's
// global part. The result becomes globalCount, which is the width of every function's ref and mod
// sets. It is the front part of each statement's variable sets.
int32_t countGlobals(const Internal::InternalSymbolTable *program) {
  return static_cast<int32_t>(program->globals.symbols.size());
}

// Copies `source`, widened (conservatively set) or cut to `width` bits.
SatSymbolTable::VariableSet fitted(const SatSymbolTable::VariableSet &source, size_t width) {
  // Bits added by resize are set to true, so a wider target counts the extra variables as used or
  // live. A narrower target drops the bits at and above `width`. Example: {v0} over 3 bits fitted
  // to 5 gives {v0,v3,v4}; fitted to 1 it gives {v0}.
  SatSymbolTable::VariableSet set(source);
  set.resize(width, true);
  return set;
}

} // namespace

// The table is created here and owned by the builder; it is deleted in the destructor.
SatASTBuilder::SatASTBuilder(IST *program, std::shared_ptr<FormulaFactory> factory, bool ssaMode)
    : program(program), table(new SatSymbolTable(program, countGlobals(program), std::move(factory))),
      ssaMode(ssaMode) {}

SatASTBuilder::SatASTBuilder(IST *program, bool ssaMode)
    : program(program), table(new SatSymbolTable(program, countGlobals(program))), ssaMode(ssaMode) {}

// Deleting the table deletes its function records, and each record deletes its statements. No
// pointer from getTable() is usable afterwards.
SatASTBuilder::~SatASTBuilder() { delete table; }

// --------------------------------------------------------------------------
// Functions

void SatASTBuilder::build() {
  // Every record is declared before any body is built. A call or thread start can then find a
  // callee that comes later in program order in functionMap.
  declareFunctions();
  // Records are appended only by declaring, so the list is stable here.
  for (size_t i = 0; i < table->functions.size(); ++i)
    buildFunctionBody(table->functions[i]);
}

void SatASTBuilder::declareFunctions() {
  for (IST::ASTFunction *function : program->functions)
    declareFunction(function);
}

Function *SatASTBuilder::buildFunction(IST::ASTFunction *function) {
  // declareFunction overwrites the functionMap entry for `function`, so later calls resolve to
  // this record. The earlier record stays in the functions list and is still deleted with the
  // table.
  Function *record = declareFunction(function);
  buildFunctionBody(record);
  return record;
}

Function *SatASTBuilder::declareFunction(IST::ASTFunction *function) {
  Function *record = new Function(table, function);
  // addFunction below gives the record its number, which is its position in the table's function
  // list.
  record->localCount = static_cast<int32_t>(function->symbols.size());
  record->argCount = function->formalCount;
  record->returnCount = function->returnCount;
  initFunctionSets(record);
  table->addFunction(record);
  return record;
}

// Runs at declaration and again when the body is built, so the sets reflect the option as it
// stands at build time. With elimination off, every global counts as both referenced and modified.
void SatASTBuilder::initFunctionSets(Function *record) const {
  const IST::ASTFunction *function = record->function;
  record->onPathToAssertion = function->assertionUse;
  const size_t globalCount = static_cast<size_t>(table->globalCount);
  if (ModelCheckingOptions::instance().deadVariableElimination) {
    record->ref = fitted(function->ref, globalCount);
    record->mod = fitted(function->mod, globalCount);
  } else {
    record->ref = SatSymbolTable::VariableSet(globalCount);
    record->ref.set();
    record->mod = record->ref;
  }
}

void SatASTBuilder::buildFunctionBody(Function *record) {
  // `current` must be set first: every statement visit, prepareStatement and resolveTarget read
  // the current record. droppedAssertions is per function and starts empty.
  current = record;
  droppedAssertions.clear();
  IST::ASTFunction *function = record->function;

  // The enforce formula always speaks of variable positions.
  const bool savedMode = ssaMode;
  // The enforce formula must use plain variable indices even in SSA mode. The mode is restored
  // right after the translation.
  ssaMode = false;
  record->enforce = translate(function->enforce ? function->enforce : IST::constTrue());
  ssaMode = savedMode;

  initFunctionSets(record);
  for (IST::ASTBase *statement : function->statements)
    statement->accept(*this);
  // Renumbering happens before linking. Links hold pointers, so only the numbers change, not where
  // links lead.
  placeEntryFirst(record);
  // Phis are built only after every statement of the function exists, because predecessor lookup
  // goes through statementMap.
  if (ssaMode)
    for (SatSymbolTable::ASTBase *statement : record->statements)
      buildPhis(statement);
  // Links are resolved last, since a jump or fall-through may lead to a statement visited later.
  linkStatements(record);
  droppedAssertions.clear();
  current = nullptr;
}

// --------------------------------------------------------------------------
// Statements

void SatASTBuilder::prepareStatement(SatSymbolTable::ASTBase *statement) const {
  // Statements get prevar/postvar lists only in SSA mode and only when the internal statement has
  // a block. ssaIndex throws on a non-SSA symbol; the caller's unique_ptr then discards the
  // half-built statement.
  if (!ssaMode || !statement->stmt || !statement->stmt->block)
    return;
  const Internal::Block *block = statement->stmt->block;
  statement->prevar.reserve(block->preVars.size());
  for (IST::Symbol *symbol : block->preVars)
    statement->prevar.push_back(ssaIndex(symbol));
  statement->postvar.reserve(block->postVars.size());
  for (IST::Symbol *symbol : block->postVars)
    statement->postvar.push_back(ssaIndex(symbol));
}

void SatASTBuilder::setStatementSets(SatSymbolTable::ASTBase *statement) const {
  const IST::ASTBase *stmt = statement->stmt;
  statement->onPathToAssertion = true;
  // The statement sets cover globals first, then the current function's locals. Example: 4 globals
  // and 3 locals give 7 bits, v0–v3 global and v4–v6 local.
  const size_t width = static_cast<size_t>(table->globalCount) + static_cast<size_t>(current->localCount);
  // Liveness results are used only when the internal function marked them initialised and
  // elimination is on. Otherwise all 7 bits of the example are set in all three sets.
  if (current->function->lifeVarInit && ModelCheckingOptions::instance().deadVariableElimination) {
    statement->alive = fitted(stmt->liveIn, width);
    statement->localAlive = fitted(stmt->localLiveIn, width);
    statement->cumulatedMod = fitted(stmt->cumulatedMod, width);
  } else {
    statement->alive = SatSymbolTable::VariableSet(width);
    statement->alive.set();
    statement->localAlive = statement->alive;
    statement->cumulatedMod = statement->alive;
  }
  statement->onCycle = stmt->onCycle;
}

void SatASTBuilder::appendStatement(std::unique_ptr<SatSymbolTable::ASTBase> statement) {
  // The sets are filled before the table takes ownership. addStatement numbers the statement by
  // its position and maps the internal statement to it.
  setStatementSets(statement.get());
  table->addStatement(statement.release());
}

void SatASTBuilder::visit(IST::ASTAssert &statement) {
  // Only a condition whose top node is the TRUE constant is dropped. TRUE && TRUE, or a missing
  // condition, still builds an assertion, the latter with condition TRUE.
  if (statement.condition && statement.condition->kind == IST::CONST_TRUE) {
    droppedAssertions.insert(&statement);
    return;
  }
  auto assertion = std::make_unique<SatSymbolTable::ASTAssert>(current, &statement);
  prepareStatement(assertion.get());
  assertion->condition = translate(statement.condition ? statement.condition : IST::constTrue());
  appendStatement(std::move(assertion));
}

void SatASTBuilder::visit(IST::ASTAssign &statement) {
  auto assign = std::make_unique<SatSymbolTable::ASTAssign>(current, &statement);
  prepareStatement(assign.get());
  assign->constraint = translate(statement.constrain ? statement.constrain : IST::constTrue());
  // Each right-hand side is translated before its target is numbered. The target index follows the
  // current mode: SSA version or variable index.
  for (const IST::ASTAssign::Assignment &pair : statement.assignments) {
    Formula_nodet *value = translate(pair.second);
    assign->assignments.emplace_back(variableIndex(pair.first, ssaMode), value);
  }
  appendStatement(std::move(assign));
}

void SatASTBuilder::visit(IST::ASTAssume &statement) {
  auto assume = std::make_unique<SatSymbolTable::ASTAssume>(current, &statement);
  prepareStatement(assume.get());
  assume->condition = translate(statement.condition ? statement.condition : IST::constTrue());
  appendStatement(std::move(assume));
}

void SatASTBuilder::visit(IST::ASTCall &statement) {
  // The callee must already be declared. Looking it up before creating the statement means a
  // failure leaves nothing behind.
  auto found = table->functionMap.find(statement.callee);
  if (found == table->functionMap.end())
    throw SatASTBuilderException("no SAT-side function for callee <" +
                                 (statement.callee ? statement.callee->getName() : std::string()) + ">");
  auto call = std::make_unique<SatSymbolTable::ASTCall>(current, &statement);
  call->callee = found->second;
  prepareStatement(call.get());
  call->arguments = translateList(statement.arguments);
  call->returnTargets.reserve(statement.returnTargets.size());
  for (IST::Symbol *target : statement.returnTargets)
    call->returnTargets.push_back(target ? variableIndex(target, ssaMode) : -1);
  appendStatement(std::move(call));
}

void SatASTBuilder::visit(IST::ASTDead &statement) {
  // A dead statement becomes a SKIP; the SAT side has no kind of its own for it.
  auto skip = std::make_unique<SatSymbolTable::ASTSkip>(current, &statement);
  prepareStatement(skip.get());
  appendStatement(std::move(skip));
}

void SatASTBuilder::visit(IST::ASTGoto &statement) {
  // A goto without a guard counts as nondeterministic. Its guard is then never translated, so only
  // a deterministic guard reaches the factory.
  bool nondeterministic = true;
  if (statement.guard) {
    CheckNondetVisitor checker;
    nondeterministic = checker.isNondet(statement.guard);
  }
  auto jump = std::make_unique<SatSymbolTable::ASTGoto>(current, &statement);
  prepareStatement(jump.get());
  if (!nondeterministic)
    jump->guard = translate(statement.guard);
  appendStatement(std::move(jump));
}

void SatASTBuilder::visit(IST::ASTReturn &statement) {
  auto ret = std::make_unique<SatSymbolTable::ASTReturn>(current, &statement);
  prepareStatement(ret.get());
  ret->values = translateList(statement.values);
  appendStatement(std::move(ret));
}

void SatASTBuilder::visit(IST::ASTSkip &statement) {
  auto skip = std::make_unique<SatSymbolTable::ASTSkip>(current, &statement);
  prepareStatement(skip.get());
  appendStatement(std::move(skip));
}

void SatASTBuilder::visit(IST::ASTAtomicBegin &statement) {
  auto begin = std::make_unique<SatSymbolTable::ASTAtomicBegin>(current, &statement);
  prepareStatement(begin.get());
  appendStatement(std::move(begin));
}

void SatASTBuilder::visit(IST::ASTAtomicEnd &statement) {
  auto end = std::make_unique<SatSymbolTable::ASTAtomicEnd>(current, &statement);
  prepareStatement(end.get());
  appendStatement(std::move(end));
}

void SatASTBuilder::visit(IST::ASTThreadStart &statement) {
  Function *started = nullptr;
  // A thread start without a function stays with func null; linkStatements then resolves its label
  // from the internal target instead.
  if (statement.function) {
    auto found = table->functionMap.find(statement.function);
    if (found == table->functionMap.end())
      throw SatASTBuilderException("no SAT-side function for thread function <" + statement.function->getName() + ">");
    started = found->second;
  }
  auto start = std::make_unique<SatSymbolTable::ASTThreadStart>(current, &statement);
  start->func = started;
  prepareStatement(start.get());
  appendStatement(std::move(start));
}

void SatASTBuilder::visit(IST::ASTThreadEnd &statement) {
  auto end = std::make_unique<SatSymbolTable::ASTThreadEnd>(current, &statement);
  prepareStatement(end.get());
  appendStatement(std::move(end));
}

// --------------------------------------------------------------------------
// Links and phi functions

SatSymbolTable::ASTBase *SatASTBuilder::resolveTarget(IST::ASTBase *stmt) const {
  // Each step leaves one dropped assertion, so a chain visits each at most once.
  for (size_t steps = 0; stmt && steps <= droppedAssertions.size(); ++steps) {
    // A statement that was not dropped maps to its own SAT-side statement, or to null if none was
    // built for it. The loop runs at most droppedAssertions.size()+1 times. Example: chain a1 → a2
    // → s with both asserts dropped skips at steps 0 and 1 and returns s at step 2.
    if (droppedAssertions.count(stmt) == 0) {
      auto found = current->statementMap.find(stmt);
      return found == current->statementMap.end() ? nullptr : found->second;
    }
    stmt = stmt->getNext();
  }
  return nullptr;
}

// Every engine enters a function at its statement 0. When the first
// statement is a dropped assertion, the statement after it in the list need
// not be the one control reaches (renumbering orders by depth), so the
// statement the dropped chain leads to moves to the front.
void SatASTBuilder::placeEntryFirst(Function *record) const {
  const IST::ASTFunction *function = record->function;
  // Nothing moves unless the function's first internal statement is a dropped assertion.
  if (function->statements.empty() || droppedAssertions.count(function->statements.front()) == 0)
    return;
  SatSymbolTable::ASTBase *entry = resolveTarget(function->statements.front());
  std::vector<SatSymbolTable::ASTBase *> &statements = record->statements;
  auto at = std::find(statements.begin(), statements.end(), entry);
  // No change when the dropped chain leads past the end (null), already starts the list, or does
  // not lead into it.
  if (entry == nullptr || at == statements.begin() || at == statements.end())
    return;
  // Only the entry moves to position 0; the statements before it shift up by one. Example:
  // [A,B,C,D] with entry C becomes [C,A,B,D].
  std::rotate(statements.begin(), at, at + 1);
  // Numbers are reassigned because addStatement set each number to the statement's old position.
  for (size_t i = 0; i < statements.size(); ++i)
    statements[i]->number = static_cast<int32_t>(i);
}

void SatASTBuilder::linkStatements(Function *record) {
  for (SatSymbolTable::ASTBase *statement : record->statements) {
    IST::ASTBase *stmt = statement->stmt;
    // Every goto target is resolved, possibly to null. A goto never gets a fall-through next.
    if (SatSymbolTable::ASTGoto *jump = statement->asGoto()) {
      for (IST::ASTBase *target : static_cast<IST::ASTGoto *>(stmt)->targets)
        jump->targets.push_back(resolveTarget(target));
      continue;
    }
    // Returns and thread ends get no successor. A next that is already set is kept, not
    // overwritten.
    if (statement->kind != SatSymbolTable::RETURN && statement->kind != SatSymbolTable::THREAD_END &&
        !statement->getNext())
      statement->setNext(resolveTarget(stmt->getNext()));
    if (SatSymbolTable::ASTThreadStart *start = statement->asThreadStart())
      if (!start->func)
        start->label = resolveTarget(static_cast<IST::ASTThreadStart *>(stmt)->target);
  }
}

void SatASTBuilder::collectPredecessors(Internal::Block *block, SatSymbolTable::StatementSet &into,
                                        std::set<const Internal::Block *> &seen) {
  IST::ASTBase *stmt = block->statement;
  // A predecessor block without a statement, or whose statement has no SAT-side counterpart,
  // contributes a null entry.
  if (!stmt || droppedAssertions.count(stmt) == 0) {
    SatSymbolTable::ASTBase *statement = nullptr;
    if (stmt) {
      auto found = current->statementMap.find(stmt);
      if (found != current->statementMap.end())
        statement = found->second;
    }
    into.insert(statement);
    return;
  }
  // A dropped assertion passes control straight on: its own predecessors
  // are the ones that reach the phi's statement.
  if (!seen.insert(block).second)
    return;
  // `seen` holds only dropped blocks, so a cycle made of dropped assertions ends instead of
  // recursing forever.
  for (Internal::Block *predecessor : block->pred)
    collectPredecessors(predecessor, into, seen);
}

void SatASTBuilder::buildPhis(SatSymbolTable::ASTBase *statement) {
  if (!statement->stmt || !statement->stmt->block)
    return;
  const Internal::Block *block = statement->stmt->block;
  for (const auto &entry : block->phi) {
    const Internal::Block::PhiFunction *phiFunction = entry.second;
    SatSymbolTable::Phi phi;
    // The phi is numbered by its result's SSA version; the plain variable is used when there is no
    // result.
    phi.variable = static_cast<int32_t>(ssaIndex(phiFunction->result ? phiFunction->result : phiFunction->variable));
    for (const auto &operand : phiFunction->operands) {
      // phi.operands is indexed by version. Two operands with the same version merge their
      // predecessor sets into one entry.
      const int32_t version = static_cast<int32_t>(ssaIndex(operand.second));
      // Each operand gets a fresh `seen`, so the same dropped block can be walked once per
      // operand.
      std::set<const Internal::Block *> seen;
      collectPredecessors(operand.first, phi.operands[version], seen);
    }
    statement->phis.push_back(std::move(phi));
  }
}

// --------------------------------------------------------------------------
// Variables and expressions

uint32_t SatASTBuilder::ssaIndex(IST::Symbol *symbol) const {
  auto *version = dynamic_cast<IST::SSASymbol *>(symbol);
  if (!version)
    throw SatASTBuilderException("variable is not an SSA version: " +
                                 (symbol ? symbol->getName() : std::string("<none>")));
  return static_cast<uint32_t>(version->index);
}

int32_t SatASTBuilder::variableIndex(IST::Symbol *symbol, bool ssa) const {
  if (ssa)
    return static_cast<int32_t>(ssaIndex(symbol));
  // Non-SSA numbering dereferences the symbol, so it must not be null.
  return symbol->getVariableIndex();
}

Formula_nodet *SatASTBuilder::translate(const IST::ExprPtr &expr) { return walk.run(*expr, *this, result); }

std::vector<Formula_nodet *> SatASTBuilder::translateList(const IST::ExprList &expressions) {
  std::vector<Formula_nodet *> formulas;
  formulas.reserve(expressions.size());
  for (const IST::ExprPtr &expr : expressions)
    formulas.push_back(translate(expr));
  return formulas;
}

// Each nondet node the walk visits yields a new factory variable.
void SatASTBuilder::visit(IST::ExprNondet &) { result = table->factory->newVariable(); }

void SatASTBuilder::visit(IST::ExprConstTrue &) { result = table->factory->getTrue(); }

void SatASTBuilder::visit(IST::ExprConstFalse &) { result = table->factory->getFalse(); }

void SatASTBuilder::visit(IST::ExprAnd &expr) {
  // The walk hands over the already translated operands, as many as the expression has.
  result = table->factory->mkAndList(walk.operands(expr.operands.size()));
}

void SatASTBuilder::visit(IST::ExprOr &expr) { result = table->factory->mkOrList(walk.operands(expr.operands.size())); }

void SatASTBuilder::visit(IST::ExprNot &) { result = table->factory->mkNot(walk.operand(0)); }

void SatASTBuilder::visit(IST::ExprEq &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  result = table->factory->mkEq(left, right);
}

void SatASTBuilder::visit(IST::ExprNeq &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  result = table->factory->mkNeq(left, right);
}

void SatASTBuilder::visit(IST::ExprVar &expr) {
  const int32_t index = variableIndex(expr.symbol, ssaMode);
  // A primed occurrence becomes a PRIMED_VAR node over the same index as the unprimed one.
  result = table->factory->mkVariable(expr.primed ? Formula_nodet::PRIMED_VAR : Formula_nodet::VAR,
                                      static_cast<uint32_t>(index));
}

void SatASTBuilder::visit(IST::ExprSchoose &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  result = table->factory->mkSchoose(left, right);
}

void SatASTBuilder::visit(IST::ExprImplies &) {
  Formula_nodet *left = walk.operand(0);
  Formula_nodet *right = walk.operand(1);
  // An implication is built as ¬left ∨ right; a → b becomes (¬a) ∨ b.
  result = table->factory->mkOr(table->factory->mkNot(left), right);
}

// --------------------------------------------------------------------------
// Operations for callers outside the pipelines

Formula_nodet *SatASTBuilder::substitute(Formula_nodet *formula, const std::map<int32_t, int32_t> &indexMap,
                                         const std::vector<Formula_nodet *> &values, FormulaMap &memo) {
  // Constants are returned as they are, without entering the memo.
  if (formula->isConstant())
    return formula;
  // The memo is keyed by the original node, so a subformula shared inside one substitution is
  // rebuilt once. A FRESH node reached twice therefore yields the same new variable, not two.
  auto found = memo.find(formula);
  if (found != memo.end())
    return found->second;
  FormulaFactory &factory = *table->factory;
  Formula_nodet *rebuilt = nullptr;
  switch (static_cast<Formula_nodet::Kind_t>(formula->kind)) {
  case Formula_nodet::VAR:
  case Formula_nodet::PRIMED_VAR: {
    // Primed and unprimed variables alike are looked up by index. A mapped one always comes back
    // unprimed: with indexMap {3→7}, v3' becomes v7.
    auto mapped = indexMap.find(static_cast<int32_t>(formula->index));
    if (mapped != indexMap.end())
      rebuilt = factory.mkVariable(Formula_nodet::VAR, static_cast<uint32_t>(mapped->second));
    else if (formula->index < values.size() && values[formula->index])
      rebuilt = substitute(values[formula->index], indexMap, values, memo);
    else
      throw SatASTBuilderException("no value for variable v" + std::to_string(formula->index));
    break;
  }
  case Formula_nodet::FRESH:
    rebuilt = factory.newVariable();
    break;
  case Formula_nodet::CONST_TRUE:
  case Formula_nodet::CONST_FALSE:
    rebuilt = formula;
    break;
  case Formula_nodet::AND:
  case Formula_nodet::OR: {
    std::vector<Formula_nodet *> operands;
    operands.reserve(formula->children.size());
    for (Formula_nodet *child : formula->children)
      operands.push_back(substitute(child, indexMap, values, memo));
    // AND and OR keep their kind and get their rebuilt operands in the original order.
    rebuilt = formula->kind == Formula_nodet::AND ? factory.mkAndList(operands) : factory.mkOrList(operands);
    break;
  }
  case Formula_nodet::NOT:
    rebuilt = factory.mkNot(substitute(formula->left, indexMap, values, memo));
    break;
  case Formula_nodet::EQ:
  case Formula_nodet::NEQ: {
    Formula_nodet *left = substitute(formula->left, indexMap, values, memo);
    Formula_nodet *right = substitute(formula->right, indexMap, values, memo);
    rebuilt = formula->kind == Formula_nodet::EQ ? factory.mkEq(left, right) : factory.mkNeq(left, right);
    break;
  }
  }
  memo.emplace(formula, rebuilt);
  return rebuilt;
}

void SatASTBuilder::numberStatements(SatSymbolTable::ASTBase *a, SatSymbolTable::ASTBase *b) {
  // `a` is entered only when both statements exist, `a` has the smaller number and its bound is 0.
  if (!a || !b || a->number >= b->number || a->bound != 0)
    return;
  // The new number is the map size before insertion, so entries are numbered 0, 1, 2… in order of
  // first entry. emplace leaves an already entered statement with its first number.
  table->statementNumbers.emplace(a, static_cast<int32_t>(table->statementNumbers.size()));
}

} // namespace Sat
