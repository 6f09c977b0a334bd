// Statement classes and their print format. Statements own their
// expressions (shared) but none of the statements, symbols or functions
// they point to. Prints show creation and block numbers where a pointer
// would stand, so that program dumps are the same from run to run.
#include "ir/InternalSymbolTable.h"

#include <ios>

#include "ir/Block.h"
#include "frontend/NodeStatement.h"
#include "ir/InternalASTVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

static const char *yesNo(bool flag) { return flag ? "yes" : "no"; }

// One counter for every statement created in the process, starting at 1; serials follow creation
// order, so dumps match between runs that build statements in the same order.
static uint32_t nextStatementSerial() {
  static uint32_t counter = 0;
  return ++counter;
}

// The serial is taken here, so a statement's printed token depends on when it was constructed, not
// on its address.
IST::ASTBase::ASTBase(ASTFunction *owner, int kind, NodeStatement *stmt)
    : owner(owner), kind(kind), serial(nextStatementSerial()), stmt(stmt) {}

IST::ASTBase::~ASTBase() = default;

// A deterministic stand-in for a pointer: "0x" and a creation or block
// number in hexadecimal, "0" for none (as a null pointer prints).
static void printToken(std::ostream &os, bool present, uint32_t value) {
  if (!present) {
    os << "0";
    return;
  }
  // Saves and restores the stream flags so hexadecimal does not carry over to numbers printed
  // later, such as the next statement's number. A value of 26 prints as 0x1a.
  std::ios_base::fmtflags flags = os.flags();
  os << "0x" << std::hex << value;
  os.flags(flags);
}

// Writes the number, the serial token, the caller's tag (which opens the parenthesis), the block
// token and the source statement token; e.g. number 5, serial 12, block 3 with tag ": [SKIP]
// (block = " gives "5 @ 0xc: [SKIP] (block = 0x3, stmt = ...". Callers close the parenthesis after
// the sets.
std::ostream &IST::ASTBase::printHead(std::ostream &os, const char *tag) const {
  os << number << " @ ";
  printToken(os, true, serial);
  os << tag;
  printToken(os, block != nullptr, block ? static_cast<uint32_t>(block->num) : 0);
  os << ", stmt = ";
  printToken(os, stmt != nullptr, stmt ? stmt->serial : 0);
  return os;
}

// Prints nothing when there is no successor, so the last statement of a chain shows no next.
std::ostream &IST::ASTBase::printNext(std::ostream &os, const ASTBase *next) {
  if (next)
    os << ", next = " << next->number;
  return os;
}

// Variables in index order whose bit is set; `globalsOnly` for the sets
// that range over the globals alone.
static void printSet(std::ostream &os, const char *label, const IST::VariableSet &set, const IST::ASTFunction &function,
                     bool globalsOnly) {
  os << label;
  const char *separator = "";
  auto printIfSet = [&](const IST::Symbol *symbol) {
    // Bits are addressed by the symbol's variable index; an index past the set's size counts as
    // unset, so a set sized for fewer variables still prints.
    size_t index = static_cast<size_t>(symbol->getVariableIndex());
    if (index < set.size() && set.test(index)) {
      os << separator << symbol->getName();
      separator = ",";
    }
  };
  // Globals come first, then the function's own symbols, each group in its stored order; names are
  // joined by commas without spaces, and an empty set prints just the label and the closing brace.
  for (const IST::Symbol *global : function.table->globals.symbols)
    printIfSet(global);
  // When the function is the table's globals, its symbols are the globals already printed, so they
  // are not repeated.
  if (!globalsOnly && &function != &function.table->globals)
    for (const IST::Symbol *symbol : function.symbols)
      printIfSet(symbol);
  os << "}";
}

