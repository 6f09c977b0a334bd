// Read-write sets from expressions: one walk per statement, no fixpoint. The
// set under construction ranges over the function's variable numbering
// (globals first) and is cut down to the globals when stored.
#include "analysis/ComputeRwSetVisitor.h"

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitorAdapter.h"

namespace Internal {

// A visitor is built per function because its width and enforce variables come from that function.
// Bits range over the function's numbering; for example, with 3 globals and 2 symbols the width is
// 5, and globalsOf keeps only bits 0 to 2.
typedef InternalSymbolTable IST;

class ComputeRwSetVisitor::ReadWriteVisitor : public InternalASTVisitor, public InternalExprVisitorAdapter {
public:
  ReadWriteVisitor(IST::ASTFunction &function, size_t globalCount)
      : globalCount(globalCount), width(globalCount + function.symbols.size()), current(width),
        enforceVariables(width) {
    // Visiting the enforce expression fills current through the ExprVar visit, and the swap moves
    // those bits into enforceVariables. This leaves current as the all-zero bitset of the same
    // width.
    if (function.enforce) {
      function.enforce->accept(*this);
      enforceVariables.swap(current);
    }
  }
  ~ReadWriteVisitor() override;

  using InternalExprVisitorAdapter::visit;

  void visit(IST::ExprVar &expr) override {
    // An index at or past width is skipped rather than set.
    const size_t index = static_cast<size_t>(expr.symbol->getVariableIndex());
    if (index < width)
      current.set(index);
  }

  void visit(IST::ASTAssert &statement) override {
    start();
    collect(statement.condition);
    store(statement, globalsOf(current), empty());
  }

  // Two passes over the statement. The read set covers the constrain and the right-hand sides, cut
  // to the globals without widening. The written set covers the constrain's variables plus the
  // assigned targets, widened by the enforce variables.
  void visit(IST::ASTAssign &statement) override {
    start();
    collect(statement.constrain);
    for (const IST::ASTAssign::Assignment &pair : statement.assignments)
      collect(pair.second);
    IST::VariableSet read = globalsOf(current);
    start();
    collect(statement.constrain);
    for (const IST::ASTAssign::Assignment &pair : statement.assignments)
      mark(pair.first);
    store(statement, read, widen());
  }

  // A condition's variables count as both read and written, widened together.
  void visit(IST::ASTAssume &statement) override {
    start();
    collect(statement.condition);
    IST::VariableSet both = widen();
    store(statement, both, both);
  }

  void visit(IST::ASTCall &statement) override {
    start();
    for (const IST::ExprPtr &argument : statement.arguments)
      collect(argument);
    IST::VariableSet read = globalsOf(current);
    start();
    // Null return targets take no bit.
    for (IST::Symbol *target : statement.returnTargets)
      if (target != nullptr)
        mark(target);
    store(statement, read, widen());
  }

  void visit(IST::ASTDead &statement) override { visitDefault(statement); }

  void visit(IST::ASTGoto &statement) override {
    // An unguarded jump touches no variable.
    if (!statement.guard) {
      store(statement, empty(), empty());
      return;
    }
    start();
    collect(statement.guard);
    IST::VariableSet both = widen();
    store(statement, both, both);
  }

  void visit(IST::ASTReturn &statement) override {
    start();
    for (const IST::ExprPtr &value : statement.values)
      collect(value);
    store(statement, globalsOf(current), empty());
  }

  void visit(IST::ASTSkip &statement) override { visitDefault(statement); }

  // Atomic begin reads and writes every global, whatever the statement holds.
  void visit(IST::ASTAtomicBegin &statement) override {
    IST::VariableSet all(globalCount);
    all.set();
    store(statement, all, all);
  }

  void visit(IST::ASTAtomicEnd &statement) override { visitDefault(statement); }
  void visit(IST::ASTThreadStart &statement) override { visitDefault(statement); }
  void visit(IST::ASTThreadEnd &statement) override { visitDefault(statement); }

  void visitDefault(IST::ASTBase &statement) { store(statement, empty(), empty()); }

private:
  void start() {
    // Keeps current at width, so intersects and |= with enforceVariables, which need equal sizes,
    // always hold.
    current.resize(width);
    current.reset();
  }
  void collect(const IST::ExprPtr &expression) {
    if (expression)
      expression->accept(*this);
  }
  void mark(IST::Symbol *symbol) {
    const size_t index = static_cast<size_t>(symbol->getVariableIndex());
    if (index < width)
      current.set(index);
  }
  IST::VariableSet empty() const { return IST::VariableSet(globalCount); }
  IST::VariableSet globalsOf(IST::VariableSet set) const {
    set.resize(globalCount);
    return set;
  }
  IST::VariableSet widen() const {
    IST::VariableSet set = current;
    // All or nothing: if any variable meets the enforce clause, every enforce variable joins in.
    if (set.intersects(enforceVariables))
      set |= enforceVariables;
    return globalsOf(set);
  }
  static void store(IST::ASTBase &statement, const IST::VariableSet &read, const IST::VariableSet &write) {
    statement.read = read;
    statement.write = write;
  }

  size_t globalCount;
  size_t width;
  IST::VariableSet current;
  IST::VariableSet enforceVariables;
};

ComputeRwSetVisitor::ReadWriteVisitor::~ReadWriteVisitor() = default;

ComputeRwSetVisitor::ComputeRwSetVisitor(IST &program) : program(program) {}

ComputeRwSetVisitor::~ComputeRwSetVisitor() = default;

void ComputeRwSetVisitor::run() {
  const size_t globalCount = program.globals.symbols.size();
  for (IST::ASTFunction *function : program.functions) {
    ReadWriteVisitor visitor(*function, globalCount);
    for (IST::ASTBase *statement : function->statements)
      statement->accept(visitor);
  }
}

} // namespace Internal
