#ifndef VORN_IR_INTERNALSYMBOLTABLE_H
#define VORN_IR_INTERNALSYMBOLTABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/BitSet.h"

class NodeFunction;
class NodeStatement;
class ParseProgram;
struct ParseVariable;

namespace Internal {

class Block;
class ControlFlowGraph;
class SSA;
class InternalASTVisitor;
class InternalExprVisitor;

// The internal program: the global scope, the functions and the lists of all
// variables and SSA versions. Functions, symbols and statements are owned
// through plain pointers; expressions are shared.
class InternalSymbolTable {
public:
  class ASTFunction;
  class ASTBase;
  class ASTAssert;
  class ASTAssign;
  class ASTAssume;
  class ASTCall;
  class ASTDead;
  class ASTGoto;
  class ASTReturn;
  class ASTSkip;
  class ASTThreadStart;
  class ASTThreadEnd;
  class ASTAtomicBegin;
  class ASTAtomicEnd;
  class Symbol;
  class SimpleSymbol;
  class SSASymbol;
  class ExprBase;
  class ExprNondet;
  class ExprConstTrue;
  class ExprConstFalse;
  class ExprAnd;
  class ExprOr;
  class ExprNot;
  class ExprEq;
  class ExprNeq;
  class ExprVar;
  class ExprSchoose;
  class ExprImplies;

  typedef std::shared_ptr<ExprBase> ExprPtr;
  typedef std::vector<ExprPtr> ExprList;
  // Bit i stands for the variable whose variable index is i.
  typedef BitSet VariableSet;

  enum SymbolKind { LOCAL = 0, GLOBAL = 1, FORMAL = 2 };

  enum ExpressionKind {
    NONDET = 0,
    CONST_TRUE = 1,
    CONST_FALSE = 2,
    AND = 3,
    OR = 4,
    NOT = 5,
    EQ = 6,
    NEQ = 7,
    VAR = 8,
    SCHOOSE = 9,
    IMPLIES = 10
  };

  enum StatementKind {
    ASSERT = 0,
    ASSIGN = 1,
    ASSUME = 2,
    CALL = 3,
    DEAD = 4,
    GOTO = 5,
    RETURN = 6,
    SKIP = 7,
    THREAD_START = 8,
    THREAD_END = 9,
    ATOMIC_BEGIN = 10,
    ATOMIC_END = 11
  };

  // ----------------------------------------------------------------------
  // Functions

  class ASTFunction {
  public:
    // Counts of formals and return values are taken from the parse
    // function (0 for a null one).
    ASTFunction(InternalSymbolTable *table, NodeFunction *parseFunction);
    ASTFunction(InternalSymbolTable *table, NodeFunction *parseFunction, int formalCount, int returnCount);
    ASTFunction(const ASTFunction &) = delete;
    ASTFunction &operator=(const ASTFunction &) = delete;
    virtual ~ASTFunction();

    // Numbers the symbol, appends it to the table's and this scope's
    // lists and maps its parse variable; the scope owns it afterwards.
    void addSymbol(Symbol *symbol);
    // Numbers and appends the statement (owned afterwards); see the
    // flags: linkPrevious makes it the successor of the last statement,
    // registerOrigin maps its parse statement to it.
    void addStatement(ASTBase *statement, bool registerOrigin, bool linkPrevious);
    // Only variables of this scope; null when not found.
    Symbol *findSymbol(const std::string &name);
    // Globals in order, then this function's symbols.
    std::vector<Symbol *> getVariables() const;
    std::set<Symbol *> getVariableSet() const;
    void clearControlFlow();
    // The parse function's name, empty without one.
    std::string getName() const;
    std::ostream &print(std::ostream &os) const;

    InternalSymbolTable *table;
    NodeFunction *parseFunction;
    SSA *ssa = nullptr;                           // owned
    ControlFlowGraph *controlFlowGraph = nullptr; // owned
    std::vector<Symbol *> symbols;                // owned; formals, locals, generated
    int formalCount;
    int returnCount;
    std::map<ParseVariable *, Symbol *> symbolMap;
    std::vector<ASTBase *> statements; // owned, program order
    std::map<NodeStatement *, ASTBase *> statementMap;
    ExprPtr enforce;
    bool inRecursion = false;
    bool assertionUse = true;
    std::set<ASTFunction *> calledFunctions;
    std::set<ASTFunction *> callingFunctions;
    std::vector<ASTCall *> callSites; // calls of this function, in creation order
    // Over the globals only.
    VariableSet use;
    VariableSet def;
    VariableSet ref;
    VariableSet mod;
    bool lifeVarInit = false;
    bool loopsBuilt = false;
    bool constraintInit = false;
    bool restructured = false;
  };

