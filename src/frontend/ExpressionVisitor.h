/*
 * Declares two abstract visitor interfaces over the eleven parse-tree expression kinds: one takes
 * mutable nodes, the other const nodes. Each has one pure virtual visit overload per kind, so a
 * derived visitor must override all eleven before it can be instantiated.
 */
#ifndef VORN_FRONTEND_EXPRESSIONVISITOR_H
#define VORN_FRONTEND_EXPRESSIONVISITOR_H

// Forward declarations are enough here because every visit overload takes its node by reference.
class NodeExprAnd;
class NodeExprConst;
class NodeExprChoose;
class NodeExprEq;
class NodeExprImplies;
class NodeExprNe;
class NodeExprNondet;
class NodeExprNot;
class NodeExprOr;
class NodeExprTernary;
class NodeExprVar;

// Visitor over parse-tree expressions; every kind must be handled.
class ExpressionVisitor {
public:
  // Virtual and defaulted in ExpressionVisitor.cpp, so deleting a derived visitor through this
  // base also runs the derived destructor.
  virtual ~ExpressionVisitor();
  virtual void visit(NodeExprAnd &node) = 0;
  virtual void visit(NodeExprConst &node) = 0;
  virtual void visit(NodeExprChoose &node) = 0;
  virtual void visit(NodeExprEq &node) = 0;
  virtual void visit(NodeExprImplies &node) = 0;
  virtual void visit(NodeExprNe &node) = 0;
  virtual void visit(NodeExprNondet &node) = 0;
  virtual void visit(NodeExprNot &node) = 0;
  virtual void visit(NodeExprOr &node) = 0;
  virtual void visit(NodeExprTernary &node) = 0;
  virtual void visit(NodeExprVar &node) = 0;
};

// The same over const nodes, for passes that only inspect.
class ExpressionConstVisitor {
public:
  // Defaulted out of line in ExpressionVisitor.cpp, like the mutable visitor's destructor.
  virtual ~ExpressionConstVisitor();
  virtual void visit(const NodeExprAnd &node) = 0;
  virtual void visit(const NodeExprConst &node) = 0;
  virtual void visit(const NodeExprChoose &node) = 0;
  virtual void visit(const NodeExprEq &node) = 0;
  virtual void visit(const NodeExprImplies &node) = 0;
  virtual void visit(const NodeExprNe &node) = 0;
  virtual void visit(const NodeExprNondet &node) = 0;
  virtual void visit(const NodeExprNot &node) = 0;
  virtual void visit(const NodeExprOr &node) = 0;
  virtual void visit(const NodeExprTernary &node) = 0;
  virtual void visit(const NodeExprVar &node) = 0;
};

#endif
