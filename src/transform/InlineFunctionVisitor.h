#ifndef VORN_TRANSFORM_INLINEFUNCTIONVISITOR_H
#define VORN_TRANSFORM_INLINEFUNCTIONVISITOR_H

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ir/ExprRebuildVisitor.h"
#include "ir/InternalASTVisitor.h"

namespace Internal {

class InlineFunctionException : public std::runtime_error {
public:
  explicit InlineFunctionException(const std::string &message) : std::runtime_error(message) {}
  ~InlineFunctionException() override;
};

// Function inlining: builds a new program in which every call of a function
// other than the entry function is replaced by a copy of the callee's body
// with fresh copies of its variables (named <function>_<copy>_<variable>), an
// assignment of the arguments to the copied formals, assignments of the
// returned values to the call's targets and jumps to a skip after the copy.
// The source program is not changed.
//
// Functions started as threads (function form of a thread start) are not
// inlined: each gets a function of its own in the new program, translated
// like the entry function, after it.
//
// Errors: "error: recursive calls not allowed: <function>" when a function
// other than the entry function would be inlined into itself.
class InlineFunctionVisitor : public InternalASTVisitor, public ExprRebuildVisitor {
public:
  using ExprRebuildVisitor::visit;
  using InternalASTVisitor::visit;
  explicit InlineFunctionVisitor(InternalSymbolTable &sourceProgram);
  ~InlineFunctionVisitor() override;
  InlineFunctionVisitor(const InlineFunctionVisitor &) = delete;
  InlineFunctionVisitor &operator=(const InlineFunctionVisitor &) = delete;

  // Builds the new program; call once.
  void inlineAll();
  const std::shared_ptr<InternalSymbolTable> &getProgram() const { return program; }

  void visit(InternalSymbolTable::ASTAssert &statement) override;
  void visit(InternalSymbolTable::ASTAssign &statement) override;
  void visit(InternalSymbolTable::ASTAssume &statement) override;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  void visit(InternalSymbolTable::ASTDead &statement) override;
  void visit(InternalSymbolTable::ASTGoto &statement) override;
  void visit(InternalSymbolTable::ASTReturn &statement) override;
  void visit(InternalSymbolTable::ASTSkip &statement) override;
  void visit(InternalSymbolTable::ASTAtomicBegin &statement) override;
  void visit(InternalSymbolTable::ASTAtomicEnd &statement) override;
  void visit(InternalSymbolTable::ASTThreadStart &statement) override;
  void visit(InternalSymbolTable::ASTThreadEnd &statement) override;

  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;

private:
  typedef InternalSymbolTable::ASTBase Statement;
  typedef InternalSymbolTable::ExprPtr ExprPtr;

  // One function being translated; the innermost is the last of `contexts`.
  struct CallContext {
    InternalSymbolTable::ASTFunction *function = nullptr;
    InternalSymbolTable::ASTCall *call = nullptr; // none: translated on its own
    Statement *returnPoint = nullptr;             // none: translated on its own
    std::map<InternalSymbolTable::Symbol *, InternalSymbolTable::Symbol *> symbolMap;
    std::map<Statement *, Statement *> statementMap;
    std::list<InternalSymbolTable::ASTGoto *> pendingGotos;
    std::list<InternalSymbolTable::ASTThreadStart *> pendingThreadStarts;
  };

  InternalSymbolTable::ASTFunction *createFunction(InternalSymbolTable::ASTFunction &source);
  void translateFunction(InternalSymbolTable::ASTFunction &source);
  void enterFunction(InternalSymbolTable::ASTFunction &callee, InternalSymbolTable::ASTAssign *parameters,
                     const InternalSymbolTable::ExprList &arguments, InternalSymbolTable::ASTCall *call,
                     Statement *returnPoint);
  void leaveContext();
  ExprPtr translate(const ExprPtr &expression);
  ExprPtr translateEnforce(const ExprPtr &enforce, const std::vector<InternalSymbolTable::Symbol *> &targets);
  InternalSymbolTable::Symbol *lookupVariable(InternalSymbolTable::Symbol *variable) const;
  InternalSymbolTable::Symbol *lookupCallerVariable(InternalSymbolTable::Symbol *variable) const;
  InternalSymbolTable::Symbol *lookupIn(const CallContext &context, InternalSymbolTable::Symbol *variable) const;
  // Appends to the current target and maps the source statement to it.
  void append(Statement *statement, Statement *source);
  InternalSymbolTable::ASTFunction *threadFunction(InternalSymbolTable::ASTFunction *source);
  bool isEntry(const InternalSymbolTable::ASTFunction *function) const;

  InternalSymbolTable &sourceProgram;
  std::shared_ptr<InternalSymbolTable> program;
  bool primeVariables = false;
  InternalSymbolTable::ASTFunction *currentSource = nullptr;
  InternalSymbolTable::ASTFunction *currentTarget = nullptr;
  std::map<InternalSymbolTable::Symbol *, InternalSymbolTable::Symbol *> globalMap;
  std::map<InternalSymbolTable::ASTFunction *, InternalSymbolTable::ASTFunction *> functionMap;
  std::map<InternalSymbolTable::ASTFunction *, int> copyCount;
  std::list<CallContext> contexts;
  // Thread functions waiting for their own translation, in order of first start.
  std::deque<InternalSymbolTable::ASTFunction *> threadFunctions;
};

} // namespace Internal

#endif
