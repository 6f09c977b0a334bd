// The SAT-side program: records, statements and their prints. Addresses in
// the prints are replaced by per-table creation numbers written in pointer
// form, so that the text does not change from run to run.
#include "sat/SatSymbolTable.h"

#include <ios>

#include "sat/Formula.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTVisitor.h"

namespace Sat {

namespace {

// A creation number in the stream's pointer form; 0 stands for no object.
struct AddressToken {
  // Creation number of the printed object; 0 is reserved for "no object".
  uint64_t serial;
};

// Serial 0 prints as a bare 0; any other serial prints in hex, e.g. 26 as 0x1a. The stream's flags
// are saved and restored so later numbers stay decimal.
std::ostream &operator<<(std::ostream &os, AddressToken token) {
  if (token.serial == 0)
    return os << '0';
  std::ios_base::fmtflags flags = os.flags();
  os << "0x" << std::hex << token.serial;
  os.flags(flags);
  return os;
}

// Formula serials are shifted by one so a formula with serial 0 is not printed as "no object".
// Example: serial 0 prints 0x1, and null prints 0.
AddressToken tokenOf(const Formula_nodet *formula) { return AddressToken{formula ? formula->serial + 1 : 0}; }

// Prints the set bits as comma-separated variable names, e.g. bits 0 and 3 as "v0,v3". An empty
// set prints nothing.
void printVariableSet(std::ostream &os, const SatSymbolTable::VariableSet &set) {
  bool first = true;
  for (size_t i = set.find_first(); i != SatSymbolTable::VariableSet::npos; i = set.find_next(i)) {
    if (!first)
      os << ',';
    os << 'v' << i;
    first = false;
  }
}

void printIndexList(std::ostream &os, const std::vector<uint32_t> &indices) {
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0)
      os << ',';
    os << 'v' << indices[i];
  }
}

void printFormula(std::ostream &os, const Formula_nodet *formula) {
  if (formula)
    formula->print(os);
  else
    os << "<none>";
}

// ", next=N @0x.." (withAddress) or ", next=N", when next is set.
void printNext(std::ostream &os, const SatSymbolTable::ASTBase *next, bool withAddress) {
  if (!next)
    return;
  // The successor is shown by its number. Assert, assign and assume prints add its creation token
  // as well.
  os << ", next=" << next->number;
  if (withAddress)
    os << " @" << AddressToken{next->serial};
}

} // namespace

// --------------------------------------------------------------------------
// Ordering

bool SatSymbolTable::StatementNumberLess::operator()(const ASTBase *a, const ASTBase *b) const {
  // A null statement sorts before any non-null one, and two nulls are equivalent. Ties in number
  // are broken by creation serial, so statements of different functions with equal numbers stay
  // distinct in a set.
  if (!a || !b)
    return !a && b;
  if (a->number != b->number)
    return a->number < b->number;
  return a->serial < b->serial;
}

// --------------------------------------------------------------------------
// Functions

SatSymbolTable::Function::Function(SatSymbolTable *table, IST::ASTFunction *function)
    : table(table), function(function), serial(table ? table->nextSerial() : 0) {}

// A function record owns its statements and deletes them with itself.
SatSymbolTable::Function::~Function() {
  for (ASTBase *statement : statements)
    delete statement;
}

// A record without an internal function has an empty name.
std::string SatSymbolTable::Function::getName() const { return function ? function->getName() : std::string(); }

std::ostream &SatSymbolTable::Function::print(std::ostream &os) const {
  os << "[FUNCTION @" << AddressToken{serial} << "] name=" << getName();
  if (enforce) {
    os << ", enforce=";
    enforce->print(os);
  }
  os << ", #locals=" << localCount << ", #args=" << argCount << ", #return values=" << returnCount
     << ", onPathToAssertion=" << (onPathToAssertion ? "true" : "false") << ", ref={";
  printVariableSet(os, ref);
  os << "}(" << ref.size() << "), mod={";
  printVariableSet(os, mod);
  // Each set is followed by its width in parentheses, so the cut or widened size shows even when
  // few bits are set.
  os << "}(" << mod.size() << ")\n";
  for (const ASTBase *statement : statements) {
    statement->print(os);
    os << '\n';
  }
  return os << '\n';
}

// --------------------------------------------------------------------------
// Statements

SatSymbolTable::ASTBase::ASTBase(Function *function, int32_t kind, IST::ASTBase *stmt)
    : function(function), kind(kind), stmt(stmt),
      serial(function && function->table ? function->table->nextSerial() : 0) {}

SatSymbolTable::ASTBase::~ASTBase() = default;

