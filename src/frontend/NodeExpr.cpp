// Expression nodes of the parse tree: construction (with the flattening of
// conjunctions and disjunctions), deep copy, structural equality, and the
// debug and source-text forms.
#include "frontend/NodeExpr.h"

#include "frontend/ExpressionVisitor.h"
#include "frontend/ParseVariable.h"

#include <ostream>
#include <utility>
#include <vector>

static const std::string dumpStep = "    ";

static bool equalLists(const ExprList &left, const ExprList &right) {
  if (left.size() != right.size())
    return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (!left[i]->equals(right[i].get()))
      return false;
  return true;
}

static std::ostream &dumpOperands(std::ostream &out, const std::string &indent, const ExprList &operands) {
  for (size_t k = 0; k < operands.size(); ++k) {
    out << indent << "#" << k << "=\n";
    operands[k]->dump(out, indent + dumpStep);
  }
  return out;
}

static std::ostream &dumpBinary(std::ostream &out, const std::string &indent, const char *head, const NodeExpr &left,
                                const NodeExpr &right) {
  out << indent << head << "\n";
  out << indent << "left=\n";
  left.dump(out, indent + dumpStep);
  out << indent << "right=\n";
  return right.dump(out, indent + dumpStep);
}

NodeExpr::~NodeExpr() = default;

void NodeExpr::releaseOperands(ExprList &) {}

void NodeExpr::listOperands(std::vector<NodeExpr *> &) const {}

const char *NodeExpr::printText(size_t) const { return ""; }

// Prints the whole subtree with an explicit stack, so the depth of the tree never becomes call
// depth. Trace for And(x, Not(y)): open(And) writes "(" and queues x with " & " and Not with ")".
// x prints "x", then " & ". Not opens with "!" and queues y with "". y prints "y", then "" and
// ")". The result is "(x & !y)".
std::ostream &NodeExpr::printComposite(std::ostream &out) const {
  // Operands still to print, each with the text that follows it, last first.
  std::vector<std::pair<const NodeExpr *, const char *>> pending;
  // Scratch list reused for every node. listOperands only appends, so it must be cleared before
  // each call.
  std::vector<NodeExpr *> operands;
  // Writes the text before the first operand. It then queues the operands last first, so the first
  // operand is popped next. Operand i is paired with printText(i + 1), the text that follows it:
  // the separator, or the closing text after the last operand.
  auto open = [&](const NodeExpr &node) {
    operands.clear();
    node.listOperands(operands);
    out << node.printText(0);
    // Counting down with i-- > 0 cannot wrap below zero. With no operands the loop does nothing.
    for (size_t i = operands.size(); i-- > 0;)
      pending.emplace_back(operands[i], node.printText(i + 1));
  };
  open(*this);
  while (!pending.empty()) {
    auto [node, after] = pending.back();
    pending.pop_back();
    // A null node is a marker. Its text is due only after the subtree queued above it has been
    // printed.
    if (!node) {
      out << after;
      continue;
    }
    // The marker goes on the stack before the node's operands. It therefore surfaces only after
    // the node and everything under it have been printed.
    pending.emplace_back(nullptr, after);
    operands.clear();
    node->listOperands(operands);
    // Only leaves call print. A composite's print would enter printComposite again and recurse, so
    // composites are opened inline instead.
    if (operands.empty())
      node->print(out);
    else
      open(*node);
  }
  return out;
}

// Post-order over a tree: a node is expanded (its operands queued) when first
// popped and visited when popped again.
template <class Node, class Visitor> static void walkPostOrder(Node &root, Visitor &visitor) {
  // The const_cast lets one template serve both overloads. For the const overload, Node is const
  // NodeExpr, so the static_cast restores constness and the const accept is chosen.
  std::vector<std::pair<NodeExpr *, bool>> pending{{const_cast<NodeExpr *>(&root), false}};
  std::vector<NodeExpr *> operands;
  while (!pending.empty()) {
    // On the first pop a node is pushed back as expanded, and its operands are pushed above it in
    // reverse. For Eq(a, b) the stack becomes [Eq done, b, a], so the visit order is a, b, Eq.
    auto [node, expanded] = pending.back();
    pending.pop_back();
    if (expanded) {
      // accept visits only this node. The loop already reaches the operands, so a visitor that
      // descended itself would visit them twice.
      static_cast<Node *>(node)->accept(visitor);
      continue;
    }
    pending.emplace_back(node, true);
    operands.clear();
    node->listOperands(operands);
    for (size_t i = operands.size(); i-- > 0;)
      pending.emplace_back(operands[i], false);
  }
}