  // ----------------------------------------------------------------------
  // Symbols

  class Symbol {
  public:
    Symbol() = default;
    Symbol(const Symbol &) = delete;
    Symbol &operator=(const Symbol &) = delete;
    virtual ~Symbol();
    virtual Symbol *getSymbol();
    virtual SSASymbol *newVersion(int version) = 0;
    virtual std::vector<SSASymbol *> &getVersions() = 0;
    virtual ParseVariable *getParseSymbol() = 0;
    virtual const ParseVariable *getParseSymbol() const = 0;
    virtual std::string getName() const = 0;
    virtual SymbolKind getKind() const = 0;
    virtual void setKind(SymbolKind kind) = 0;
    virtual int getUniqueNumber() const = 0;
    virtual void setUniqueNumber(int number) = 0;
    virtual int getLocalNumber() const = 0;
    virtual void setLocalNumber(int number) = 0;
    // Globals: position among the globals; others: number of globals
    // plus the position in the owning function's symbols.
    virtual int getVariableIndex() const = 0;
    virtual std::ostream &print(std::ostream &os) const = 0;

    // Statements that define the variable (not owned).
    std::vector<ASTBase *> definitionSites;
  };

  class SimpleSymbol : public Symbol {
  public:
    SimpleSymbol(ParseVariable *parseSymbol, const std::string &name, ASTFunction *scope, SymbolKind kind);
    ~SimpleSymbol() override;
    SSASymbol *newVersion(int version) override;
    std::vector<SSASymbol *> &getVersions() override { return versions; }
    ParseVariable *getParseSymbol() override { return parseSymbol; }
    const ParseVariable *getParseSymbol() const override { return parseSymbol; }
    std::string getName() const override;
    SymbolKind getKind() const override { return static_cast<SymbolKind>(kind); }
    void setKind(SymbolKind newKind) override { kind = newKind; }
    int getUniqueNumber() const override { return uniqueNumber; }
    void setUniqueNumber(int number) override { uniqueNumber = number; }
    int getLocalNumber() const override { return localNumber; }
    void setLocalNumber(int number) override { localNumber = number; }
    int getVariableIndex() const override;
    std::ostream &print(std::ostream &os) const override;

    void clearVersions();
    std::string typeName() const;

    ParseVariable *parseSymbol;
    std::string name; // prefix (or whole name) before the parse variable's name
    ASTFunction *scope;
    int kind;
    int uniqueNumber = 0;
    int localNumber = 0;
    std::vector<SSASymbol *> versions; // owned
  };

  class SSASymbol : public Symbol {
  public:
    SSASymbol(SimpleSymbol *symbol, int version);
    ~SSASymbol() override;
    Symbol *getSymbol() override { return symbol; }
    SSASymbol *newVersion(int newVersionNumber) override { return symbol->newVersion(newVersionNumber); }
    std::vector<SSASymbol *> &getVersions() override { return symbol->getVersions(); }
    ParseVariable *getParseSymbol() override { return symbol->getParseSymbol(); }
    const ParseVariable *getParseSymbol() const override { return symbol->parseSymbol; }
    std::string getName() const override;
    SymbolKind getKind() const override { return symbol->getKind(); }
    void setKind(SymbolKind newKind) override { symbol->setKind(newKind); }
    int getUniqueNumber() const override { return symbol->getUniqueNumber(); }
    void setUniqueNumber(int number) override { symbol->setUniqueNumber(number); }
    int getLocalNumber() const override { return symbol->getLocalNumber(); }
    void setLocalNumber(int number) override { symbol->setLocalNumber(number); }
    int getVariableIndex() const override { return symbol->getVariableIndex(); }
    std::ostream &print(std::ostream &os) const override;

    SimpleSymbol *symbol; // base variable, not owned
    int version;
    int index = 0; // position in the table's ssaSymbols
  };

  // ----------------------------------------------------------------------
  // Expressions: immutable shared nodes (but for ExprVar::symbol), always
  // created inside a shared pointer.

  class ExprBase : public std::enable_shared_from_this<ExprBase> {
  public:
    explicit ExprBase(int kind, bool choice = false) : kind(kind), choice(choice) {}
    ExprBase(const ExprBase &) = delete;
    ExprBase &operator=(const ExprBase &) = delete;
    virtual ~ExprBase();
    virtual void accept(InternalExprVisitor &visitor) = 0;
    virtual bool equals(const ExprBase &other) const = 0;
    virtual std::ostream &print(std::ostream &os) const = 0;
    // Moves the operands out into `into` (leaves have none). Destructors
    // take a graph apart with it node by node: operator chains nest as
    // deep as they are long, too deep for destructors calling destructors.
    virtual void releaseOperands(std::vector<ExprPtr> &into);
    // Whether the node or one below it is a nondeterministic value or a
    // schoose, so that it may take more than one value in one state.
    bool holdsChoice() const { return choice; }
    // Takes the flag anew from the operands, after they were replaced in place.
    void updateChoice();