// The head leaves a parenthesis open. printTail closes it, or the caller does when it prints no
// tail.
std::ostream &SatSymbolTable::ASTBase::printHead(std::ostream &os, const char *head) const {
  os << number << head << '@' << AddressToken{serial} << ", cycle=" << (onCycle ? "yes" : "no")
     << ", onPathToAssertion=" << (onPathToAssertion ? "true" : "false") << ", bound=" << bound
     << ", pathGuard=" << tokenOf(pathGuard) << ", alive=";
  printVariableSet(os, alive);
  os << ", local alive=";
  printVariableSet(os, localAlive);
  os << ", cumulated mod=";
  printVariableSet(os, cumulatedMod);
  os << ", prevar={";
  printIndexList(os, prevar);
  os << "}, postvar={";
  printIndexList(os, postvar);
  return os << '}';
}

// Each phi shows only its operand versions; the predecessor sets behind them are not printed.
std::ostream &SatSymbolTable::ASTBase::printTail(std::ostream &os) const {
  for (const Phi &phi : phis) {
    os << ", " << phi.variable << "=phi(";
    bool first = true;
    for (const auto &operand : phi.operands) {
      if (!first)
        os << ',';
      os << operand.first;
      first = false;
    }
    os << ')';
  }
  return os << ')';
}

// Abort is the only statement built here without an internal statement, so it never enters a
// statementMap.
SatSymbolTable::ASTAbort::ASTAbort(Function *function) : ASTBase(function, ABORT, nullptr) {}
SatSymbolTable::ASTAbort::~ASTAbort() = default;
void SatSymbolTable::ASTAbort::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTAbort::print(std::ostream &os) const {
  // Abort closes its own parenthesis, since it prints no phi tail.
  printHead(os, ": [ABORT] (");
  printNext(os, next, /*withAddress=*/false);
  return os << ')';
}

SatSymbolTable::ASTAssert::ASTAssert(Function *function, IST::ASTBase *stmt) : ASTBase(function, ASSERT, stmt) {}
SatSymbolTable::ASTAssert::~ASTAssert() = default;
void SatSymbolTable::ASTAssert::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTAssert::print(std::ostream &os) const {
  printHead(os, ": [ASSERT] (");
  os << ", condition=";
  printFormula(os, condition);
  printNext(os, next, /*withAddress=*/true);
  return printTail(os);
}

SatSymbolTable::ASTAssign::ASTAssign(Function *function, IST::ASTBase *stmt) : ASTBase(function, ASSIGN, stmt) {}
SatSymbolTable::ASTAssign::~ASTAssign() = default;
void SatSymbolTable::ASTAssign::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

// The assignments follow the closed tail, one per tab-indented line, as target index := formula.
std::ostream &SatSymbolTable::ASTAssign::print(std::ostream &os) const {
  printHead(os, ": [ASSIGN] (");
  os << ", constraint=";
  printFormula(os, constraint);
  printNext(os, next, /*withAddress=*/true);
  printTail(os);
  for (const Assignment &assignment : assignments) {
    os << "\n\t" << assignment.first << ":=";
    printFormula(os, assignment.second);
  }
  return os;
}

SatSymbolTable::ASTAssume::ASTAssume(Function *function, IST::ASTBase *stmt) : ASTBase(function, ASSUME, stmt) {}
SatSymbolTable::ASTAssume::~ASTAssume() = default;
void SatSymbolTable::ASTAssume::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTAssume::print(std::ostream &os) const {
  printHead(os, ": [ASSUME] (");
  os << ", condition=";
  printFormula(os, condition);
  printNext(os, next, /*withAddress=*/true);
  return printTail(os);
}

SatSymbolTable::ASTCall::ASTCall(Function *function, IST::ASTBase *stmt) : ASTBase(function, CALL, stmt) {}
SatSymbolTable::ASTCall::~ASTCall() = default;
void SatSymbolTable::ASTCall::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTCall::print(std::ostream &os) const {
  printHead(os, ": [CALL] (");
  printNext(os, next, /*withAddress=*/false);
  return printTail(os);
}

SatSymbolTable::ASTGoto::ASTGoto(Function *function, IST::ASTBase *stmt) : ASTBase(function, GOTO, stmt) {}
SatSymbolTable::ASTGoto::~ASTGoto() = default;
void SatSymbolTable::ASTGoto::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

// A goto prints its targets by number, or "null" for a target that leads past the function's end.
// It prints no next.
std::ostream &SatSymbolTable::ASTGoto::print(std::ostream &os) const {
  printHead(os, ": [GOTO] (");
  os << ", targets = {";
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i > 0)
      os << ", ";
    if (targets[i])
      os << targets[i]->number;
    else
      os << "null";
  }
  os << "}, guard=";
  printFormula(os, guard);
  return printTail(os);
}

SatSymbolTable::ASTReturn::ASTReturn(Function *function, IST::ASTBase *stmt) : ASTBase(function, RETURN, stmt) {}
SatSymbolTable::ASTReturn::~ASTReturn() = default;
void SatSymbolTable::ASTReturn::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