void acceptPostOrder(NodeExpr &root, ExpressionVisitor &visitor) { walkPostOrder(root, visitor); }

void acceptPostOrder(const NodeExpr &root, ExpressionConstVisitor &visitor) { walkPostOrder(root, visitor); }

// Destroys the trees in `pending` node by node.
static void dismantle(ExprList &pending) {
  // Each popped node moves its operands into this same list before its unique_ptr dies at the end
  // of the iteration. Its destructor then finds nothing left to free, so a long chain becomes a
  // long list rather than deep destructor nesting.
  while (!pending.empty()) {
    std::unique_ptr<NodeExpr> node = std::move(pending.back());
    pending.pop_back();
    // Slots can be null, for example the operand left behind when a node was already released.
    if (node)
      node->releaseOperands(pending);
  }
}

// Body of the destructors of nodes with operands (called from a destructor,
// releaseOperands is the destroyed class's own).
static void dismantleOperands(NodeExpr &node) {
  // After this, the node's operand members are empty. The member destructors that run next free
  // nothing, and the subtrees are destroyed one node at a time by dismantle.
  ExprList pending;
  node.releaseOperands(pending);
  dismantle(pending);
}

// Conjunction and disjunction.

NodeExprAnd::NodeExprAnd(std::unique_ptr<NodeExpr> first, std::unique_ptr<NodeExpr> second) {
  // Both operands go through the flattening rule. For example, NodeExprAnd(NodeExprAnd(a, b), c)
  // holds [a, b, c].
  appendOperand(std::move(first));
  appendOperand(std::move(second));
}

NodeExprAnd::~NodeExprAnd() { dismantleOperands(*this); }

// Clearing removes the moved-from null slots. The vector's own destructor then has nothing to
// free.
void NodeExprAnd::releaseOperands(ExprList &into) {
  for (auto &operand : operands)
    into.push_back(std::move(operand));
  operands.clear();
}

void NodeExprAnd::listOperands(std::vector<NodeExpr *> &into) const {
  for (const auto &operand : operands)
    into.push_back(operand.get());
}

void NodeExprAnd::appendOperand(std::unique_ptr<NodeExpr> operand) {
  // Only a conjunction is merged. A disjunction or a negation operand stays a single operand.
  // Appending And(a, b) to [c] gives [c, a, b].
  if (auto *conjunction = dynamic_cast<NodeExprAnd *>(operand.get())) {
    for (auto &inner : conjunction->operands)
      operands.push_back(std::move(inner));
    // The emptied inner conjunction is destroyed when `operand` goes out of scope here. Its
    // operands now belong to this node.
    return;
  }
  operands.push_back(std::move(operand));
}

std::ostream &NodeExprAnd::dump(std::ostream &out, const std::string &indent) const {
  out << indent << "[and]\n";
  return dumpOperands(out, indent, operands);
}

std::ostream &NodeExprAnd::print(std::ostream &out) const { return printComposite(out); }

const char *NodeExprAnd::printText(size_t position) const {
  // Position 0 opens, position operands.size() closes, and every position between separates. Three
  // operands give "(", " & ", " & ", ")", so the output is "(a & b & c)".
  return position == 0 ? "(" : position == operands.size() ? ")" : " & ";
}

std::unique_ptr<NodeExpr> NodeExprAnd::clone() const {
  // The private constructor makes an empty node. Operands are pushed directly, not through
  // appendOperand, so the copy keeps the source's operand list exactly as it is.
  std::unique_ptr<NodeExprAnd> copy(new NodeExprAnd());
  for (const auto &operand : operands)
    copy->operands.push_back(operand->clone());
  return copy;
}

bool NodeExprAnd::equals(const NodeExpr *other) const {
  // A disjunction with the same operands is not equal, because the cast fails and the result is
  // false.
  auto *that = dynamic_cast<const NodeExprAnd *>(other);
  return that && equalLists(operands, that->operands);
}

void NodeExprAnd::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprAnd::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

NodeExprOr::NodeExprOr(std::unique_ptr<NodeExpr> first, std::unique_ptr<NodeExpr> second) {
  // Same flattening as the conjunction, applied to disjunctions.
  appendOperand(std::move(first));
  appendOperand(std::move(second));
}