    const int kind;

  protected:
    static bool anyHoldsChoice(const ExprList &operands);

  private:
    bool choice;
  };

  class ExprNondet : public ExprBase {
  public:
    ExprNondet() : ExprBase(NONDET, /*choice=*/true) {}
    ~ExprNondet() override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ExprConstTrue : public ExprBase {
  public:
    ExprConstTrue() : ExprBase(CONST_TRUE) {}
    ~ExprConstTrue() override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ExprConstFalse : public ExprBase {
  public:
    ExprConstFalse() : ExprBase(CONST_FALSE) {}
    ~ExprConstFalse() override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ExprAnd : public ExprBase {
  public:
    explicit ExprAnd(ExprList operands) : ExprBase(AND, anyHoldsChoice(operands)), operands(std::move(operands)) {}
    ~ExprAnd() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprList operands;
  };

  class ExprOr : public ExprBase {
  public:
    explicit ExprOr(ExprList operands) : ExprBase(OR, anyHoldsChoice(operands)), operands(std::move(operands)) {}
    ~ExprOr() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprList operands;
  };

  class ExprNot : public ExprBase {
  public:
    explicit ExprNot(ExprPtr operand) : ExprBase(NOT, operand->holdsChoice()), operand(std::move(operand)) {}
    ~ExprNot() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprPtr operand;
  };

  class ExprEq : public ExprBase {
  public:
    ExprEq(ExprPtr left, ExprPtr right)
        : ExprBase(EQ, left->holdsChoice() || right->holdsChoice()), left(std::move(left)), right(std::move(right)) {}
    ~ExprEq() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprPtr left;
    ExprPtr right;
  };

  class ExprNeq : public ExprBase {
  public:
    ExprNeq(ExprPtr left, ExprPtr right)
        : ExprBase(NEQ, left->holdsChoice() || right->holdsChoice()), left(std::move(left)), right(std::move(right)) {}
    ~ExprNeq() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprPtr left;
    ExprPtr right;
  };

  class ExprVar : public ExprBase {
  public:
    ExprVar(Symbol *symbol, bool primed) : ExprBase(VAR), symbol(symbol), primed(primed) {}
    ~ExprVar() override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    Symbol *symbol; // not owned; overwritten in place by SSA renaming and reset
    bool primed;    // next-state value (constrain clauses)
  };

  class ExprSchoose : public ExprBase {
  public:
    ExprSchoose(ExprPtr left, ExprPtr right)
        : ExprBase(SCHOOSE, /*choice=*/true), left(std::move(left)), right(std::move(right)) {}
    ~ExprSchoose() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprPtr left;
    ExprPtr right;
  };

  class ExprImplies : public ExprBase {
  public:
    ExprImplies(ExprPtr left, ExprPtr right)
        : ExprBase(IMPLIES, left->holdsChoice() || right->holdsChoice()), left(std::move(left)),
          right(std::move(right)) {}
    ~ExprImplies() override;
    void releaseOperands(std::vector<ExprPtr> &into) override;
    void accept(InternalExprVisitor &visitor) override;
    bool equals(const ExprBase &other) const override;
    std::ostream &print(std::ostream &os) const override;

    ExprPtr left;
    ExprPtr right;
  };

  // ----------------------------------------------------------------------
  // Statements

  class ASTBase {
  public:
    ASTBase(ASTFunction *owner, int kind, NodeStatement *stmt);
    ASTBase(const ASTBase &) = delete;
    ASTBase &operator=(const ASTBase &) = delete;
    virtual ~ASTBase();
    virtual void accept(InternalASTVisitor &visitor) = 0;
    virtual NodeStatement *getStmt() { return stmt; }
    virtual const NodeStatement *getStmt() const { return stmt; }
    virtual void clearStmt() { stmt = nullptr; }
    // Fall-through successor: a goto answers its first target, a return none.
    virtual ASTBase *getNext() const { return nullptr; }
    // No effect on gotos and returns.
    virtual void setNext(ASTBase *) {}
    virtual ASTAssert *asAssert() { return nullptr; }
    virtual const ASTAssert *asAssert() const { return nullptr; }
    virtual ASTAssign *asAssign() { return nullptr; }
    virtual const ASTAssign *asAssign() const { return nullptr; }
    virtual ASTAssume *asAssume() { return nullptr; }
    virtual const ASTAssume *asAssume() const { return nullptr; }
    virtual ASTCall *asCall() { return nullptr; }
    virtual const ASTCall *asCall() const { return nullptr; }
    virtual ASTDead *asDead() { return nullptr; }
    virtual const ASTDead *asDead() const { return nullptr; }
    virtual ASTGoto *asGoto() { return nullptr; }
    virtual const ASTGoto *asGoto() const { return nullptr; }
    virtual ASTReturn *asReturn() { return nullptr; }
    virtual const ASTReturn *asReturn() const { return nullptr; }
    virtual ASTThreadStart *asThreadStart() { return nullptr; }
    virtual const ASTThreadStart *asThreadStart() const { return nullptr; }
    virtual std::ostream &print(std::ostream &os) const = 0;

    // The analysis part of every statement's print.
    std::ostream &printSets(std::ostream &os) const;

    ASTFunction *owner;
    const int kind;
    // Creation number (1, 2, ... per process); prints stand it in for the
    // statement's address so that their text never depends on allocation.
    const uint32_t serial;
    int number = 0;
    Block *block = nullptr; // not owned
    bool onCycle = false;
    bool assertionLiveIn = true;
    bool assertionLiveOut = true;
    bool assertionDeadIn = true;
    bool assertionDeadOut = true;
    // The first eleven range over globals and the function's symbols,
    // the last six over the globals only.
    VariableSet use;
    VariableSet def;
    VariableSet liveIn;
    VariableSet liveOut;
    VariableSet deadIn;
    VariableSet deadOut;
    VariableSet localLiveIn;
    VariableSet localLiveOut;
    VariableSet mod;
    VariableSet ref;
    VariableSet cumulatedMod;
    VariableSet read;
    VariableSet write;
    VariableSet readInfty;
    VariableSet writeInfty;
    VariableSet atomicRead;
    VariableSet atomicWrite;
    // Globals tied to thread-local variables (constraint pass).
    std::set<Symbol *> splitVariables;

    // Parse statement this one stands for; null when generated.
    NodeStatement *stmt;

  protected:
    // Head of the print up to and including " (block = ..., stmt = ...".
    std::ostream &printHead(std::ostream &os, const char *tag) const;
    // ", next = N" when next is set.
    static std::ostream &printNext(std::ostream &os, const ASTBase *next);
  };

  class ASTAssert : public ASTBase {
  public:
    ASTAssert(ASTFunction *owner, NodeStatement *stmt, ExprPtr condition);
    ~ASTAssert() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTAssert *asAssert() override { return this; }
    const ASTAssert *asAssert() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    ExprPtr condition;
    ASTBase *next = nullptr;
  };

  class ASTAssign : public ASTBase {
  public:
    typedef std::pair<Symbol *, ExprPtr> Assignment;
    ASTAssign(ASTFunction *owner, NodeStatement *stmt, std::vector<Assignment> assignments, ExprPtr constrain);
    ~ASTAssign() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTAssign *asAssign() override { return this; }
    const ASTAssign *asAssign() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    std::vector<Assignment> assignments; // parallel, source order
    ExprPtr constrain;                   // TRUE when the source has none
    ASTBase *next = nullptr;
    bool constrainValid = false;
  };

  class ASTAssume : public ASTBase {
  public:
    ASTAssume(ASTFunction *owner, NodeStatement *stmt, ExprPtr condition);
    ~ASTAssume() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTAssume *asAssume() override { return this; }
    const ASTAssume *asAssume() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    ExprPtr condition;
    ASTBase *next = nullptr;
    bool fromEnforce = false;
  };

  class ASTCall : public ASTBase {
  public:
    ASTCall(ASTFunction *owner, NodeStatement *stmt, ASTFunction *callee, ExprList arguments,
            std::vector<Symbol *> returnTargets);
    ~ASTCall() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTCall *asCall() override { return this; }
    const ASTCall *asCall() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    ASTFunction *callee;
    ExprList arguments;
    std::vector<Symbol *> returnTargets; // null where a value is discarded
    // One entry per global, in global order: the global when the call may
    // change it, else null.
    std::vector<Symbol *> definedGlobals;
    ASTBase *next = nullptr;
  };

  class ASTDead : public ASTBase {
  public:
    ASTDead(ASTFunction *owner, NodeStatement *stmt, std::vector<Symbol *> variables);
    ~ASTDead() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTDead *asDead() override { return this; }
    const ASTDead *asDead() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    std::vector<Symbol *> variables;
    ASTBase *next = nullptr;
  };

  class ASTGoto : public ASTBase {
  public:
    ASTGoto(ASTFunction *owner, NodeStatement *stmt, ExprPtr guard, std::vector<ASTBase *> targets = {});
    ~ASTGoto() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return targets.empty() ? nullptr : targets.front(); }
    ASTGoto *asGoto() override { return this; }
    const ASTGoto *asGoto() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    ExprPtr guard;                  // null: unconditional
    std::vector<ASTBase *> targets; // guarded: true target first
  };

  class ASTReturn : public ASTBase {
  public:
    ASTReturn(ASTFunction *owner, NodeStatement *stmt, ExprList values = {});
    ~ASTReturn() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTReturn *asReturn() override { return this; }
    const ASTReturn *asReturn() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    ExprList values;
  };

  class ASTSkip : public ASTBase {
  public:
    ASTSkip(ASTFunction *owner, NodeStatement *stmt);
    ~ASTSkip() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;

    ASTBase *next = nullptr;
  };

  class ASTThreadStart : public ASTBase {
  public:
    ASTThreadStart(ASTFunction *owner, ASTFunction *function, ASTBase *target, NodeStatement *stmt);
    ~ASTThreadStart() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTThreadStart *asThreadStart() override { return this; }
    const ASTThreadStart *asThreadStart() const override { return this; }
    std::ostream &print(std::ostream &os) const override;

    ASTFunction *function; // function the new thread runs, or null
    ASTBase *target;       // where the new thread starts, or null
    ASTBase *next = nullptr;
  };

  class ASTThreadEnd : public ASTBase {
  public:
    ASTThreadEnd(ASTFunction *owner, NodeStatement *stmt);
    ~ASTThreadEnd() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;

    ASTBase *next = nullptr;
  };

  class ASTAtomicBegin : public ASTBase {
  public:
    ASTAtomicBegin(ASTFunction *owner, NodeStatement *stmt);
    ~ASTAtomicBegin() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;

    ASTBase *next = nullptr;
  };

  class ASTAtomicEnd : public ASTBase {
  public:
    ASTAtomicEnd(ASTFunction *owner, NodeStatement *stmt);
    ~ASTAtomicEnd() override;
    void accept(InternalASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;

    ASTBase *next = nullptr;
  };

  // ----------------------------------------------------------------------
  // The table

  // Makes the global scope over the parse program's "globals" function
  // (none when program is null, for hand-built programs).
  explicit InternalSymbolTable(ParseProgram *program);
  InternalSymbolTable(const InternalSymbolTable &) = delete;
  InternalSymbolTable &operator=(const InternalSymbolTable &) = delete;
  ~InternalSymbolTable();

  // First function of `functions` with that name (the global scope is not
  // searched), or null.
  ASTFunction *findFunction(const std::string &name) const;
  std::ostream &print(std::ostream &os) const;
  void swap(InternalSymbolTable &other);

  // The shared constants, made on first use.
  static const ExprPtr &constTrue();
  static const ExprPtr &constFalse();

  // Folding factories.
  static ExprPtr negate(const ExprPtr &a);
  static ExprPtr makeAnd(const ExprList &operands);
  static ExprPtr makeAnd(const ExprPtr &a, const ExprPtr &b);
  static ExprPtr makeOr(const ExprList &operands);
  static ExprPtr makeOr(const ExprPtr &a, const ExprPtr &b);
  static ExprPtr makeImplies(const ExprPtr &a, const ExprPtr &b);
  static ExprPtr makeEq(const ExprPtr &a, const ExprPtr &b);
  static ExprPtr makeNeq(const ExprPtr &a, const ExprPtr &b);
  static ExprPtr makeSchoose(const ExprPtr &a, const ExprPtr &b);
  static ExprPtr makeIte(const ExprPtr &c, const ExprPtr &t, const ExprPtr &e);
  // Deep copy without folding; nondeterministic nodes and constants are shared.
  static ExprPtr clone(const ExprPtr &a);
  // Replaces the variable nodes of `symbol` in place and folds; null when
  // nothing changed.
  static ExprPtr substitute(const ExprPtr &a, Symbol *symbol, const ExprPtr &replacement);

  ASTFunction globals;
  std::vector<ASTFunction *> functions; // owned, creation order
  std::vector<SSASymbol *> ssaSymbols;  // not owned
  std::vector<Symbol *> symbols;        // not owned; index = unique number
  std::map<NodeFunction *, ASTFunction *> functionMap;
};

// Prints any printable internal object (expression, statement, symbol).
std::ostream &operator<<(std::ostream &os, const InternalSymbolTable::ExprBase &expr);

} // namespace Internal

#endif
