#ifndef VORN_SAT_CONCURRENT_TRACEGENERATORBASE_H
#define VORN_SAT_CONCURRENT_TRACEGENERATORBASE_H

#include "frontend/StatementVisitor.h"
#include "ir/InternalSymbolTable.h"
#include "sat/SatSymbolTable.h"

#include <cstddef>
#include <stdexcept>
#include <string>

class NodeStatement;

namespace Sat {

class SatSolver;
class TraceFormatter;
struct Formula_nodet;

// A replay that cannot go on: an abort statement, or a trace that the walk
// over the parse tree cannot follow.
class TraceGeneratorException : public std::runtime_error {
public:
  explicit TraceGeneratorException(const std::string &message) : std::runtime_error(message) {}
  ~TraceGeneratorException() override;
};

// Replays a counterexample (a chain of symbolic states whose inputs the
// solver's model fixes) over the parse-tree statements the program was built
// from, calling the formatter's hooks before and after every statement.
// Subclasses hold the trace and its cursor; this class holds the walk.
//
// The statement P of the cursor is the parse statement that the SAT
// statement `currentStatement` was made from; a visit moves the cursor only
// when the visited statement is P, so statements the program lost on the way
// (skips, prints) are visited without using up a state.
class TraceGeneratorBase : public StatementVisitor {
public:
  // Stores this generator in the formatter. All three must outlive it.
  TraceGeneratorBase(SatSymbolTable &program, const SatSolver &solver, TraceFormatter &formatter);
  TraceGeneratorBase(const TraceGeneratorBase &) = delete;
  TraceGeneratorBase &operator=(const TraceGeneratorBase &) = delete;
  ~TraceGeneratorBase() override;

  void visit(NodeAbort &node) override;
  void visit(NodeAssert &node) override;
  void visit(NodeAssign &node) override;
  void visit(NodeAssume &node) override;
  void visit(NodeCall &node) override;
  void visit(NodeDead &node) override;
  void visit(NodeFunction &node) override;
  void visit(NodeGoto &node) override;
  void visit(NodeIf &node) override;
  void visit(NodePrint &node) override;
  void visit(NodeReturn &node) override;
  void visit(NodeSkip &node) override;
  void visit(NodeWhile &node) override;
  void visit(NodeStartThread &node) override;
  void visit(NodeEndThread &node) override;
  void visit(NodeAtomicBegin &node) override;
  void visit(NodeAtomicEnd &node) override;

  virtual int threadCount() const = 0;
  // The thread whose step the cursor stands before.
  virtual int executingThread() const = 0;
  // The parse statement to visit next; null when there is none.
  virtual NodeStatement *nextStatement() = 0;
  virtual void setNextStatement(NodeStatement *statement) = 0;
  virtual void startThread(NodeStatement *) {}
  virtual void endThread() {}
  // The internal statement `thread` stands before; null for an ended thread.
  virtual const Internal::InternalSymbolTable::ASTBase *threadStatement(int thread) const = 0;
  virtual void pushReturn(NodeStatement *statement) = 0;
  virtual bool atEnd() const = 0;
  // Three-valued value (0 false, 1 unknown, 2 true) of a variable (state
  // numbering: globals first) for `thread` in the model; 1 when the state
  // holds no such variable.
  virtual int value(size_t index, int thread) const = 0;
  // Moves past the state of P when the statement to visit is P; answers the
  // SAT statement the executing thread went to, or null.
  virtual SatSymbolTable::ASTBase *advance() = 0;
  virtual void skipUnmapped() = 0;
  virtual SatSymbolTable::ASTBase *currentStatement() const = 0;

  SatSymbolTable &getProgram() const { return program; }
  const SatSolver &getSolver() const { return solver; }

  // The parse statement a SAT statement was made from; null for none.
  static NodeStatement *parseStatement(const SatSymbolTable::ASTBase *statement);
  // The first statement of a list, or `following` when the list is empty.
  template <typename List> static NodeStatement *firstOr(const List &list, NodeStatement *following) {
    return list.empty() ? following : list.front().get();
  }

protected:
  // Three-valued value of a formula in the model; the constants answer
  // without the solver, a missing formula is unknown.
  int evaluate(Formula_nodet *formula) const;
  // The parse statement of `currentStatement`.
  NodeStatement *currentParseStatement() const { return parseStatement(currentStatement()); }
  // A thread starts at `started` while the starting thread goes on at `following`.
  virtual void startThreadAt(NodeStatement *started, NodeStatement *following);
  // How many visits in a row may leave the cursor where it is before the
  // replay is taken to be lost: between two states of a real run the walk
  // passes each statement at most about once.
  size_t stallLimit() const { return stallBudget; }

  SatSymbolTable &program;
  const SatSolver &solver;
  TraceFormatter &formatter;

private:
  size_t stallBudget = 0;
};

} // namespace Sat

#endif
