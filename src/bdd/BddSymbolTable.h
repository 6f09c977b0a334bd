#ifndef VORN_BDD_BDDSYMBOLTABLE_H
#define VORN_BDD_BDDSYMBOLTABLE_H

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>

#include "bdd/Bdd.h"
#include "bdd/HybridVariableManager.h"
#include "ir/InternalSymbolTable.h"

namespace Bdd {

class ASTVisitor;

// The program as the explicit-thread and counter BDD engines see it: one node
// per statement with its successor(s) as nodes of the same function, its
// statement number (the explicit program counter), liveness and the BDD
// relations a builder computed over the globals and thread 0's locals. The
// table owns its functions, their nodes and the variable manager. A BDD field
// that a builder does not fill stays unset (isNull).
class BddSymbolTable {
public:
  typedef Internal::InternalSymbolTable IST;
  typedef IST::VariableSet VariableSet;

  enum StatementKind {
    ASSERT = 1,
    ASSIGN = 2,
    ASSUME = 3,
    CALL = 4,
    DEAD = 5,
    GOTO = 6,
    RETURN = 7,
    SKIP = 8,
    THREAD_START = 9,
    THREAD_END = 10,
    ATOMIC_BEGIN = 11,
    ATOMIC_END = 12
  };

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

  // Statement nodes ordered by address, kept in place for a few threads.
  typedef boost::container::flat_set<const ASTBase *, std::less<const ASTBase *>,
                                     boost::container::small_vector<const ASTBase *, 8>>
      NodeSet;

  class ASTFunction {
  public:
    ASTFunction(BddSymbolTable *table, IST::ASTFunction *internal);
    ASTFunction(const ASTFunction &) = delete;
    ASTFunction &operator=(const ASTFunction &) = delete;
    virtual ~ASTFunction();
    std::ostream &print(std::ostream &os) const;

    BddSymbolTable *table;
    IST::ASTFunction *internal;
    std::vector<std::unique_ptr<ASTBase>> statements; // node `number` = index
    std::map<const IST::ASTBase *, ASTBase *> statementMap;
    // Set only by the sequential builder.
    BDD functionLocalsCube;
    BDD functionLocalsNextCube;
    BDD variablesCube;
    BDD variablesNextCube;
    BDD formalsNextCube;
    BDD returnCube;
    BDD entryRelation;
    BDD enforce;
    BDD enforceNext;
  };

  class ASTBase {
  public:
    ASTBase(ASTFunction *function, int kind, IST::ASTBase *origin) : function(function), kind(kind), origin(origin) {}
    ASTBase(const ASTBase &) = delete;
    ASTBase &operator=(const ASTBase &) = delete;
    virtual ~ASTBase();
    virtual IST::ASTBase *internal() { return origin; }
    virtual const IST::ASTBase *internal() const { return origin; }
    // Fall-through successor; null for gotos, returns and thread ends.
    virtual ASTBase *next() const { return nullptr; }
    virtual void setNext(ASTBase *) {}
    virtual ASTAssert *asAssert() { return nullptr; }
    virtual ASTAssume *asAssume() { return nullptr; }
    virtual ASTAssign *asAssign() { return nullptr; }
    virtual ASTCall *asCall() { return nullptr; }
    virtual ASTGoto *asGoto() { return nullptr; }
    virtual ASTReturn *asReturn() { return nullptr; }
    virtual ASTThreadStart *asThreadStart() { return nullptr; }
    virtual void accept(ASTVisitor &visitor) = 0;
    virtual std::ostream &print(std::ostream &os) const = 0;

    ASTFunction *function;
    int kind;
    int number = 0;
    VariableSet deadGlobals; // globals not live at entry (clear without liveness)
    BDD deadInCube;          // thread 0's current copies of own variables dead at entry
    BDD deadOutCube;         // ... dead at exit
    VariableSet liveIn;      // all ones without liveness
    VariableSet liveOut;
    IST::ASTBase *origin;

  protected:
    std::ostream &printHead(std::ostream &os, const char *tag) const;
  };

  // A node with a fall-through successor.
  class ASTLinear : public ASTBase {
  public:
    using ASTBase::ASTBase;
    ~ASTLinear() override;
    ASTBase *next() const override { return successor; }
    void setNext(ASTBase *node) override { successor = node; }
    ASTBase *successor = nullptr;

  protected:
    std::ostream &printLinear(std::ostream &os, const char *tag, bool withAddress) const;
  };

  class ASTAssert : public ASTLinear {
  public:
    explicit ASTAssert(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, ASSERT, origin) {}
    ~ASTAssert() override;
    ASTAssert *asAssert() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    BDD condition; // over thread 0's current copies
  };

  class ASTAssign : public ASTLinear {
  public:
    explicit ASTAssign(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, ASSIGN, origin) {}
    ~ASTAssign() override;
    ASTAssign *asAssign() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    bool readsCurrent = false;
    BDD assignedCube; // current copies of the assigned variables
    BDD relation;     // assigned values and constrain clause only
    BDD transition;   // relation AND every other visible variable unchanged
    std::vector<BDD> assignedGlobals;
    std::vector<BDD> assignedVariables; // current copies of the targets, in assignment order
    std::vector<BDD> splitVariables;
    BDD globalsIdentity; // x <-> x' over the assigned globals
    BDD localsIdentity;  // ... over the assigned locals
  };