NodeExprOr::~NodeExprOr() { dismantleOperands(*this); }

void NodeExprOr::releaseOperands(ExprList &into) {
  for (auto &operand : operands)
    into.push_back(std::move(operand));
  operands.clear();
}

void NodeExprOr::listOperands(std::vector<NodeExpr *> &into) const {
  for (const auto &operand : operands)
    into.push_back(operand.get());
}

void NodeExprOr::appendOperand(std::unique_ptr<NodeExpr> operand) {
  // Only a disjunction operand is merged. A conjunction inside a disjunction stays nested.
  if (auto *disjunction = dynamic_cast<NodeExprOr *>(operand.get())) {
    for (auto &inner : disjunction->operands)
      operands.push_back(std::move(inner));
    return;
  }
  operands.push_back(std::move(operand));
}

std::ostream &NodeExprOr::dump(std::ostream &out, const std::string &indent) const {
  out << indent << "[or]\n";
  return dumpOperands(out, indent, operands);
}

std::ostream &NodeExprOr::print(std::ostream &out) const { return printComposite(out); }

const char *NodeExprOr::printText(size_t position) const {
  // Same shape as the conjunction: two operands print as "(a | b)".
  return position == 0 ? "(" : position == operands.size() ? ")" : " | ";
}

std::unique_ptr<NodeExpr> NodeExprOr::clone() const {
  // Operands are copied in order without re-flattening.
  std::unique_ptr<NodeExprOr> copy(new NodeExprOr());
  for (const auto &operand : operands)
    copy->operands.push_back(operand->clone());
  return copy;
}

bool NodeExprOr::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprOr *>(other);
  return that && equalLists(operands, that->operands);
}

void NodeExprOr::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprOr::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

// Negation.

NodeExprNot::NodeExprNot(std::unique_ptr<NodeExpr> operand) : operand(std::move(operand)) {}
NodeExprNot::~NodeExprNot() { dismantleOperands(*this); }

// Leaves `operand` null, so the member destructor frees nothing.
void NodeExprNot::releaseOperands(ExprList &into) { into.push_back(std::move(operand)); }

void NodeExprNot::listOperands(std::vector<NodeExpr *> &into) const { into.push_back(operand.get()); }

std::ostream &NodeExprNot::dump(std::ostream &out, const std::string &indent) const {
  // The single operand is labelled "left=".
  out << indent << "[not]\n" << indent << "left=\n";
  return operand->dump(out, indent + dumpStep);
}

std::ostream &NodeExprNot::print(std::ostream &out) const { return printComposite(out); }

// Writes "!" before the operand and nothing after it. NodeExprNot(x) prints "!x", whichever
// negation sign was written in the source.
const char *NodeExprNot::printText(size_t position) const { return position == 0 ? "!" : ""; }

// Deep copy through the operand's own clone.
std::unique_ptr<NodeExpr> NodeExprNot::clone() const { return std::make_unique<NodeExprNot>(operand->clone()); }

bool NodeExprNot::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprNot *>(other);
  return that && operand->equals(that->operand.get());
}

void NodeExprNot::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprNot::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

// Two-operand kinds.

NodeExprEq::NodeExprEq(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right)
    : left(std::move(left)), right(std::move(right)) {}
NodeExprEq::~NodeExprEq() { dismantleOperands(*this); }

// Order left, right, the same order as listOperands.
void NodeExprEq::releaseOperands(ExprList &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void NodeExprEq::listOperands(std::vector<NodeExpr *> &into) const {
  into.push_back(left.get());
  into.push_back(right.get());
}

std::ostream &NodeExprEq::dump(std::ostream &out, const std::string &indent) const {
  return dumpBinary(out, indent, "[eq]", *left, *right);
}

std::ostream &NodeExprEq::print(std::ostream &out) const { return printComposite(out); }

// Only the text between the operands is non-empty, so no parentheses are added: Eq(a, b) prints "a
// = b". An enclosing conjunction or disjunction supplies parentheses.
const char *NodeExprEq::printText(size_t position) const { return position == 1 ? " = " : ""; }

std::unique_ptr<NodeExpr> NodeExprEq::clone() const {
  return std::make_unique<NodeExprEq>(left->clone(), right->clone());
}

bool NodeExprEq::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprEq *>(other);
  // Operand order matters: Eq(a, b) is not equal to Eq(b, a).
  return that && left->equals(that->left.get()) && right->equals(that->right.get());
}

