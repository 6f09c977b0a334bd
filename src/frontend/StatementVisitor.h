/*
 * Declares the abstract statement visitor: one pure virtual visit for each statement kind and one
 * for the function node. Nodes are taken by non-const reference, so a visitor may complete them in
 * place, as the semantic analysis does. Forward declarations keep this header free of the node
 * definitions.
 */
#ifndef VORN_FRONTEND_STATEMENTVISITOR_H
#define VORN_FRONTEND_STATEMENTVISITOR_H

class NodeAbort;
class NodeAssert;
class NodeAssign;
class NodeAssume;
class NodeCall;
class NodeDead;
class NodeFunction;
class NodeGoto;
class NodeIf;
class NodePrint;
class NodeReturn;
class NodeSkip;
class NodeWhile;
class NodeStartThread;
class NodeEndThread;
class NodeAtomicBegin;
class NodeAtomicEnd;

// Visitor over parse-tree statements and functions; every kind must be handled.
class StatementVisitor {
public:
  // The destructor is virtual, so deleting a visitor through a base pointer runs the derived
  // destructor.
  virtual ~StatementVisitor();
  virtual void visit(NodeAbort &node) = 0;
  virtual void visit(NodeAssert &node) = 0;
  virtual void visit(NodeAssign &node) = 0;
  virtual void visit(NodeAssume &node) = 0;
  virtual void visit(NodeCall &node) = 0;
  virtual void visit(NodeDead &node) = 0;
  virtual void visit(NodeFunction &node) = 0;
  virtual void visit(NodeGoto &node) = 0;
  virtual void visit(NodeIf &node) = 0;
  virtual void visit(NodePrint &node) = 0;
  virtual void visit(NodeReturn &node) = 0;
  virtual void visit(NodeSkip &node) = 0;
  virtual void visit(NodeWhile &node) = 0;
  virtual void visit(NodeStartThread &node) = 0;
  virtual void visit(NodeEndThread &node) = 0;
  virtual void visit(NodeAtomicBegin &node) = 0;
  virtual void visit(NodeAtomicEnd &node) = 0;
};

#endif
