#ifndef VORN_SAT_SATSYMBOLTABLE_H
#define VORN_SAT_SATSYMBOLTABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "ir/InternalSymbolTable.h"

namespace Sat {

class FormulaFactory;
class SatASTVisitor;
struct Formula_nodet;

// The program as the SAT engines see it: the control flow of the internal
// program statement for statement, with formulas of one shared factory in
// place of expressions and variable indices in place of symbols. Filled by
// SatASTBuilder; the internal program must outlive it.
class SatSymbolTable {
public:
  typedef Internal::InternalSymbolTable IST;
  // Bit i stands for variable index i (globals first, then the function's
  // own symbols).
  typedef BitSet VariableSet;

  class Function;
  class ASTBase;
  class ASTAbort;
  class ASTAssert;
  class ASTAssign;
  class ASTAssume;
  class ASTCall;
  class ASTGoto;
  class ASTReturn;
  class ASTSkip;
  class ASTThreadStart;
  class ASTThreadEnd;
  class ASTAtomicBegin;
  class ASTAtomicEnd;

  enum Kind_t {
    ABORT = 0,
    ASSERT = 1,
    ASSIGN = 2,
    ASSUME = 3,
    CALL = 4,
    GOTO = 6,
    RETURN = 7,
    SKIP = 8,
    THREAD_START = 9,
    THREAD_END = 10,
    ATOMIC_BEGIN = 11,
    ATOMIC_END = 12
  };

  // Orders statements of one function by number, the null statement (the
  // entry block's) first, so that walks over operand sets are reproducible.
  struct StatementNumberLess {
    bool operator()(const ASTBase *a, const ASTBase *b) const;
  };
  typedef std::set<ASTBase *, StatementNumberLess> StatementSet;

  // One phi function of a statement's control-flow block (SSA mode only).
  struct Phi {
    int32_t variable = 0; // SSA index of the version the phi defines
    // SSA index of an incoming version -> statements of the predecessor
    // blocks it arrives from (null for the function entry).
    std::map<int32_t, StatementSet> operands;
  };

  // ------------------------------------------------------------------------
  // Functions

  class Function {
  public:
    Function(SatSymbolTable *table, IST::ASTFunction *function);
    Function(const Function &) = delete;
    Function &operator=(const Function &) = delete;
    ~Function();

    std::string getName() const;
    std::ostream &print(std::ostream &os) const;

    SatSymbolTable *table;
    IST::ASTFunction *function;        // not owned
    std::vector<ASTBase *> statements; // owned; position = number
    // Lookup only (keyed by address, never iterated for output).
    std::map<const IST::ASTBase *, ASTBase *> statementMap;
    int32_t localCount = 0;  // formals and locals
    int32_t argCount = 0;    // formals
    int32_t returnCount = 0; // 0 for a void function
    Formula_nodet *enforce = nullptr;
    int32_t number = -1; // position in the table's functions; -1 until registered
    bool onPathToAssertion = true;
    VariableSet ref;
    VariableSet mod;
    uint64_t serial = 0; // printed in place of an address
  };

  // ------------------------------------------------------------------------
  // Statements

  class ASTBase {
  public:
    ASTBase(Function *function, int32_t kind, IST::ASTBase *stmt);
    ASTBase(const ASTBase &) = delete;
    ASTBase &operator=(const ASTBase &) = delete;
    virtual ~ASTBase();

    virtual void accept(SatASTVisitor &visitor) = 0;
    // The internal statement this one was built from.
    virtual IST::ASTBase *getStmt() { return stmt; }
    virtual const IST::ASTBase *getStmt() const { return stmt; }
    // Fall-through successor; null for gotos, returns and thread ends.
    virtual ASTBase *getNext() const { return nullptr; }
    // No effect on gotos, returns and thread ends.
    virtual void setNext(ASTBase *) {}
    virtual ASTAssert *asAssert() { return nullptr; }
    virtual ASTAssign *asAssign() { return nullptr; }
    virtual ASTAssume *asAssume() { return nullptr; }
    virtual ASTCall *asCall() { return nullptr; }
    virtual ASTGoto *asGoto() { return nullptr; }
    virtual ASTReturn *asReturn() { return nullptr; }
    virtual ASTThreadStart *asThreadStart() { return nullptr; }
    virtual std::ostream &print(std::ostream &os) const = 0;
    virtual char getTag() const = 0;

    Function *function;
    const int32_t kind;
    int32_t number = 0; // position in function->statements
    bool onCycle = false;
    bool onPathToAssertion = true;
    VariableSet alive;        // liveIn, or every variable
    VariableSet localAlive;   // localLiveIn, or every variable
    VariableSet cumulatedMod; // cumulatedMod, or every variable
    int32_t bound = 0;
    Formula_nodet *pathGuard = nullptr;
    std::vector<Phi> phis;         // SSA mode only
    std::vector<uint32_t> prevar;  // SSA index per variable index, SSA mode only
    std::vector<uint32_t> postvar; // likewise after the statement
    IST::ASTBase *stmt;            // not owned; null for an abort
    uint64_t serial = 0;           // printed in place of an address

  protected:
    // Number, head text and the common part, up to the class part.
    std::ostream &printHead(std::ostream &os, const char *head) const;
    // Phis and the closing parenthesis.
    std::ostream &printTail(std::ostream &os) const;
  };