void NodeExprEq::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprEq::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

NodeExprNe::NodeExprNe(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right)
    : left(std::move(left)), right(std::move(right)) {}
NodeExprNe::~NodeExprNe() { dismantleOperands(*this); }

void NodeExprNe::releaseOperands(ExprList &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void NodeExprNe::listOperands(std::vector<NodeExpr *> &into) const {
  into.push_back(left.get());
  into.push_back(right.get());
}

std::ostream &NodeExprNe::dump(std::ostream &out, const std::string &indent) const {
  // The dump head is "[neq]".
  return dumpBinary(out, indent, "[neq]", *left, *right);
}

std::ostream &NodeExprNe::print(std::ostream &out) const { return printComposite(out); }

// Always prints " != ", even when the node came from a ^ b.
const char *NodeExprNe::printText(size_t position) const { return position == 1 ? " != " : ""; }

std::unique_ptr<NodeExpr> NodeExprNe::clone() const {
  return std::make_unique<NodeExprNe>(left->clone(), right->clone());
}

bool NodeExprNe::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprNe *>(other);
  // As for equality, operand order matters.
  return that && left->equals(that->left.get()) && right->equals(that->right.get());
}

void NodeExprNe::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprNe::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

NodeExprImplies::NodeExprImplies(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right)
    : left(std::move(left)), right(std::move(right)) {}
NodeExprImplies::~NodeExprImplies() { dismantleOperands(*this); }

void NodeExprImplies::releaseOperands(ExprList &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void NodeExprImplies::listOperands(std::vector<NodeExpr *> &into) const {
  into.push_back(left.get());
  into.push_back(right.get());
}

std::ostream &NodeExprImplies::dump(std::ostream &out, const std::string &indent) const {
  return dumpBinary(out, indent, "[implies]", *left, *right);
}

std::ostream &NodeExprImplies::print(std::ostream &out) const { return printComposite(out); }

// Left is the antecedent: Implies(a, b) prints "a => b".
const char *NodeExprImplies::printText(size_t position) const { return position == 1 ? " => " : ""; }

std::unique_ptr<NodeExpr> NodeExprImplies::clone() const {
  return std::make_unique<NodeExprImplies>(left->clone(), right->clone());
}

bool NodeExprImplies::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprImplies *>(other);
  // Implies(a, b) and Implies(b, a) are not equal.
  return that && left->equals(that->left.get()) && right->equals(that->right.get());
}

void NodeExprImplies::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprImplies::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

NodeExprChoose::NodeExprChoose(std::unique_ptr<NodeExpr> left, std::unique_ptr<NodeExpr> right)
    : left(std::move(left)), right(std::move(right)) {}
NodeExprChoose::~NodeExprChoose() { dismantleOperands(*this); }

void NodeExprChoose::releaseOperands(ExprList &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void NodeExprChoose::listOperands(std::vector<NodeExpr *> &into) const {
  into.push_back(left.get());
  into.push_back(right.get());
}

std::ostream &NodeExprChoose::dump(std::ostream &out, const std::string &indent) const {
  // Left is dumped under "true=" and right under "false=".
  out << indent << "[choose]\n" << indent << "true=\n";
  left->dump(out, indent + dumpStep);
  out << indent << "false=\n";
  return right->dump(out, indent + dumpStep);
}

std::ostream &NodeExprChoose::print(std::ostream &out) const { return printComposite(out); }

const char *NodeExprChoose::printText(size_t position) const {
  // Positions 0, 1 and 2 give "schoose [a,b]", with no space after the comma.
  return position == 0 ? "schoose [" : position == 1 ? "," : "]";
}

std::unique_ptr<NodeExpr> NodeExprChoose::clone() const {
  return std::make_unique<NodeExprChoose>(left->clone(), right->clone());
}

bool NodeExprChoose::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprChoose *>(other);
  // Swapped parts make nodes unequal.
  return that && left->equals(that->left.get()) && right->equals(that->right.get());
}

void NodeExprChoose::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprChoose::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

// Conditional.

NodeExprTernary::NodeExprTernary(std::unique_ptr<NodeExpr> condition, std::unique_ptr<NodeExpr> left,
                                 std::unique_ptr<NodeExpr> right)
    : condition(std::move(condition)), left(std::move(left)), right(std::move(right)) {}
