// Source forms of a built program's expressions: each is a copy of the
// parse tree's expression with its variables resolved to the program's
// symbols, evaluated to the set of values it can take.
#include "support/SourceExpressions.h"

#include "frontend/NodeExpr.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

namespace TestSupport {

typedef Internal::InternalSymbolTable IST;

struct SourceExpressions::Form {
  enum Kind { CONSTANT, NONDET, VARIABLE, NOT, AND, OR, EQUAL, DIFFER, IMPLIES, CHOOSE, CONDITIONAL };
  Kind kind = CONSTANT;
  bool value = false;                  // CONSTANT
  const IST::Symbol *symbol = nullptr; // VARIABLE
  bool primed = false;                 // VARIABLE
  std::vector<const Form *> operands;  // in source order; CONDITIONAL: condition, then, else
};

SourceExpressions::SourceExpressions(const IST &program) : program(program) {
  for (const IST::ASTFunction *function : program.functions) {
    if (function->parseFunction && function->parseFunction->enforce)
      add(function->enforce, function->parseFunction->enforce.get(), *function);
    for (const IST::ASTBase *statement : function->statements) {
      const NodeStatement *source = statement->getStmt();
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

void SourceExpressions::add(const IST::ExprPtr &root, const NodeExpr *source, const IST::ASTFunction &function) {
  // The two constants are shared by every slot that folded to them.
  if (!root || !source || root->kind == IST::CONST_TRUE || root->kind == IST::CONST_FALSE)
    return;
  const Form *form = convert(*source, function);
  auto entry = roots.emplace(root.get(), form);
  if (!entry.second) // a root of two slots: neither is known for sure
    entry.first->second = nullptr;
  heldRoots.push_back(root);
}

const SourceExpressions::Form *SourceExpressions::convert(const NodeExpr &expr, const IST::ASTFunction &function) {
  auto form = std::make_unique<Form>();
  std::vector<NodeExpr *> operands;
  if (const auto *constant = dynamic_cast<const NodeExprConst *>(&expr)) {
    form->value = constant->value;
  } else if (dynamic_cast<const NodeExprNondet *>(&expr)) {
    form->kind = Form::NONDET;
  } else if (const auto *variable = dynamic_cast<const NodeExprVar *>(&expr)) {
    const IST::ASTFunction &scope = variable->variable->kind == ParseVariable::GLOBAL ? program.globals : function;
    auto symbol = scope.symbolMap.find(variable->variable);
    if (symbol == scope.symbolMap.end())
      return nullptr;
    form->kind = Form::VARIABLE;
    form->symbol = symbol->second;
    form->primed = variable->primed;
  } else {
    expr.listOperands(operands);
    if (dynamic_cast<const NodeExprNot *>(&expr))
      form->kind = Form::NOT;
    else if (dynamic_cast<const NodeExprAnd *>(&expr))
      form->kind = Form::AND;
    else if (dynamic_cast<const NodeExprOr *>(&expr))
      form->kind = Form::OR;
    else if (dynamic_cast<const NodeExprEq *>(&expr))
      form->kind = Form::EQUAL;
    else if (dynamic_cast<const NodeExprNe *>(&expr))
      form->kind = Form::DIFFER;
    else if (dynamic_cast<const NodeExprImplies *>(&expr))
      form->kind = Form::IMPLIES;
    else if (dynamic_cast<const NodeExprChoose *>(&expr))
      form->kind = Form::CHOOSE;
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
  forms.push_back(std::move(form));
  return forms.back().get();
}

const SourceExpressions::Form *SourceExpressions::find(const IST::ExprBase &expr) const {
  auto found = roots.find(&expr);
  return found == roots.end() ? nullptr : found->second;
}

unsigned SourceExpressions::values(const Form &form, const Read &read) {
  const unsigned canFalse = 1, canTrue = 2, either = canFalse | canTrue;
  auto single = [](bool value) { return value ? 2u : 1u; };
  switch (form.kind) {
  case Form::CONSTANT:
    return single(form.value);
  case Form::NONDET:
    return either;
  case Form::VARIABLE:
    return single(read(form.symbol, form.primed));
  case Form::NOT: {
    const unsigned value = values(*form.operands[0], read);
    return ((value & canTrue) ? canFalse : 0) | ((value & canFalse) ? canTrue : 0);
  }
  case Form::AND:
  case Form::OR: {
    // AND can be true when every operand can, false when one can; OR dually.
    const unsigned wanted = form.kind == Form::AND ? canTrue : canFalse;
    bool all = true, any = false;
    for (const Form *operand : form.operands) {
      const unsigned value = values(*operand, read);
      all = all && (value & wanted);
      any = any || (value & ~wanted & either);
    }
    return (all ? wanted : 0) | (any ? either & ~wanted : 0);
  }
  case Form::CONDITIONAL: {
    // The condition chooses once: the value is one branch's.
    const unsigned condition = values(*form.operands[0], read);
    return ((condition & canTrue) ? values(*form.operands[1], read) : 0) |
           ((condition & canFalse) ? values(*form.operands[2], read) : 0);
  }
  case Form::EQUAL:
  case Form::DIFFER:
  case Form::IMPLIES:
  case Form::CHOOSE: {
    const unsigned left = values(*form.operands[0], read), right = values(*form.operands[1], read);
    unsigned result = 0;
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        if (!(left & single(a)) || !(right & single(b)))
          continue;
        if (form.kind == Form::EQUAL)
          result |= single(a == b);
        else if (form.kind == Form::DIFFER)
          result |= single(a != b);
        else if (form.kind == Form::IMPLIES)
          result |= single(!a || b);
        else // schoose [a, b]: true when a holds, else false when b holds, else either
          result |= a ? canTrue : b ? canFalse : either;
      }
    }
    return result;
  }
  }
  return either;
}

} // namespace TestSupport