std::ostream &IST::ASTBase::printSets(std::ostream &os) const {
  os << ", assertion: {liveIn=" << yesNo(assertionLiveIn) << ", liveOut=" << yesNo(assertionLiveOut)
     << ", deadIn=" << yesNo(assertionDeadIn) << ", deadOut=" << yesNo(assertionDeadOut) << "}";
  // The flags above always print; the variable sets follow only when the owning function has
  // lifeVarInit set, and a statement without an owner stops here.
  if (!owner || !owner->lifeVarInit)
    return os;
  const ASTFunction &function = *owner;
  printSet(os, ", use={", use, function, false);
  printSet(os, ", def={", def, function, false);
  printSet(os, ", liveIn={", liveIn, function, false);
  printSet(os, ", liveOut={", liveOut, function, false);
  printSet(os, ", deadIn={", deadIn, function, false);
  printSet(os, ", deadOut={", deadOut, function, false);
  printSet(os, ", localLiveIn={", localLiveIn, function, false);
  printSet(os, ", localLiveOut={", localLiveOut, function, false);
  printSet(os, ", ref={", ref, function, false);
  printSet(os, ", mod={", mod, function, false);
  printSet(os, ", cumulatedMod={", cumulatedMod, function, false);
  // From here on the sets range over the globals only, so the function's locals are not looked up.
  printSet(os, ", read={", read, function, true);
  printSet(os, ", write={", write, function, true);
  printSet(os, ", readInfty={", readInfty, function, true);
  printSet(os, ", writeInfty={", writeInfty, function, true);
  printSet(os, ", atomicRead={", atomicRead, function, true);
  printSet(os, ", atomicWrite={", atomicWrite, function, true);
  return os;
}

// ---------------------------------------------------------------------------

IST::ASTAssert::ASTAssert(ASTFunction *owner, NodeStatement *stmt, ExprPtr condition)
    : ASTBase(owner, ASSERT, stmt), condition(std::move(condition)) {}
IST::ASTAssert::~ASTAssert() = default;
void IST::ASTAssert::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
std::ostream &IST::ASTAssert::print(std::ostream &os) const {
  printHead(os, ": [ASSERT] (block = ");
  printNext(os, next);
  printSets(os);
  return os << ")";
}

// Each assignment pairs a target symbol with its value expression, as print reads them.
IST::ASTAssign::ASTAssign(ASTFunction *owner, NodeStatement *stmt, std::vector<Assignment> assignments,
                          ExprPtr constrain)
    : ASTBase(owner, ASSIGN, stmt), assignments(std::move(assignments)), constrain(std::move(constrain)) {}
IST::ASTAssign::~ASTAssign() = default;
void IST::ASTAssign::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
// After the closing parenthesis, each assignment goes on its own line, indented four spaces, as
// name = expression.
std::ostream &IST::ASTAssign::print(std::ostream &os) const {
  printHead(os, ": [ASSIGN] (block = ");
  printNext(os, next);
  printSets(os);
  os << ")";
  for (const Assignment &assignment : assignments) {
    os << "\n"
       << "    " << assignment.first->getName() << " = ";
    assignment.second->print(os);
  }
  return os;
}

IST::ASTAssume::ASTAssume(ASTFunction *owner, NodeStatement *stmt, ExprPtr condition)
    : ASTBase(owner, ASSUME, stmt), condition(std::move(condition)) {}
IST::ASTAssume::~ASTAssume() = default;
void IST::ASTAssume::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
// The condition is written after the closing parenthesis and is dereferenced without a check, so
// it must not be null.
std::ostream &IST::ASTAssume::print(std::ostream &os) const {
  printHead(os, ": [ASSUME] (block = ");
  printNext(os, next);
  printSets(os);
  os << ")"
     << " expr=";
  return condition->print(os);
}

IST::ASTCall::ASTCall(ASTFunction *owner, NodeStatement *stmt, ASTFunction *callee, ExprList arguments,
                      std::vector<Symbol *> returnTargets)
    : ASTBase(owner, CALL, stmt), callee(callee), arguments(std::move(arguments)),
      returnTargets(std::move(returnTargets)) {}
IST::ASTCall::~ASTCall() = default;
void IST::ASTCall::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
std::ostream &IST::ASTCall::print(std::ostream &os) const {
  printHead(os, ": [CALL] (block = ");
  printNext(os, next);
  printSets(os);
  return os << ")";
}

IST::ASTDead::ASTDead(ASTFunction *owner, NodeStatement *stmt, std::vector<Symbol *> variables)
    : ASTBase(owner, DEAD, stmt), variables(std::move(variables)) {}
IST::ASTDead::~ASTDead() = default;
void IST::ASTDead::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
std::ostream &IST::ASTDead::print(std::ostream &os) const {
  printHead(os, ": [DEAD] (block = ");
  printNext(os, next);
  printSets(os);
  return os << ")";
}

// Targets are held by plain pointers and not owned; print accepts null entries among them.
IST::ASTGoto::ASTGoto(ASTFunction *owner, NodeStatement *stmt, ExprPtr guard, std::vector<ASTBase *> targets)
    : ASTBase(owner, GOTO, stmt), guard(std::move(guard)), targets(std::move(targets)) {}