  class ASTAbort : public ASTBase {
  public:
    explicit ASTAbort(Function *function);
    ~ASTAbort() override;
    void accept(SatASTVisitor &visitor) override;
    IST::ASTBase *getStmt() override { return nullptr; }
    const IST::ASTBase *getStmt() const override { return nullptr; }
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return 'A'; }

    ASTBase *next = nullptr;
  };

  class ASTAssert : public ASTBase {
  public:
    ASTAssert(Function *function, IST::ASTBase *stmt);
    ~ASTAssert() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTAssert *asAssert() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return 'A'; }

    ASTBase *next = nullptr;
    Formula_nodet *condition = nullptr;
  };

  class ASTAssign : public ASTBase {
  public:
    // (variable index, value), assigned in parallel.
    typedef std::pair<int32_t, Formula_nodet *> Assignment;

    ASTAssign(Function *function, IST::ASTBase *stmt);
    ~ASTAssign() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTAssign *asAssign() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '='; }

    ASTBase *next = nullptr;
    std::vector<Assignment> assignments;
    Formula_nodet *constraint = nullptr; // TRUE without a constrain clause
  };

  class ASTAssume : public ASTBase {
  public:
    ASTAssume(Function *function, IST::ASTBase *stmt);
    ~ASTAssume() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTAssume *asAssume() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '!'; }

    ASTBase *next = nullptr;
    Formula_nodet *condition = nullptr;
  };

  class ASTCall : public ASTBase {
  public:
    ASTCall(Function *function, IST::ASTBase *stmt);
    ~ASTCall() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTCall *asCall() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '>'; }

    Function *callee = nullptr;
    std::vector<Formula_nodet *> arguments;
    std::vector<int32_t> returnTargets; // variable index, -1 for a discarded value
    ASTBase *next = nullptr;
  };

  class ASTGoto : public ASTBase {
  public:
    ASTGoto(Function *function, IST::ASTBase *stmt);
    ~ASTGoto() override;
    void accept(SatASTVisitor &visitor) override;
    ASTGoto *asGoto() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return 'G'; }

    // Null for an unconditional goto and for one whose condition can go
    // either way in every state.
    Formula_nodet *guard = nullptr;
    std::vector<ASTBase *> targets; // a guarded goto's true target first
  };

  class ASTReturn : public ASTBase {
  public:
    ASTReturn(Function *function, IST::ASTBase *stmt);
    ~ASTReturn() override;
    void accept(SatASTVisitor &visitor) override;
    ASTReturn *asReturn() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '<'; }

    std::vector<Formula_nodet *> values;
  };

  class ASTSkip : public ASTBase {
  public:
    ASTSkip(Function *function, IST::ASTBase *stmt);
    ~ASTSkip() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return 'S'; }

    ASTBase *next = nullptr;
  };

  class ASTThreadStart : public ASTBase {
  public:
    ASTThreadStart(Function *function, IST::ASTBase *stmt);
    ~ASTThreadStart() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    ASTThreadStart *asThreadStart() override { return this; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '.'; }

    ASTBase *next = nullptr;
    Function *func = nullptr; // function the new thread runs, or null
    ASTBase *label = nullptr; // where the new thread starts when func is null
  };

  class ASTThreadEnd : public ASTBase {
  public:
    ASTThreadEnd(Function *function, IST::ASTBase *stmt);
    ~ASTThreadEnd() override;
    void accept(SatASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '.'; }
  };

  class ASTAtomicBegin : public ASTBase {
  public:
    ASTAtomicBegin(Function *function, IST::ASTBase *stmt);
    ~ASTAtomicBegin() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '.'; }

    ASTBase *next = nullptr;
  };

  class ASTAtomicEnd : public ASTBase {
  public:
    ASTAtomicEnd(Function *function, IST::ASTBase *stmt);
    ~ASTAtomicEnd() override;
    void accept(SatASTVisitor &visitor) override;
    ASTBase *getNext() const override { return next; }
    void setNext(ASTBase *successor) override { next = successor; }
    std::ostream &print(std::ostream &os) const override;
    char getTag() const override { return '.'; }

    ASTBase *next = nullptr;
  };

  // ------------------------------------------------------------------------
  // The table

  SatSymbolTable(IST *program, int32_t globalCount, std::shared_ptr<FormulaFactory> factory);
  // With a new factory of its own.
  SatSymbolTable(IST *program, int32_t globalCount);
  SatSymbolTable(const SatSymbolTable &) = delete;
  SatSymbolTable &operator=(const SatSymbolTable &) = delete;
  virtual ~SatSymbolTable();

  // Appends the record and numbers it; a later record for the same internal
  // function replaces the earlier one in functionMap.
  void addFunction(Function *record);
  // Appends the statement to its function, numbers it and maps its internal
  // statement to it.
  void addStatement(ASTBase *statement);
  // Next creation number for the address tokens of the prints.
  uint64_t nextSerial() { return ++serialCounter; }
  std::ostream &print(std::ostream &os) const;

  IST *program; // not owned
  int32_t globalCount;
  std::vector<Function *> functions; // owned; position = number
  // Lookup only (keyed by address, never iterated for output).
  std::map<const IST::ASTFunction *, Function *> functionMap;
  std::map<const ASTBase *, int32_t> statementNumbers;
  std::shared_ptr<FormulaFactory> factory;

private:
  uint64_t serialCounter = 0;
};

std::ostream &operator<<(std::ostream &os, const SatSymbolTable::ASTBase &statement);

} // namespace Sat

#endif
