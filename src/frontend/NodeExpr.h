#ifndef VORN_FRONTEND_NODEEXPR_H
#define VORN_FRONTEND_NODEEXPR_H

#include "frontend/Node.h"

#include <cstddef>
#include <memory>
#include <vector>

class ExpressionConstVisitor;
class ExpressionVisitor;
struct ParseVariable;

// Base of the expression nodes. An expression owns its operands.
class NodeExpr : public Node {
public:
  ~NodeExpr() override;

  // Independent deep copy; variable references point to the same variables.
  virtual std::unique_ptr<NodeExpr> clone() const = 0;
  // Deep structural equality: same classes, same operand order, the very same
  // variables with the same primed flags.
  virtual bool equals(const NodeExpr *other) const = 0;
  virtual void accept(ExpressionVisitor &visitor) = 0;
  virtual void accept(ExpressionConstVisitor &visitor) const = 0;
  // Moves the operands out into `into` (leaves have none). Destructors take
  // a tree apart with it one node at a time: operator chains nest as deep as
  // they are long, too deep for destructors calling destructors.
  virtual void releaseOperands(std::vector<std::unique_ptr<NodeExpr>> &into);
  // Appends the operands in order (leaves have none).
  virtual void listOperands(std::vector<NodeExpr *> &into) const;
  // Of a node with operands: the text printed before operand `position`,
  // or after the last one when `position` is the number of operands.
  virtual const char *printText(size_t position) const;

protected:
  // Prints a node with operands, the operands without recursion.
  std::ostream &printComposite(std::ostream &out) const;
};

// Lets every node of `root` accept `visitor`, each node after its operands,
// operands left to right, without recursion: operator chains nest as deep as
// they are long. Visits of composite nodes must not descend themselves.
void acceptPostOrder(NodeExpr &root, ExpressionVisitor &visitor);
void acceptPostOrder(const NodeExpr &root, ExpressionConstVisitor &visitor);

using ExprList = std::vector<std::unique_ptr<NodeExpr>>;

// Conjunction of two or more operands. The two-operand constructor flattens:
// an operand that is itself a conjunction contributes its operands.
class NodeExprAnd : public NodeExpr {
public:
  NodeExprAnd(std::unique_ptr<NodeExpr> first, std::unique_ptr<NodeExpr> second);
  ~NodeExprAnd() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;
  // Appends one operand by the flattening rule.
  void appendOperand(std::unique_ptr<NodeExpr> operand);

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  ExprList operands;

private:
  NodeExprAnd() = default;
};

// Disjunction of two or more operands; flattens like NodeExprAnd.
class NodeExprOr : public NodeExpr {
public:
  NodeExprOr(std::unique_ptr<NodeExpr> first, std::unique_ptr<NodeExpr> second);
  ~NodeExprOr() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;
  void appendOperand(std::unique_ptr<NodeExpr> operand);

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  ExprList operands;

private:
  NodeExprOr() = default;
};

// !a and ~a.
class NodeExprNot : public NodeExpr {
public:
  explicit NodeExprNot(std::unique_ptr<NodeExpr> operand);
  ~NodeExprNot() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  std::unique_ptr<NodeExpr> operand;
};

// a = b.
class NodeExprEq : public NodeExpr {
public:
  NodeExprEq(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right);
  ~NodeExprEq() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  std::unique_ptr<NodeExpr> left;
  std::unique_ptr<NodeExpr> right;
};

// a != b and a ^ b.
class NodeExprNe : public NodeExpr {
public:
  NodeExprNe(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right);
  ~NodeExprNe() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  std::unique_ptr<NodeExpr> left;
  std::unique_ptr<NodeExpr> right;
};

// a => b.
class NodeExprImplies : public NodeExpr {
public:
  NodeExprImplies(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right);
  ~NodeExprImplies() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  std::unique_ptr<NodeExpr> left;
  std::unique_ptr<NodeExpr> right;
};

// c ? a : b; left is the value when the condition holds.
class NodeExprTernary : public NodeExpr {
public:
  NodeExprTernary(std::unique_ptr<NodeExpr> condition, std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right);
  ~NodeExprTernary() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  std::unique_ptr<NodeExpr> condition;
  std::unique_ptr<NodeExpr> left;
  std::unique_ptr<NodeExpr> right;
};

// schoose [a, b]: left is the "true" part, right the "false" part.
class NodeExprChoose : public NodeExpr {
public:
  NodeExprChoose(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right);
  ~NodeExprChoose() override;
  void releaseOperands(ExprList &into) override;
  void listOperands(std::vector<NodeExpr *> &into) const override;
  const char *printText(size_t position) const override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  std::unique_ptr<NodeExpr> left;
  std::unique_ptr<NodeExpr> right;
};

// The constants T, F, 1, 0.
class NodeExprConst : public NodeExpr {
public:
  explicit NodeExprConst(bool value) : value(value) {}
  ~NodeExprConst() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  bool value;
};

// The nondeterministic value *.
class NodeExprNondet : public NodeExpr {
public:
  NodeExprNondet() = default;
  ~NodeExprNondet() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;
};

// A reference to a declared variable, primed ('x) or not.
class NodeExprVar : public NodeExpr {
public:
  NodeExprVar(ParseVariable *variable, bool primed) : variable(variable), primed(primed) {}
  ~NodeExprVar() override;

  std::ostream &dump(std::ostream &out, const std::string &indent) const override;
  std::ostream &print(std::ostream &out) const override;
  std::unique_ptr<NodeExpr> clone() const override;
  bool equals(const NodeExpr *other) const override;
  void accept(ExpressionVisitor &visitor) override;
  void accept(ExpressionConstVisitor &visitor) const override;

  ParseVariable *variable; // not owned
  bool primed;
};

#endif