// Return and thread end print no successor; linkStatements never gives them one.
std::ostream &SatSymbolTable::ASTReturn::print(std::ostream &os) const {
  printHead(os, ": [RETURN] (");
  return printTail(os);
}

SatSymbolTable::ASTSkip::ASTSkip(Function *function, IST::ASTBase *stmt) : ASTBase(function, SKIP, stmt) {}
SatSymbolTable::ASTSkip::~ASTSkip() = default;
void SatSymbolTable::ASTSkip::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTSkip::print(std::ostream &os) const {
  printHead(os, ": [SKIP] (");
  printNext(os, next, /*withAddress=*/false);
  return printTail(os);
}

SatSymbolTable::ASTThreadStart::ASTThreadStart(Function *function, IST::ASTBase *stmt)
    : ASTBase(function, THREAD_START, stmt) {}
SatSymbolTable::ASTThreadStart::~ASTThreadStart() = default;
void SatSymbolTable::ASTThreadStart::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTThreadStart::print(std::ostream &os) const {
  printHead(os, ": [Thread Start] (");
  printNext(os, next, /*withAddress=*/false);
  // A thread start shows either the started function or, when there is none, the label number it
  // resolves to.
  if (func)
    os << ", func=" << func->getName();
  if (label)
    os << ", label=" << label->number;
  return printTail(os);
}

SatSymbolTable::ASTThreadEnd::ASTThreadEnd(Function *function, IST::ASTBase *stmt)
    : ASTBase(function, THREAD_END, stmt) {}
SatSymbolTable::ASTThreadEnd::~ASTThreadEnd() = default;
void SatSymbolTable::ASTThreadEnd::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTThreadEnd::print(std::ostream &os) const {
  printHead(os, ": [Thread End] (");
  return printTail(os);
}

SatSymbolTable::ASTAtomicBegin::ASTAtomicBegin(Function *function, IST::ASTBase *stmt)
    : ASTBase(function, ATOMIC_BEGIN, stmt) {}
SatSymbolTable::ASTAtomicBegin::~ASTAtomicBegin() = default;
void SatSymbolTable::ASTAtomicBegin::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTAtomicBegin::print(std::ostream &os) const {
  printHead(os, ": [Atomic Begin] (");
  printNext(os, next, /*withAddress=*/false);
  return printTail(os);
}

SatSymbolTable::ASTAtomicEnd::ASTAtomicEnd(Function *function, IST::ASTBase *stmt)
    : ASTBase(function, ATOMIC_END, stmt) {}
SatSymbolTable::ASTAtomicEnd::~ASTAtomicEnd() = default;
void SatSymbolTable::ASTAtomicEnd::accept(SatASTVisitor &visitor) { visitor.visit(*this); }

std::ostream &SatSymbolTable::ASTAtomicEnd::print(std::ostream &os) const {
  printHead(os, ": [Atomic End] (");
  printNext(os, next, /*withAddress=*/false);
  return printTail(os);
}

// --------------------------------------------------------------------------
// The table

SatSymbolTable::SatSymbolTable(IST *program, int32_t globalCount, std::shared_ptr<FormulaFactory> factory)
    : program(program), globalCount(globalCount), factory(std::move(factory)) {}

// This table creates a factory of its own rather than sharing one.
SatSymbolTable::SatSymbolTable(IST *program, int32_t globalCount)
    : SatSymbolTable(program, globalCount, std::make_shared<FormulaFactory>()) {}

// The table owns every function record in its list, including records later replaced in
// functionMap.
SatSymbolTable::~SatSymbolTable() {
  for (Function *record : functions)
    delete record;
}

void SatSymbolTable::addFunction(Function *record) {
  // A record's number is its position in the function list. A second record for the same internal
  // function replaces the first in functionMap only.
  record->number = static_cast<int32_t>(functions.size());
  functions.push_back(record);
  functionMap[record->function] = record;
}

void SatSymbolTable::addStatement(ASTBase *statement) {
  Function *record = statement->function;
  // A statement's number is its position in its function's list. Statements without an internal
  // statement are not entered in statementMap.
  statement->number = static_cast<int32_t>(record->statements.size());
  record->statements.push_back(statement);
  if (statement->stmt)
    record->statementMap[statement->stmt] = statement;
}

std::ostream &SatSymbolTable::print(std::ostream &os) const {
  os << "#globals: " << globalCount << '\n';
  for (const Function *record : functions) {
    record->print(os);
    os << '\n';
  }
  return os;
}

// Delegates to the virtual print, so each statement prints in its own kind's format.
std::ostream &operator<<(std::ostream &os, const SatSymbolTable::ASTBase &statement) { return statement.print(os); }

SatASTVisitor::~SatASTVisitor() = default;

} // namespace Sat
