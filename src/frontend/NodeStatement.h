#ifndef VORN_FRONTEND_NODESTATEMENT_H
#define VORN_FRONTEND_NODESTATEMENT_H

#include "frontend/Node.h"
#include "frontend/NodeExpr.h"

#include <memory>
#include <string>
#include <vector>

class NodeFunction;
class StatementVisitor;
struct ParseVariable;

// Base of the statement nodes. The parser sets line and labels; the semantic
// check sets next, parent and (through the function) number.
class NodeStatement : public Node {
public:
  explicit NodeStatement(NodeFunction *function) : function(function) {}
  ~NodeStatement() override;

  virtual void accept(StatementVisitor &visitor) = 0;

  NodeFunction *function;        // the function whose body holds the statement; not owned
  NodeStatement *next = nullptr; // successor on normal completion; not owned
  int32_t id = 0;                // shown by the dump; never assigned another value
  int32_t number = 0;            // position in the function's top-level list (0 when nested)
  Node *parent = nullptr;        // the function, if or while that holds it; not owned
  std::vector<std::string> labels;

protected:
  // "[id,'{L1, L2, }'" : the common head of most dumps.
  std::ostream &dumpHead(std::ostream &out, const std::string &indent) const;
  // "L1: L2:" : label prefix of the source text.
  std::ostream &printLabels(std::ostream &out) const;
};

using StatementList = std::vector<std::unique_ptr<NodeStatement>>;

// One target of an assignment, or one return target of a call-assignment.
struct AssignmentPair {
  ParseVariable *variable = nullptr; // null for "_"; not owned
  std::unique_ptr<NodeExpr> value;   // null for call return targets
};

// One target of a goto; statement is resolved by the semantic check.
struct GotoTarget {
  std::string label;
  NodeStatement *statement = nullptr; // not owned
};

// abort: no grammar rule builds it.
class NodeAbort : public NodeStatement {
public:
  explicit NodeAbort(NodeFunction *function) : NodeStatement(function) {}
  ~NodeAbort() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;
};

// assert c
class NodeAssert : public NodeStatement {
public:
  NodeAssert(NodeFunction *function, std::unique_ptr<NodeExpr> condition);
  ~NodeAssert() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::unique_ptr<NodeExpr> condition;
};

// x, y := a, b constrain c. constrain is constant true without a clause.
class NodeAssign : public NodeStatement {
public:
  NodeAssign(NodeFunction *function, std::unique_ptr<NodeExpr> constrain);
  ~NodeAssign() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::vector<AssignmentPair> assignments; // every pair has a value
  std::unique_ptr<NodeExpr> constrain;
};

// assume c
class NodeAssume : public NodeStatement {
public:
  NodeAssume(NodeFunction *function, std::unique_ptr<NodeExpr> condition);
  ~NodeAssume() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::unique_ptr<NodeExpr> condition;
};

// f(a, b), or x, y := f(a) with returnTargets.
class NodeCall : public NodeStatement {
public:
  NodeCall(NodeFunction *function, std::string name);
  NodeCall(NodeFunction *function, std::string name, ExprList arguments);
  ~NodeCall() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::string name;
  NodeFunction *callee = nullptr; // set by the semantic check; not owned
  ExprList arguments;
  std::vector<AssignmentPair> returnTargets; // values are null
};

// dead x, y
class NodeDead : public NodeStatement {
public:
  NodeDead(NodeFunction *function, std::vector<ParseVariable *> variables);
  ~NodeDead() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::vector<ParseVariable *> variables; // null for "_"; not owned
};

// goto L1, L2
class NodeGoto : public NodeStatement {
public:
  NodeGoto(NodeFunction *function, const std::vector<std::string> &labels);
  ~NodeGoto() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::vector<GotoTarget> targets;
};

// if c then ... else ... fi; an elsif is an else list holding one NodeIf.
class NodeIf : public NodeStatement {
public:
  NodeIf(NodeFunction *function, std::unique_ptr<NodeExpr> condition, StatementList thenStatements,
         StatementList elseStatements);
  ~NodeIf() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::unique_ptr<NodeExpr> condition;
  StatementList thenStatements;
  StatementList elseStatements;
};

// print(a, b)
class NodePrint : public NodeStatement {
public:
  NodePrint(NodeFunction *function, ExprList expressions);
  ~NodePrint() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  ExprList expressions;
};

// return, or return a, b
class NodeReturn : public NodeStatement {
public:
  NodeReturn(NodeFunction *function, ExprList values);
  ~NodeReturn() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  ExprList values;
};

// skip, also the implicit skip of an empty statement list.
class NodeSkip : public NodeStatement {
public:
  explicit NodeSkip(NodeFunction *function) : NodeStatement(function) {}
  ~NodeSkip() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;
};

// while c do ... od
class NodeWhile : public NodeStatement {
public:
  NodeWhile(NodeFunction *function, std::unique_ptr<NodeExpr> condition, StatementList body);
  ~NodeWhile() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::unique_ptr<NodeExpr> condition;
  StatementList body;
};

// start_thread f() (callNode set) or start_thread goto L (gotoNode set).
// The inner node has line 0, no labels and belongs to no statement list.
class NodeStartThread : public NodeStatement {
public:
  NodeStartThread(NodeFunction *function, std::unique_ptr<NodeCall> callNode, std::unique_ptr<NodeGoto> gotoNode);
  ~NodeStartThread() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;

  std::unique_ptr<NodeCall> callNode;
  std::unique_ptr<NodeGoto> gotoNode;
};

// end_thread
class NodeEndThread : public NodeStatement {
public:
  explicit NodeEndThread(NodeFunction *function) : NodeStatement(function) {}
  ~NodeEndThread() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;
};

// atomic_begin
class NodeAtomicBegin : public NodeStatement {
public:
  explicit NodeAtomicBegin(NodeFunction *function) : NodeStatement(function) {}
  ~NodeAtomicBegin() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;
};

// atomic_end
class NodeAtomicEnd : public NodeStatement {
public:
  explicit NodeAtomicEnd(NodeFunction *function) : NodeStatement(function) {}
  ~NodeAtomicEnd() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  void accept(StatementVisitor &visitor) override;
};

#endif