  class ASTAssume : public ASTLinear {
  public:
    explicit ASTAssume(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, ASSUME, origin) {}
    ~ASTAssume() override;
    ASTAssume *asAssume() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    BDD condition;
    BDD transition; // condition AND every visible variable unchanged
    std::vector<BDD> splitVariables;
  };

  class ASTCall : public ASTLinear {
  public:
    explicit ASTCall(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, CALL, origin) {}
    ~ASTCall() override;
    ASTCall *asCall() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    ASTFunction *callee = nullptr;
    BDD entryTransition;
    BDD parameterRelation;
    BDD returnTargetsCube;
    BDD returnGlobalsCube;
    BDD callerLocalsCube;
  };

  class ASTDead : public ASTLinear {
  public:
    explicit ASTDead(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, DEAD, origin) {}
    ~ASTDead() override;
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    BDD deadCube;
  };

  class ASTGoto : public ASTBase {
  public:
    explicit ASTGoto(ASTFunction *function, IST::ASTBase *origin) : ASTBase(function, GOTO, origin) {}
    ~ASTGoto() override;
    ASTGoto *asGoto() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    std::vector<ASTBase *> targets; // true target first; null for a target without node
    // All four unset for a goto without guard or with a nondeterministic
    // one: then every target is possible.
    BDD condition;
    BDD negatedCondition;
    BDD conditionTransition;
    BDD negatedTransition;
    std::vector<BDD> splitVariables;
  };

  class ASTReturn : public ASTBase {
  public:
    explicit ASTReturn(ASTFunction *function, IST::ASTBase *origin) : ASTBase(function, RETURN, origin) {}
    ~ASTReturn() override;
    ASTReturn *asReturn() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ASTSkip : public ASTLinear {
  public:
    explicit ASTSkip(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, SKIP, origin) {}
    ~ASTSkip() override;
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ASTThreadStart : public ASTLinear {
  public:
    explicit ASTThreadStart(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, THREAD_START, origin) {}
    ~ASTThreadStart() override;
    ASTThreadStart *asThreadStart() override { return this; }
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
    ASTBase *target = nullptr; // where the started thread begins
  };

  class ASTThreadEnd : public ASTBase {
  public:
    explicit ASTThreadEnd(ASTFunction *function, IST::ASTBase *origin) : ASTBase(function, THREAD_END, origin) {}
    ~ASTThreadEnd() override;
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ASTAtomicBegin : public ASTLinear {
  public:
    explicit ASTAtomicBegin(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, ATOMIC_BEGIN, origin) {}
    ~ASTAtomicBegin() override;
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
  };

  class ASTAtomicEnd : public ASTLinear {
  public:
    explicit ASTAtomicEnd(ASTFunction *function, IST::ASTBase *origin) : ASTLinear(function, ATOMIC_END, origin) {}
    ~ASTAtomicEnd() override;
    void accept(ASTVisitor &visitor) override;
    std::ostream &print(std::ostream &os) const override;
  };

  // Takes ownership of the manager.
  BddSymbolTable(IST *symbolTable, HybridVariableManager *manager);
  BddSymbolTable(const BddSymbolTable &) = delete;
  BddSymbolTable &operator=(const BddSymbolTable &) = delete;
  ~BddSymbolTable();

  // Current copies of the globals dead at every non-null node (TRUE when none).
  BDD commonVariablesCube(const std::vector<const ASTBase *> &nodes) const;
  BDD commonVariablesCube(const NodeSet &nodes) const;
  // Current copies of the globals in `dead` (a set over the globals).
  BDD globalsCube(const VariableSet &dead) const;
  // Narrows `dead` to the globals also dead at `node` (of `globals` in all);
  // while `any` is false, `dead` takes the node's set as it is.
  static void intersectDeadGlobals(const ASTBase *node, std::size_t globals, VariableSet &dead, bool &any);
  // The valuation's cubes over the listed variables, per thread when
  // program counters are given (null = terminated thread).
  std::ostream &printValuation(std::ostream &os, const BDD &valuation, const std::vector<IST::Symbol *> &variables,
                               const std::vector<const ASTBase *> &pcs) const;
  std::ostream &print(std::ostream &os) const;

  IST *symbolTable;
  std::unique_ptr<HybridVariableManager> variableManager; // declared first: destroyed last
  std::vector<std::unique_ptr<ASTFunction>> functions;
};

// Writes "abort": the print of a statement that has no node.
std::ostream &printAbort(std::ostream &os);

// Visitor over the nodes of a BddSymbolTable.
class ASTVisitor {
public:
  typedef BddSymbolTable T;
  virtual ~ASTVisitor();
  virtual void visitReserved() {}
  virtual void visit(T::ASTAssert &node) = 0;
  virtual void visit(T::ASTAssign &node) = 0;
  virtual void visit(T::ASTAssume &node) = 0;
  virtual void visit(T::ASTCall &node) = 0;
  virtual void visit(T::ASTDead &node) = 0;
  virtual void visit(T::ASTGoto &node) = 0;
  virtual void visit(T::ASTReturn &node) = 0;
  virtual void visit(T::ASTSkip &node) = 0;
  virtual void visit(T::ASTThreadStart &node) = 0;
  virtual void visit(T::ASTThreadEnd &node) = 0;
  virtual void visit(T::ASTAtomicBegin &node) = 0;
  virtual void visit(T::ASTAtomicEnd &node) = 0;
};

} // namespace Bdd

#endif
