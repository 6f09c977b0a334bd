// The program table, its functions and its symbols. Expressions and
// statements live in InternalExpressions.cpp and InternalStatements.cpp.
#include "ir/InternalSymbolTable.h"

#include "ir/AnalysisRelease.h"
#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitor.h"

#include "frontend/NodeFunction.h"
#include "frontend/ParseProgram.h"
#include "frontend/ParseVariable.h"
#include "support/Messenger.h"

#include <cassert>

namespace Internal {

typedef InternalSymbolTable IST;

InternalASTVisitor::~InternalASTVisitor() = default;
InternalExprVisitor::~InternalExprVisitor() = default;

static const char *yesNo(bool flag) { return flag ? "yes" : "no"; }

static int parseFormalCount(NodeFunction *parseFunction) {
  return parseFunction ? static_cast<int>(parseFunction->parameters.size()) : 0;
}

static int parseReturnCount(NodeFunction *parseFunction) {
  return parseFunction ? static_cast<int>(parseFunction->returnCount) : 0;
}

static NodeFunction *globalsOf(ParseProgram *program) { return program ? &program->globals : nullptr; }

// ---------------------------------------------------------------------------
// Table

IST::InternalSymbolTable(ParseProgram *program) : globals(this, globalsOf(program), 0, 0) {
  // The global scope is registered under its own parse function, which is a null key when the
  // table was built without a program.
  functionMap[globals.parseFunction] = &globals;
}

// Only functions are deleted here. The globals member is destroyed after this body, and its
// destructor deletes the global symbols. Every other symbol is deleted by the function that owns
// it, and each SSA version by its base SimpleSymbol.
IST::~InternalSymbolTable() {
  for (ASTFunction *function : functions)
    delete function;
  functions.clear();
  functionMap.clear();
  ssaSymbols.clear();
  symbols.clear();
}

// The scan is linear. Functions without a parse function are skipped, so a function that has no
// parse function is never returned, even for an empty name.
IST::ASTFunction *IST::findFunction(const std::string &name) const {
  for (ASTFunction *function : functions)
    if (function->parseFunction && function->getName() == name)
      return function;
  return nullptr;
}

std::ostream &IST::print(std::ostream &os) const {
  os << "[GLOBAL SYMBOLS]\n";
  globals.print(os) << "\n";
  for (const ASTFunction *function : functions)
    function->print(os) << "\n";
  return os;
}

// The global scope is a member, so it stays with each table; only the lists and the map are
// exchanged.
void IST::swap(InternalSymbolTable &other) {
  functions.swap(other.functions);
  ssaSymbols.swap(other.ssaSymbols);
  symbols.swap(other.symbols);
  functionMap.swap(other.functionMap);
}

// Stays null until installAnalysisRelease is called. Until then, releaseAnalyses cannot remove
// attached analyses.
static AnalysisRelease installedRelease = nullptr;

void installAnalysisRelease(AnalysisRelease release) { installedRelease = release; }

// Deletes the function's graph and SSA form, if any were attached.
static void releaseAnalyses(IST::ASTFunction &function) {
  // The hook runs only when something is attached, and it must null both pointers. With no hook
  // installed and an analysis attached, the assertion below fails in debug builds.
  if (installedRelease && (function.ssa || function.controlFlowGraph))
    installedRelease(function);
  assert(!function.ssa && !function.controlFlowGraph && "attached analyses outlive their function");
}

// ---------------------------------------------------------------------------
// Functions

IST::ASTFunction::ASTFunction(InternalSymbolTable *table, NodeFunction *parseFunction)
    : ASTFunction(table, parseFunction, parseFormalCount(parseFunction), parseReturnCount(parseFunction)) {}

IST::ASTFunction::ASTFunction(InternalSymbolTable *table, NodeFunction *parseFunction, int formalCount, int returnCount)
    : table(table), parseFunction(parseFunction), formalCount(formalCount), returnCount(returnCount) {}

IST::ASTFunction::~ASTFunction() {
  // Analyses are released first, while the statements and symbols still exist.
  releaseAnalyses(*this);
  for (Symbol *symbol : symbols)
    delete symbol;
  symbols.clear();
  for (ASTBase *statement : statements)
    delete statement;
  statements.clear();
}

// localNumber is the position in this scope and uniqueNumber is the position in the table.
// Example: the table holds 10 symbols and this function 2, so the new symbol gets localNumber 2
// and uniqueNumber 10. A symbol without a parse variable gets no symbolMap entry, so findSymbol
// never returns it.
void IST::ASTFunction::addSymbol(Symbol *symbol) {
  symbol->setLocalNumber(static_cast<int>(symbols.size()));
  symbol->setUniqueNumber(static_cast<int>(table->symbols.size()));
  table->symbols.push_back(symbol);
  symbols.push_back(symbol);
  if (ParseVariable *parseVariable = symbol->getParseSymbol())
    symbolMap[parseVariable] = symbol;
}

void IST::ASTFunction::addStatement(ASTBase *statement, bool registerOrigin, bool linkPrevious) {
  // Linking happens before the push, so back() is still the previous statement. number equals the
  // statement's index in statements.
  if (linkPrevious && !statements.empty())
    statements.back()->setNext(statement);
  statement->number = static_cast<int>(statements.size());
  statements.push_back(statement);
  // Generated statements have no parse statement and are not mapped. A second statement registered
  // for the same parse statement replaces the first in the map.
  if (registerOrigin && statement->getStmt())
    statementMap[statement->getStmt()] = statement;
}

IST::Symbol *IST::ASTFunction::findSymbol(const std::string &name) {
  if (!parseFunction)
    return nullptr;
  ParseVariable *parseVariable = parseFunction->lookupVariable(name);
  if (!parseVariable)
    return nullptr;
  // Using operator[] inserts a null entry for a parse variable that has no symbol, and null is
  // returned for it.
  return symbolMap[parseVariable];
}

std::vector<IST::Symbol *> IST::ASTFunction::getVariables() const {
  // The result's order matches getVariableIndex: globals take indices 0..G-1 and this function's
  // symbols take G onwards. The global scope gets its globals only once.
  std::vector<Symbol *> variables(table->globals.symbols);
  if (this != &table->globals)
    variables.insert(variables.end(), symbols.begin(), symbols.end());
  return variables;
}

std::set<IST::Symbol *> IST::ASTFunction::getVariableSet() const {
  std::vector<Symbol *> variables = getVariables();
  return std::set<Symbol *>(variables.begin(), variables.end());
}

void IST::ASTFunction::clearControlFlow() {
  releaseAnalyses(*this);
  // Each statement loses its block pointer, while the statements themselves are kept.
  for (ASTBase *statement : statements)
    statement->block = nullptr;
}

std::string IST::ASTFunction::getName() const { return parseFunction ? parseFunction->name : std::string(); }

// Names of the globals whose bit is set, then "}(" size ")".
static void printFunctionSet(std::ostream &os, const IST::ASTFunction &function, const IST::VariableSet &set) {
  const char *separator = "";
  // Globals are walked in order and each one's bit is tested. Bits at or beyond the set's size are
  // never read. Example: with globals a, b, c and bits 0 and 2 set in a set of size 3, the output
  // is "a,c}(3)". The caller writes the opening brace.
  for (const IST::Symbol *global : function.table->globals.symbols) {
    size_t index = static_cast<size_t>(global->getVariableIndex());
    if (index < set.size() && set.test(index)) {
      os << separator << global->getName();
      separator = ",";
    }
  }
  os << "}(" << set.size() << ")";
}

std::ostream &IST::ASTFunction::print(std::ostream &os) const {
  os << "[FUNCTION] "
     << "name=" << getName() << ", inRecursion=" << yesNo(inRecursion) << ", assertion: {use=" << yesNo(assertionUse)
     << ", lifeVarInit=" << yesNo(lifeVarInit) << "}";
  if (enforce) {
    os << ", enforce=";
    enforce->print(os);
  }
  // The four sets are printed only after lifeVarInit is set.
  if (lifeVarInit) {
    os << ", use={";
    printFunctionSet(os, *this, use);
    os << ", def={";
    printFunctionSet(os, *this, def);
    os << ", ref={";
    printFunctionSet(os, *this, ref);
    os << ", mod={";
    printFunctionSet(os, *this, mod);
  }
  os << "\n"
     << "[SYMBOLS]\n";
  for (const Symbol *symbol : symbols)
    symbol->print(os) << "\n";
  for (const ASTBase *statement : statements)
    statement->print(os) << "\n";
  return os;
}

// ---------------------------------------------------------------------------
// Symbols

IST::Symbol::~Symbol() = default;

// SSASymbol overrides this to answer its base variable.
IST::Symbol *IST::Symbol::getSymbol() { return this; }

IST::SimpleSymbol::SimpleSymbol(ParseVariable *parseSymbol, const std::string &name, ASTFunction *scope,
                                SymbolKind kind)
    : parseSymbol(parseSymbol), name(name), scope(scope), kind(kind) {}

IST::SimpleSymbol::~SimpleSymbol() { clearVersions(); }

// The version is owned by this variable's versions list and also appended to the table's
// ssaSymbols, with index set to its position there. scope must be non-null. Example: with 7
// versions already in the table, the new one gets index 7.
IST::SSASymbol *IST::SimpleSymbol::newVersion(int version) {
  SSASymbol *ssaSymbol = new SSASymbol(this, version);
  versions.push_back(ssaSymbol);
  std::vector<SSASymbol *> &all = scope->table->ssaSymbols;
  ssaSymbol->index = static_cast<int>(all.size());
  all.push_back(ssaSymbol);
  return ssaSymbol;
}

// The stored name is a prefix. Example: name "t_" and parse variable "x" give "t_x". Without a
// parse variable, the name is used alone.
std::string IST::SimpleSymbol::getName() const { return parseSymbol ? name + parseSymbol->name : name; }

int IST::SimpleSymbol::getVariableIndex() const {
  // Example: with 4 globals, a local with localNumber 1 has index 5, and the global with
  // localNumber 1 has index 1.
  if (kind == GLOBAL)
    return localNumber;
  return static_cast<int>(scope->table->globals.symbols.size()) + localNumber;
}

std::ostream &IST::SimpleSymbol::print(std::ostream &os) const {
  return os << "[SYMBOL] ("
            << "label=" << getName() << ", type=" << typeName() << ", uniqueNumber=" << uniqueNumber
            << ", localNumber=" << localNumber << ")";
}

void IST::SimpleSymbol::clearVersions() {
  for (SSASymbol *version : versions)
    delete version;
  versions.clear();
}

std::string IST::SimpleSymbol::typeName() const {
  switch (kind) {
  case LOCAL:
    return "local";
  case GLOBAL:
    return "global";
  case FORMAL:
    return "formal";
  // Any other kind value prints as an empty type.
  default:
    return "";
  }
}

IST::SSASymbol::SSASymbol(SimpleSymbol *symbol, int version) : symbol(symbol), version(version) {}

IST::SSASymbol::~SSASymbol() = default;

// Example: base name "x" with version 3 gives "x_3".
std::string IST::SSASymbol::getName() const { return symbol->getName() + "_" + std::to_string(version); }

std::ostream &IST::SSASymbol::print(std::ostream &os) const { return os << getName(); }

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("InternalSymbolTable");