NodeExprTernary::~NodeExprTernary() { dismantleOperands(*this); }

// Order condition, left, right, matching listOperands. The post-order walk and printing use that
// order.
void NodeExprTernary::releaseOperands(ExprList &into) {
  into.push_back(std::move(condition));
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void NodeExprTernary::listOperands(std::vector<NodeExpr *> &into) const {
  into.push_back(condition.get());
  into.push_back(left.get());
  into.push_back(right.get());
}

std::ostream &NodeExprTernary::dump(std::ostream &out, const std::string &indent) const {
  // The dump head is "[iff]", with sections cond=, left= and right=.
  out << indent << "[iff]\n" << indent << "cond=\n";
  condition->dump(out, indent + dumpStep);
  out << indent << "left=\n";
  left->dump(out, indent + dumpStep);
  out << indent << "right=\n";
  return right->dump(out, indent + dumpStep);
}

std::ostream &NodeExprTernary::print(std::ostream &out) const { return printComposite(out); }

const char *NodeExprTernary::printText(size_t position) const {
  // Position 1 sits between condition and left, position 2 between left and right: "c ? a : b",
  // without parentheses.
  return position == 1 ? " ? " : position == 2 ? " : " : "";
}

std::unique_ptr<NodeExpr> NodeExprTernary::clone() const {
  return std::make_unique<NodeExprTernary>(condition->clone(), left->clone(), right->clone());
}

bool NodeExprTernary::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprTernary *>(other);
  // All three operands are compared, in order.
  return that && condition->equals(that->condition.get()) && left->equals(that->left.get()) &&
         right->equals(that->right.get());
}

void NodeExprTernary::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprTernary::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

// Leaves.

NodeExprConst::~NodeExprConst() = default;

std::ostream &NodeExprConst::dump(std::ostream &out, const std::string &indent) const {
  // Dumps as "[const] (true)" or "[const] (false)".
  return out << indent << "[const] (" << (value ? "true" : "false") << ")\n";
}

// Prints T or F, so a constant written as 1 or 0 comes back as T or F.
std::ostream &NodeExprConst::print(std::ostream &out) const { return out << (value ? "T" : "F"); }

std::unique_ptr<NodeExpr> NodeExprConst::clone() const { return std::make_unique<NodeExprConst>(value); }

bool NodeExprConst::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprConst *>(other);
  // Equal only to another constant with the same value.
  return that && that->value == value;
}

void NodeExprConst::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprConst::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

NodeExprNondet::~NodeExprNondet() = default;

std::ostream &NodeExprNondet::dump(std::ostream &out, const std::string &indent) const {
  return out << indent << "[nondet]\n";
}

std::ostream &NodeExprNondet::print(std::ostream &out) const { return out << "*"; }

std::unique_ptr<NodeExpr> NodeExprNondet::clone() const { return std::make_unique<NodeExprNondet>(); }

bool NodeExprNondet::equals(const NodeExpr *other) const {
  // Every nondeterministic node equals every other one. It carries no data.
  return dynamic_cast<const NodeExprNondet *>(other) != nullptr;
}

void NodeExprNondet::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprNondet::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }

NodeExprVar::~NodeExprVar() = default;

std::ostream &NodeExprVar::dump(std::ostream &out, const std::string &indent) const {
  out << indent << "[var] (";
  // The dump shows the variable's own print form, while print shows only its name.
  return variable->print(out) << ")\n";
}

std::ostream &NodeExprVar::print(std::ostream &out) const {
  // The prime goes before the name: "'x".
  if (primed)
    out << "'";
  return out << variable->name;
}

// The copy points at the same variable, as promised for clone.
std::unique_ptr<NodeExpr> NodeExprVar::clone() const { return std::make_unique<NodeExprVar>(variable, primed); }

bool NodeExprVar::equals(const NodeExpr *other) const {
  auto *that = dynamic_cast<const NodeExprVar *>(other);
  // Variables are compared by pointer identity. Two variables with the same name but different
  // registrations are not equal.
  return that && that->variable == variable && that->primed == primed;
}

void NodeExprVar::accept(ExpressionVisitor &visitor) { visitor.visit(*this); }
void NodeExprVar::accept(ExpressionConstVisitor &visitor) const { visitor.visit(*this); }
