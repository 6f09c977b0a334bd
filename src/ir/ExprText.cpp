// Infix text of an expression graph, shared by the printers. The walk keeps
// a stack of pending texts and nodes instead of recursing. Written as a tree,
// a shared operand is repeated at each occurrence; the conditional
// expression is the one construct of the input that repeats a subexpression
// (its condition), so its translation is recognised by node identity and
// written back as a conditional when the condition is not a leaf.
#include "ir/ExprText.h"

#include <vector>

namespace Internal {

typedef InternalSymbolTable IST;

namespace {

// A node to write, or a fixed text.
struct Item {
  const IST::ExprBase *node;
  const char *text;
  bool tight; // the operand of a negation, equality or inequality
};

// The parts of a conditional value: each part is one node, a conjunction
// written as a list, or empty for the constant T that the factories folded away.
struct Conditional {
  const IST::ExprBase *condition = nullptr;
  std::vector<const IST::ExprBase *> thenPart;
  std::vector<const IST::ExprBase *> elsePart;
};

bool isComposite(const IST::ExprBase &node) {
  return node.kind != IST::NONDET && node.kind != IST::CONST_TRUE && node.kind != IST::CONST_FALSE &&
         node.kind != IST::VAR;
}

// The conjuncts of an operand: its operands when it is a conjunction, else itself.
std::vector<const IST::ExprBase *> conjunctsOf(const IST::ExprBase &node) {
  std::vector<const IST::ExprBase *> conjuncts;
  if (node.kind == IST::AND) {
    for (const IST::ExprPtr &operand : static_cast<const IST::ExprAnd &>(node).operands)
      conjuncts.push_back(operand.get());
  } else {
    conjuncts.push_back(&node);
  }
  return conjuncts;
}

const IST::ExprBase *negatedOperand(const IST::ExprBase *node) {
  return node->kind == IST::NOT ? static_cast<const IST::ExprNot *>(node)->operand.get() : nullptr;
}

// Whether `list` starts with the very nodes of `prefix`.
bool startsWith(const std::vector<const IST::ExprBase *> &list, const IST::ExprList &prefix) {
  if (prefix.size() > list.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (list[i] != prefix[i].get())
      return false;
  }
  return true;
}

// Recognises makeIte (c, t, e) = makeOr (makeAnd (c, t), makeAnd (negate (c), e))
// with c shared, in the shapes the folding factories give: c spliced into
// the first conjunction when c is one, the first conjunction folded to c and
// spliced into the disjunction when t is T and c a disjunction, negate (c)
// the operand of c when c is a negation.
bool matchConditional(const IST::ExprOr &node, Conditional &match) {
  const IST::ExprList &operands = node.operands;
  if (operands.size() < 2)
    return false;
  std::vector<const IST::ExprBase *> second = conjunctsOf(*operands.back());
  const IST::ExprBase *negated = second.front();
  const IST::ExprBase *condition = negatedOperand(negated);
  match.elsePart.assign(second.begin() + 1, second.end());
  if (condition && condition->kind == IST::OR) {
    const IST::ExprList &parts = static_cast<const IST::ExprOr *>(condition)->operands;
    if (parts.size() == operands.size() - 1) {
      bool same = true;
      for (size_t i = 0; i < parts.size() && same; ++i)
        same = parts[i] == operands[i];
      if (same) {
        match.condition = condition;
        return true;
      }
    }
  }
  if (operands.size() != 2)
    return false;
  std::vector<const IST::ExprBase *> first = conjunctsOf(*operands.front());
  size_t conditionLength = 1;
  if (condition && condition == first.front() && isComposite(*condition)) {
    match.condition = condition;
  } else if (condition && condition->kind == IST::AND &&
             startsWith(first, static_cast<const IST::ExprAnd *>(condition)->operands)) {
    match.condition = condition;
    conditionLength = static_cast<const IST::ExprAnd *>(condition)->operands.size();
  } else if (negatedOperand(first.front()) == negated && isComposite(*negated)) {
    match.condition = first.front();
  } else {
    return false;
  }
  match.thenPart.assign(first.begin() + static_cast<std::ptrdiff_t>(conditionLength), first.end());
  return true;
}

class TextWriter {
public:
  TextWriter(std::ostream &out, const ExprSyntax &syntax) : out(out), syntax(syntax) {}