IST::ASTGoto::~ASTGoto() = default;
void IST::ASTGoto::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
// Unlike most kinds, a goto prints no next; its guard and target numbers come before the sets.
// Targets {a, null, b} numbered 4 and 9 print as {4,,9}.
std::ostream &IST::ASTGoto::print(std::ostream &os) const {
  printHead(os, ": [GOTO] (block = ");
  os << ", guard = ";
  if (guard)
    guard->print(os);
  else
    os << "<none>";
  os << ", targets = {";
  const char *separator = "";
  for (const ASTBase *target : targets) {
    os << separator;
    // A null target has no number; it prints as nothing between commas.
    if (target)
      os << target->number;
    separator = ",";
  }
  os << "}";
  printSets(os);
  return os << ")";
}

IST::ASTReturn::ASTReturn(ASTFunction *owner, NodeStatement *stmt, ExprList values)
    : ASTBase(owner, RETURN, stmt), values(std::move(values)) {}
IST::ASTReturn::~ASTReturn() = default;
void IST::ASTReturn::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
// No next is printed; the returned values follow the sets, comma-separated, and the retval part is
// left out entirely when there are none.
std::ostream &IST::ASTReturn::print(std::ostream &os) const {
  printHead(os, ": [RETURN] (block = ");
  printSets(os);
  if (!values.empty()) {
    os << ", retval = ";
    const char *separator = "";
    for (const ExprPtr &value : values) {
      os << separator;
      value->print(os);
      separator = ",";
    }
  }
  return os << ")";
}

IST::ASTSkip::ASTSkip(ASTFunction *owner, NodeStatement *stmt) : ASTBase(owner, SKIP, stmt) {}
IST::ASTSkip::~ASTSkip() = default;
void IST::ASTSkip::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
std::ostream &IST::ASTSkip::print(std::ostream &os) const {
  printHead(os, ": [SKIP] (block = ");
  printNext(os, next);
  printSets(os);
  return os << ")";
}

// Takes the source statement last, unlike the other constructors, after the started function and
// the target statement.
IST::ASTThreadStart::ASTThreadStart(ASTFunction *owner, ASTFunction *function, ASTBase *target, NodeStatement *stmt)
    : ASTBase(owner, THREAD_START, stmt), function(function), target(target) {}
IST::ASTThreadStart::~ASTThreadStart() = default;
void IST::ASTThreadStart::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
// The started function's name and the target's number follow the sets, each only when present.
std::ostream &IST::ASTThreadStart::print(std::ostream &os) const {
  printHead(os, ": [THREAD_START] (block = ");
  printNext(os, next);
  printSets(os);
  if (function)
    os << ", func = " << function->getName();
  if (target)
    os << ", label = " << target->number;
  return os << ")";
}

IST::ASTThreadEnd::ASTThreadEnd(ASTFunction *owner, NodeStatement *stmt) : ASTBase(owner, THREAD_END, stmt) {}
IST::ASTThreadEnd::~ASTThreadEnd() = default;
void IST::ASTThreadEnd::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
// A thread end prints no successor.
std::ostream &IST::ASTThreadEnd::print(std::ostream &os) const {
  printHead(os, ": [THREAD_END] (block = ");
  printSets(os);
  return os << ")";
}

// Atomic begin and end print like a skip, differing only in the tag.
IST::ASTAtomicBegin::ASTAtomicBegin(ASTFunction *owner, NodeStatement *stmt) : ASTBase(owner, ATOMIC_BEGIN, stmt) {}
IST::ASTAtomicBegin::~ASTAtomicBegin() = default;
void IST::ASTAtomicBegin::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
std::ostream &IST::ASTAtomicBegin::print(std::ostream &os) const {
  printHead(os, ": [ATOMIC_BEGIN] (block = ");
  printNext(os, next);
  printSets(os);
  return os << ")";
}

IST::ASTAtomicEnd::ASTAtomicEnd(ASTFunction *owner, NodeStatement *stmt) : ASTBase(owner, ATOMIC_END, stmt) {}
IST::ASTAtomicEnd::~ASTAtomicEnd() = default;
void IST::ASTAtomicEnd::accept(InternalASTVisitor &visitor) { visitor.visit(*this); }
std::ostream &IST::ASTAtomicEnd::print(std::ostream &os) const {
  printHead(os, ": [ATOMIC_END] (block = ");
  printNext(os, next);
  printSets(os);
  return os << ")";
}

} // namespace Internal
