#ifndef VORN_SAT_EXPRESSIONTRANSLATOR_H
#define VORN_SAT_EXPRESSIONTRANSLATOR_H

#include "ir/ExprResultWalk.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"
#include "sat/FormulaFactory.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Sat {

// Common part of the expression translators: builds a formula bottom-up with
// the folding constructors of a factory owned by the translator. How a
// variable is named (by symbol, or by symbol and primed flag) is the
// subclass's visit of variables. Formulas live as long as the translator.
class ExpressionTranslator : public Internal::InternalExprVisitor {
public:
  using IST = Internal::InternalSymbolTable;

  // One program variable met during translation, in first-encounter order.
  struct VariableEntry {
    IST::Symbol *symbol;
    bool primed;
    Formula_nodet *node;
  };

  ExpressionTranslator();
  ExpressionTranslator(const ExpressionTranslator &) = delete;
  ExpressionTranslator &operator=(const ExpressionTranslator &) = delete;
  ~ExpressionTranslator() override;

  void visit(IST::ExprNondet &expr) override;
  void visit(IST::ExprConstTrue &expr) override;
  void visit(IST::ExprConstFalse &expr) override;
  void visit(IST::ExprAnd &expr) override;
  void visit(IST::ExprOr &expr) override;
  void visit(IST::ExprNot &expr) override;
  void visit(IST::ExprEq &expr) override;
  void visit(IST::ExprNeq &expr) override;
  void visit(IST::ExprVar &expr) override = 0;
  void visit(IST::ExprSchoose &expr) override;
  void visit(IST::ExprImplies &expr) override;

  // Translates `expr` and returns its formula (also kept as the result).
  Formula_nodet *translate(IST::ExprBase &expr);
  Formula_nodet *translate(const IST::ExprPtr &expr) { return translate(*expr); }

  Formula_nodet *getResult() const { return result; }
  FormulaFactory &getFactory() { return factory; }
  // Program variables in the order they were first met.
  const std::vector<VariableEntry> &getVariables() const { return variables; }

protected:
  // The fresh node of (symbol, primed), made on first use.
  Formula_nodet *variableNode(IST::Symbol *symbol, bool primed);
  // Forgets the cached CNF literals of every variable node, so that only the
  // variables of the next encoding count as encoded.
  void clearVariableMarks();

  Formula_nodet *result = nullptr;
  FormulaFactory factory;

private:
  // The bottom-up walk; an operand shared in the expression graph is
  // translated once per expression.
  Internal::ExprResultWalk<Formula_nodet *> walk;
  std::vector<VariableEntry> variables;
  std::unordered_map<uintptr_t, size_t> variableIndex; // key: symbol address | primed
};

} // namespace Sat

#endif