  void write(const IST::ExprBase &root) {
    pending.push_back({&root, nullptr, false});
    while (!pending.empty()) {
      const Item item = pending.back();
      pending.pop_back();
      if (!item.node) {
        out << item.text;
        continue;
      }
      if (item.tight && syntax.tightEqualityOperands && (item.node->kind == IST::EQ || item.node->kind == IST::NEQ)) {
        pending.push_back({nullptr, ")", false});
        out << "(";
      }
      writeNode(*item.node);
    }
  }

private:
  // Writes the node's leading text and queues the rest.
  void writeNode(const IST::ExprBase &node) {
    switch (node.kind) {
    case IST::NONDET:
      out << "*";
      return;
    case IST::CONST_TRUE:
      out << "T";
      return;
    case IST::CONST_FALSE:
      out << "F";
      return;
    case IST::VAR: {
      const auto &variable = static_cast<const IST::ExprVar &>(node);
      if (variable.primed)
        out << "'";
      out << syntax.nameOf(variable.symbol);
      return;
    }
    case IST::AND:
      writeList(static_cast<const IST::ExprAnd &>(node).operands, " & ");
      return;
    case IST::OR: {
      const auto &disjunction = static_cast<const IST::ExprOr &>(node);
      Conditional conditional;
      if (matchConditional(disjunction, conditional))
        writeConditional(conditional);
      else
        writeList(disjunction.operands, syntax.orSeparator);
      return;
    }
    case IST::NOT:
      out << "!";
      pending.push_back({static_cast<const IST::ExprNot &>(node).operand.get(), nullptr, true});
      return;
    case IST::EQ: {
      const auto &equal = static_cast<const IST::ExprEq &>(node);
      writeBinary(*equal.left, *equal.right, syntax.equalOpen, syntax.equalSeparator, syntax.equalClose, true);
      return;
    }
    case IST::NEQ: {
      const auto &unequal = static_cast<const IST::ExprNeq &>(node);
      writeBinary(*unequal.left, *unequal.right, syntax.equalOpen, syntax.unequalSeparator, syntax.equalClose, true);
      return;
    }
    case IST::SCHOOSE: {
      const auto &choice = static_cast<const IST::ExprSchoose &>(node);
      writeBinary(*choice.left, *choice.right, "schoose [", ",", "]", false);
      return;
    }
    case IST::IMPLIES: {
      const auto &implication = static_cast<const IST::ExprImplies &>(node);
      writeBinary(*implication.left, *implication.right, syntax.impliesOpen, syntax.impliesSeparator,
                  syntax.impliesClose, false);
      return;
    }
    }
  }

  void writeBinary(const IST::ExprBase &left, const IST::ExprBase &right, const char *open, const char *separator,
                   const char *close, bool tight) {
    out << open;
    pending.push_back({nullptr, close, false});
    pending.push_back({&right, nullptr, tight});
    pending.push_back({nullptr, separator, false});
    pending.push_back({&left, nullptr, tight});
  }

  void writeList(const IST::ExprList &operands, const char *separator) {
    out << "(";
    pending.push_back({nullptr, ")", false});
    for (size_t i = operands.size(); i-- > 0;) {
      pending.push_back({operands[i].get(), nullptr, false});
      if (i > 0)
        pending.push_back({nullptr, separator, false});
    }
  }

  // One part of a conditional: T when folded away, the node, or the
  // conjunction of the nodes.
  void queuePart(const std::vector<const IST::ExprBase *> &part) {
    if (part.empty()) {
      pending.push_back({nullptr, "T", false});
    } else if (part.size() == 1) {
      pending.push_back({part.front(), nullptr, false});
    } else {
      pending.push_back({nullptr, ")", false});
      for (size_t i = part.size(); i-- > 0;) {
        pending.push_back({part[i], nullptr, false});
        if (i > 0)
          pending.push_back({nullptr, " & ", false});
      }
      pending.push_back({nullptr, "(", false});
    }
  }

  void writeConditional(const Conditional &conditional) {
    out << "(";
    pending.push_back({nullptr, ")", false});
    queuePart(conditional.elsePart);
    pending.push_back({nullptr, " : ", false});
    queuePart(conditional.thenPart);
    pending.push_back({nullptr, " ? ", false});
    pending.push_back({conditional.condition, nullptr, false});
  }

  std::ostream &out;
  const ExprSyntax &syntax;
  std::vector<Item> pending;
};

} // namespace

void writeExpression(std::ostream &out, const IST::ExprBase &root, const ExprSyntax &syntax) {
  TextWriter writer(out, syntax);
  writer.write(root);
}

} // namespace Internal
