// Source forms of a built program's expressions: each is a copy of the
// parse tree's expression with its variables resolved to the program's
// symbols, evaluated to the set of values it can take.
#include "support/SourceExpressions.h"

#include "support/ExpressionValues.h"

#include "frontend/NodeExpr.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

namespace TestSupport {

typedef Internal::InternalSymbolTable IST;

// One node of a source expression; the nodes are owned by `forms` and refer to one another by raw
// pointer, so each form lives as long as this object.
struct SourceExpressions::Form {
  // An expression kind of the internal program, or CONDITIONAL.
  static const int CONDITIONAL = -1;
  int kind = IST::CONST_FALSE;
  const IST::Symbol *symbol = nullptr; // VAR
  bool primed = false;                 // VAR
  std::vector<const Form *> operands;  // in source order; CONDITIONAL: condition, then, else
};

// Pairs each expression slot of the internal program with the parse node it was built from. Lists
// such as assigned values, call arguments and returned values are paired by index only when both
// sides have the same length, since otherwise index i could name different expressions.
SourceExpressions::SourceExpressions(const IST &program) : program(program) {
  for (const IST::ASTFunction *function : program.functions) {
    if (function->parseFunction && function->parseFunction->enforce)
      add(function->enforce, function->parseFunction->enforce.get(), *function);
    for (const IST::ASTBase *statement : function->statements) {
      const NodeStatement *source = statement->getStmt();
      // Statements without a parse statement have no source to pair.
      if (!source)
        continue;
      if (const IST::ASTAssert *assertion = statement->asAssert()) {
        if (const auto *node = dynamic_cast<const NodeAssert *>(source))
          add(assertion->condition, node->condition.get(), *function);
      } else if (const IST::ASTAssume *assumption = statement->asAssume()) {
        if (const auto *node = dynamic_cast<const NodeAssume *>(source))
          add(assumption->condition, node->condition.get(), *function);
      } else if (const IST::ASTAssign *assign = statement->asAssign()) {
        const auto *node = dynamic_cast<const NodeAssign *>(source);
        if (node && node->assignments.size() == assign->assignments.size()) {
          for (size_t i = 0; i < assign->assignments.size(); ++i)
            add(assign->assignments[i].second, node->assignments[i].value.get(), *function);
          add(assign->constrain, node->constrain.get(), *function);
        }
      } else if (const IST::ASTGoto *jump = statement->asGoto()) {
        // A goto's guard is paired with the condition of the if or while it came from; other gotos
        // get no form.
        if (const auto *node = dynamic_cast<const NodeIf *>(source))
          add(jump->guard, node->condition.get(), *function);
        else if (const auto *loop = dynamic_cast<const NodeWhile *>(source))
          add(jump->guard, loop->condition.get(), *function);
      } else if (const IST::ASTCall *call = statement->asCall()) {
        const auto *node = dynamic_cast<const NodeCall *>(source);
        if (node && node->arguments.size() == call->arguments.size()) {
          for (size_t i = 0; i < call->arguments.size(); ++i)
            add(call->arguments[i], node->arguments[i].get(), *function);
        }
      } else if (const IST::ASTReturn *ret = statement->asReturn()) {
        const auto *node = dynamic_cast<const NodeReturn *>(source);
        if (node && node->values.size() == ret->values.size()) {
          for (size_t i = 0; i < ret->values.size(); ++i)
            add(ret->values[i], node->values[i].get(), *function);
        }
      }
    }
  }
}

SourceExpressions::~SourceExpressions() = default;

// Records the source form of one slot's expression, keyed by the expression's address; a copy of
// the root is kept in heldRoots so that address stays in use while the map refers to it.
void SourceExpressions::add(const IST::ExprPtr &root, const NodeExpr *source, const IST::ASTFunction &function) {
  // The two constants are shared by every slot that folded to them.
  if (!root || !source || root->kind == IST::CONST_TRUE || root->kind == IST::CONST_FALSE)
    return;
  // A null form is still recorded, so find answers null for this root.
  const Form *form = convert(*source, function);
  auto entry = roots.emplace(root.get(), form);
  if (!entry.second) // a root of two slots: neither is known for sure
    entry.first->second = nullptr;
  heldRoots.push_back(root);
}

// Builds the form bottom-up: leaves get their kind (variables also their symbol and prime), and
// composites list their operands and convert each in turn. An unknown node kind, or a variable
// without a symbol anywhere inside, makes the whole result null.
const SourceExpressions::Form *SourceExpressions::convert(const NodeExpr &expr, const IST::ASTFunction &function) {
  auto form = std::make_unique<Form>();
  std::vector<NodeExpr *> operands;
  if (const auto *constant = dynamic_cast<const NodeExprConst *>(&expr)) {
    form->kind = constant->value ? IST::CONST_TRUE : IST::CONST_FALSE;
  } else if (dynamic_cast<const NodeExprNondet *>(&expr)) {
    form->kind = IST::NONDET;
  } else if (const auto *variable = dynamic_cast<const NodeExprVar *>(&expr)) {
    // Globals resolve in the program's global scope, all other variables in the function's own
    // symbol map.
    const IST::ASTFunction &scope = variable->variable->kind == ParseVariable::GLOBAL ? program.globals : function;
    auto symbol = scope.symbolMap.find(variable->variable);
    if (symbol == scope.symbolMap.end())
      return nullptr;
    form->kind = IST::VAR;
    form->symbol = symbol->second;
    form->primed = variable->primed;
  } else {
    // Operands come in source order; a ternary's are condition, then, else, the order values reads
    // them in.
    expr.listOperands(operands);
    if (dynamic_cast<const NodeExprNot *>(&expr))
      form->kind = IST::NOT;
    else if (dynamic_cast<const NodeExprAnd *>(&expr))
      form->kind = IST::AND;
    else if (dynamic_cast<const NodeExprOr *>(&expr))
      form->kind = IST::OR;
    else if (dynamic_cast<const NodeExprEq *>(&expr))
      form->kind = IST::EQ;
    else if (dynamic_cast<const NodeExprNe *>(&expr))
      form->kind = IST::NEQ;
    else if (dynamic_cast<const NodeExprImplies *>(&expr))
      form->kind = IST::IMPLIES;
    else if (dynamic_cast<const NodeExprChoose *>(&expr))
      form->kind = IST::SCHOOSE;
    else if (dynamic_cast<const NodeExprTernary *>(&expr))
      form->kind = Form::CONDITIONAL;
    else
      return nullptr;
  }
  for (const NodeExpr *operand : operands) {
    const Form *converted = convert(*operand, function);
    if (!converted)
      return nullptr;
    form->operands.push_back(converted);
  }
  // The pointer returned stays valid while this object lives, since forms owns the node.
  forms.push_back(std::move(form));
  return forms.back().get();
}

// Null both for expressions never added and for those whose form was ambiguous or could not be
// built.
const SourceExpressions::Form *SourceExpressions::find(const IST::ExprBase &expr) const {
  auto found = roots.find(&expr);
  return found == roots.end() ? nullptr : found->second;
}

// Evaluates a form to the set of values it can take, a mask of CAN_FALSE and CAN_TRUE; variables
// are read through `read`, and NONDET gives both bits.
unsigned SourceExpressions::values(const Form &form, const Read &read) {
  using namespace ExpressionValues;
  switch (form.kind) {
  case IST::CONST_TRUE:
    return CAN_TRUE;
  case IST::CONST_FALSE:
    return CAN_FALSE;
  case IST::NONDET:
    return CAN_FALSE | CAN_TRUE;
  case IST::VAR:
    return single(read(form.symbol, form.primed));
  case Form::CONDITIONAL: {
    // The condition chooses once: the value is one branch's.
    const unsigned condition = values(*form.operands[0], read);
    // For c ? a : b with c giving both bits, a's set CAN_TRUE and b's CAN_FALSE, the result is
    // CAN_TRUE | CAN_FALSE; with c only CAN_TRUE, it is just a's set.
    return ((condition & CAN_TRUE) ? values(*form.operands[1], read) : 0) |
           ((condition & CAN_FALSE) ? values(*form.operands[2], read) : 0);
  }
  default: {
    // Other operators, SCHOOSE among them, get each operand's set and leave the result to combine.
    std::vector<unsigned> operands;
    for (const Form *operand : form.operands)
      operands.push_back(values(*operand, read));
    return combine(form.kind, operands);
  }
  }
}

} // namespace TestSupport
