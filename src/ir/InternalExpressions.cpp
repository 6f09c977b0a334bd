// Expression nodes and the folding factories. The factories fold constants
// one level deep and never search for an existing equal node, so equal
// expressions built twice are two trees.
#include "ir/InternalSymbolTable.h"

#include "ir/ExprResultWalk.h"
#include "ir/ExprText.h"
#include "ir/InternalExprVisitor.h"

#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace Internal {

typedef InternalSymbolTable IST;
typedef IST::ExprPtr ExprPtr;

std::ostream &operator<<(std::ostream &os, const IST::ExprBase &expr) { return expr.print(os); }

const ExprPtr &IST::constTrue() {
  static const ExprPtr node = std::make_shared<ExprConstTrue>();
  return node;
}

const ExprPtr &IST::constFalse() {
  static const ExprPtr node = std::make_shared<ExprConstFalse>();
  return node;
}

// ---------------------------------------------------------------------------
// Nodes

IST::ExprBase::~ExprBase() = default;

void IST::ExprBase::releaseOperands(std::vector<ExprPtr> &) {}

bool IST::ExprBase::anyHoldsChoice(const ExprList &operands) {
  for (const ExprPtr &operand : operands) {
    if (operand->holdsChoice())
      return true;
  }
  return false;
}

void IST::ExprBase::updateChoice() {
  if (kind == NONDET || kind == SCHOOSE)
    return;
  std::vector<const ExprPtr *> operands;
  operandsOf(*this, operands);
  choice = false;
  for (const ExprPtr *operand : operands)
    choice = choice || (*operand)->holdsChoice();
}

// Body of the destructors of nodes with operands: an operand that loses its
// last owner here is taken apart before it goes, so no destructor nests.
// (Called from a destructor, releaseOperands is the destroyed class's own.)
static void dismantleOperands(IST::ExprBase &node) {
  std::vector<ExprPtr> pending;
  node.releaseOperands(pending);
  while (!pending.empty()) {
    ExprPtr operand = std::move(pending.back());
    pending.pop_back();
    if (operand && operand.use_count() == 1)
      operand->releaseOperands(pending);
  }
}
IST::ExprNondet::~ExprNondet() = default;
IST::ExprConstTrue::~ExprConstTrue() = default;
IST::ExprConstFalse::~ExprConstFalse() = default;
IST::ExprAnd::~ExprAnd() { dismantleOperands(*this); }
IST::ExprOr::~ExprOr() { dismantleOperands(*this); }
IST::ExprNot::~ExprNot() { dismantleOperands(*this); }
IST::ExprEq::~ExprEq() { dismantleOperands(*this); }
IST::ExprNeq::~ExprNeq() { dismantleOperands(*this); }
IST::ExprVar::~ExprVar() = default;
IST::ExprSchoose::~ExprSchoose() { dismantleOperands(*this); }
IST::ExprImplies::~ExprImplies() { dismantleOperands(*this); }

void IST::ExprNondet::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprConstTrue::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprConstFalse::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprAnd::releaseOperands(std::vector<ExprPtr> &into) {
  for (ExprPtr &operand : operands)
    into.push_back(std::move(operand));
  operands.clear();
}

void IST::ExprAnd::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprOr::releaseOperands(std::vector<ExprPtr> &into) {
  for (ExprPtr &operand : operands)
    into.push_back(std::move(operand));
  operands.clear();
}

void IST::ExprOr::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprNot::releaseOperands(std::vector<ExprPtr> &into) { into.push_back(std::move(operand)); }

void IST::ExprNot::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprEq::releaseOperands(std::vector<ExprPtr> &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void IST::ExprEq::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprNeq::releaseOperands(std::vector<ExprPtr> &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void IST::ExprNeq::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprVar::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprSchoose::releaseOperands(std::vector<ExprPtr> &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void IST::ExprSchoose::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }
void IST::ExprImplies::releaseOperands(std::vector<ExprPtr> &into) {
  into.push_back(std::move(left));
  into.push_back(std::move(right));
}

void IST::ExprImplies::accept(InternalExprVisitor &visitor) { visitor.visit(*this); }

static bool equalLists(const IST::ExprList &a, const IST::ExprList &b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i]->equals(*b[i]))
      return false;
  return true;
}

bool IST::ExprNondet::equals(const ExprBase &other) const { return other.kind == NONDET; }
bool IST::ExprConstTrue::equals(const ExprBase &other) const { return other.kind == CONST_TRUE; }
bool IST::ExprConstFalse::equals(const ExprBase &other) const { return other.kind == CONST_FALSE; }

bool IST::ExprAnd::equals(const ExprBase &other) const {
  return other.kind == AND && equalLists(operands, static_cast<const ExprAnd &>(other).operands);
}

bool IST::ExprOr::equals(const ExprBase &other) const {
  return other.kind == OR && equalLists(operands, static_cast<const ExprOr &>(other).operands);
}

// Negations and binary nodes compare their operands by identity only.
bool IST::ExprNot::equals(const ExprBase &other) const {
  return other.kind == NOT && static_cast<const ExprNot &>(other).operand == operand;
}

template <class Binary> static bool sameOperands(const Binary &self, const IST::ExprBase &other) {
  const Binary &that = static_cast<const Binary &>(other);
  return that.left == self.left && that.right == self.right;
}

bool IST::ExprEq::equals(const ExprBase &other) const { return other.kind == EQ && sameOperands(*this, other); }
bool IST::ExprNeq::equals(const ExprBase &other) const { return other.kind == NEQ && sameOperands(*this, other); }
bool IST::ExprSchoose::equals(const ExprBase &other) const {
  return other.kind == SCHOOSE && sameOperands(*this, other);
}
bool IST::ExprImplies::equals(const ExprBase &other) const {
  return other.kind == IMPLIES && sameOperands(*this, other);
}

bool IST::ExprVar::equals(const ExprBase &other) const {
  if (other.kind != VAR)
    return false;
  const ExprVar &that = static_cast<const ExprVar &>(other);
  return that.symbol == symbol && that.primed == primed;
}

static const ExprSyntax &printSyntax() {
  static const ExprSyntax syntax{
      " | ", "", " == ", "", " != ", "", "->", "", /*tightEqualityOperands=*/false, [](IST::Symbol *symbol) {
        return symbol->getName();
      }};
  return syntax;
}

std::ostream &IST::ExprNondet::print(std::ostream &os) const { return os << "*"; }
std::ostream &IST::ExprConstTrue::print(std::ostream &os) const { return os << "T"; }
std::ostream &IST::ExprConstFalse::print(std::ostream &os) const { return os << "F"; }

std::ostream &IST::ExprAnd::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprOr::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprNot::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprEq::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprNeq::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprImplies::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprSchoose::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

std::ostream &IST::ExprVar::print(std::ostream &os) const {
  writeExpression(os, *this, printSyntax());
  return os;
}

// ---------------------------------------------------------------------------
// Factories

ExprPtr IST::negate(const ExprPtr &a) {
  switch (a->kind) {
  case CONST_TRUE:
    return constFalse();
  case CONST_FALSE:
    return constTrue();
  case NONDET:
    return a;
  case NOT:
    return static_cast<ExprNot &>(*a).operand;
  default:
    return std::make_shared<ExprNot>(a);
  }
}

// Shared walk of makeAnd and makeOr: `absorbing` ends the walk, `neutral` is
// dropped, only the first nondeterministic operand stays, nested nodes of
// the same kind are spliced in one level.
static ExprPtr makeJunction(const IST::ExprList &operands, int junctionKind, int absorbingKind, int neutralKind) {
  IST::ExprList result;
  bool haveNondet = false;
  for (const ExprPtr &operand : operands) {
    if (operand->kind == absorbingKind)
      return absorbingKind == IST::CONST_FALSE ? IST::constFalse() : IST::constTrue();
    if (operand->kind == neutralKind)
      continue;
    if (operand->kind == IST::NONDET) {
      if (haveNondet)
        continue;
      haveNondet = true;
      result.push_back(operand);
    } else if (operand->kind == junctionKind) {
      const IST::ExprList &inner = junctionKind == IST::AND ? static_cast<IST::ExprAnd &>(*operand).operands
                                                            : static_cast<IST::ExprOr &>(*operand).operands;
      result.insert(result.end(), inner.begin(), inner.end());
    } else {
      result.push_back(operand);
    }
  }
  if (result.empty())
    return neutralKind == IST::CONST_TRUE ? IST::constTrue() : IST::constFalse();
  if (result.size() == 1)
    return result.front();
  if (junctionKind == IST::AND)
    return std::make_shared<IST::ExprAnd>(std::move(result));
  return std::make_shared<IST::ExprOr>(std::move(result));
}

ExprPtr IST::makeAnd(const ExprList &operands) { return makeJunction(operands, AND, CONST_FALSE, CONST_TRUE); }

ExprPtr IST::makeAnd(const ExprPtr &a, const ExprPtr &b) { return makeAnd(ExprList{a, b}); }

ExprPtr IST::makeOr(const ExprList &operands) { return makeJunction(operands, OR, CONST_TRUE, CONST_FALSE); }

ExprPtr IST::makeOr(const ExprPtr &a, const ExprPtr &b) { return makeOr(ExprList{a, b}); }

ExprPtr IST::makeImplies(const ExprPtr &a, const ExprPtr &b) {
  if (a->kind == CONST_TRUE)
    return b;
  if (a->kind == CONST_FALSE)
    return constTrue();
  if (b->kind == CONST_FALSE)
    return negate(a);
  if (b->kind == CONST_TRUE)
    return constTrue();
  return std::make_shared<ExprImplies>(a, b);
}

ExprPtr IST::makeEq(const ExprPtr &a, const ExprPtr &b) {
  if (a->kind == CONST_TRUE)
    return b;
  if (b->kind == CONST_TRUE)
    return a;
  if (a->kind == CONST_FALSE)
    return negate(b);
  if (b->kind == CONST_FALSE)
    return negate(a);
  if (a->kind == NONDET && b->kind == NONDET)
    return a;
  return std::make_shared<ExprEq>(a, b);
}

ExprPtr IST::makeNeq(const ExprPtr &a, const ExprPtr &b) {
  if (a->kind == CONST_TRUE)
    return negate(b);
  if (b->kind == CONST_TRUE)
    return negate(a);
  if (a->kind == CONST_FALSE)
    return b;
  if (b->kind == CONST_FALSE)
    return a;
  if (a->kind == NONDET && b->kind == NONDET)
    return a;
  return std::make_shared<ExprNeq>(a, b);
}

ExprPtr IST::makeSchoose(const ExprPtr &a, const ExprPtr &b) {
  if (a->kind == CONST_TRUE)
    return constTrue();
  if (b->kind == CONST_TRUE)
    return a;
  if (a->kind == CONST_FALSE && b->kind == CONST_FALSE)
    return std::make_shared<ExprNondet>();
  if (a->equals(*negate(b)))
    return a;
  return std::make_shared<ExprSchoose>(a, b);
}

// The result of `root` from its operands' results, each node of the graph
// once, operands first, by an explicit stack: operator chains nest as deep as
// the input is long. A node that `descend` turns down gets `whole` (node),
// any other `make` (node, its operands' results in order).
template <class Result, class Descend, class Whole, class Make>
static Result bottomUp(const ExprPtr &root, Descend descend, Whole whole, Make make) {
  std::unordered_map<const IST::ExprBase *, Result> known;
  std::vector<const ExprPtr *> pending{&root};
  std::vector<const ExprPtr *> operands;
  std::vector<Result> operandResults;
  while (!pending.empty()) {
    const ExprPtr &node = *pending.back();
    if (known.count(node.get())) {
      pending.pop_back();
      continue;
    }
    if (!descend(*node)) {
      known.emplace(node.get(), whole(node));
      pending.pop_back();
      continue;
    }
    operandsOf(*node, operands);
    bool ready = true;
    for (auto operand = operands.rbegin(); operand != operands.rend(); ++operand) {
      if (!known.count((*operand)->get())) {
        pending.push_back(*operand);
        ready = false;
      }
    }
    if (!ready)
      continue;
    operandResults.clear();
    for (const ExprPtr *operand : operands)
      operandResults.push_back(known.at(operand->get()));
    known.emplace(node.get(), make(node, operandResults));
    pending.pop_back();
  }
  return known.at(root.get());
}

namespace {

// When an expression can be true and when it can be false, each as a
// condition on the state alone. Distinct choices are independent, so a
// node's outcomes follow from its operands' outcomes.
struct Outcomes {
  ExprPtr canBeTrue;
  ExprPtr canBeFalse;
};

Outcomes combineOutcomes(const ExprPtr &node, const std::vector<Outcomes> &of) {
  switch (node->kind) {
  case IST::NONDET:
    return {IST::constTrue(), IST::constTrue()};
  case IST::AND:
  case IST::OR: {
    IST::ExprList canBeTrue, canBeFalse;
    for (const Outcomes &operand : of) {
      canBeTrue.push_back(operand.canBeTrue);
      canBeFalse.push_back(operand.canBeFalse);
    }
    if (node->kind == IST::AND)
      return {IST::makeAnd(canBeTrue), IST::makeOr(canBeFalse)};
    return {IST::makeOr(canBeTrue), IST::makeAnd(canBeFalse)};
  }
  case IST::NOT:
    return {of[0].canBeFalse, of[0].canBeTrue};
  case IST::EQ:
  case IST::NEQ: {
    const Outcomes &a = of[0], &b = of[1];
    ExprPtr same = IST::makeOr(IST::makeAnd(a.canBeTrue, b.canBeTrue), IST::makeAnd(a.canBeFalse, b.canBeFalse));
    ExprPtr differ = IST::makeOr(IST::makeAnd(a.canBeTrue, b.canBeFalse), IST::makeAnd(a.canBeFalse, b.canBeTrue));
    if (node->kind == IST::EQ)
      return {same, differ};
    return {differ, same};
  }
  case IST::IMPLIES:
    return {IST::makeOr(of[0].canBeFalse, of[1].canBeTrue), IST::makeAnd(of[0].canBeTrue, of[1].canBeFalse)};
  case IST::SCHOOSE:
    // True when the left can be, or when neither side holds and the choice
    // says so; false whenever the left can be.
    return {IST::makeOr(of[0].canBeTrue, IST::makeAnd(of[0].canBeFalse, of[1].canBeFalse)), of[0].canBeFalse};
  case IST::CONST_TRUE:
  case IST::CONST_FALSE:
  case IST::VAR:
    break;
  }
  throw std::logic_error("outcomes of an expression without choices");
}

Outcomes outcomesOf(const ExprPtr &root) {
  // Only the nodes that hold a choice are looked into.
  return bottomUp<Outcomes>(
      root, [](const IST::ExprBase &node) { return node.holdsChoice(); },
      [](const ExprPtr &node) {
        return Outcomes{node, IST::negate(node)};
      },
      combineOutcomes);
}

} // namespace

ExprPtr IST::makeIte(const ExprPtr &c, const ExprPtr &t, const ExprPtr &e) {
  if (c->kind == CONST_TRUE)
    return t;
  if (c->kind == CONST_FALSE)
    return e;
  if (t->equals(*e))
    return t;
  if (c->holdsChoice()) {
    // (c & t) | (!c & e) would choose twice, once in c and once in !c, and
    // could be neither t nor e. The value is t where c can be true, e where
    // it can be false, and either of them where c can be both. Written so
    // that it means this whether or not the repeated t and e choose alike.
    const Outcomes outcomes = outcomesOf(c);
    ExprPtr either = makeOr(makeAnd(t, e), makeAnd(std::make_shared<ExprNondet>(), makeOr(t, e)));
    return makeIte(outcomes.canBeTrue, makeIte(outcomes.canBeFalse, either, t), e);
  }
  ExprPtr elsePart = makeAnd(negate(c), e);
  ExprPtr thenPart = makeAnd(c, t);
  return makeOr(thenPart, elsePart);
}

// Operands of a node in order; none for leaves.
void operandsOf(const IST::ExprBase &node, std::vector<const ExprPtr *> &operands) {
  operands.clear();
  switch (node.kind) {
  case IST::AND:
  case IST::OR: {
    const IST::ExprList &list = node.kind == IST::AND ? static_cast<const IST::ExprAnd &>(node).operands
                                                      : static_cast<const IST::ExprOr &>(node).operands;
    for (const ExprPtr &operand : list)
      operands.push_back(&operand);
    break;
  }
  case IST::NOT:
    operands.push_back(&static_cast<const IST::ExprNot &>(node).operand);
    break;
  case IST::EQ:
    operands.push_back(&static_cast<const IST::ExprEq &>(node).left);
    operands.push_back(&static_cast<const IST::ExprEq &>(node).right);
    break;
  case IST::NEQ:
    operands.push_back(&static_cast<const IST::ExprNeq &>(node).left);
    operands.push_back(&static_cast<const IST::ExprNeq &>(node).right);
    break;
  case IST::SCHOOSE:
    operands.push_back(&static_cast<const IST::ExprSchoose &>(node).left);
    operands.push_back(&static_cast<const IST::ExprSchoose &>(node).right);
    break;
  case IST::IMPLIES:
    operands.push_back(&static_cast<const IST::ExprImplies &>(node).left);
    operands.push_back(&static_cast<const IST::ExprImplies &>(node).right);
    break;
  default:
    break;
  }
}

// A copy of one node over the copies of its operands.
static ExprPtr copyNode(const ExprPtr &a, const std::vector<ExprPtr> &copies) {
  switch (a->kind) {
  case IST::AND:
    return std::make_shared<IST::ExprAnd>(copies);
  case IST::OR:
    return std::make_shared<IST::ExprOr>(copies);
  case IST::NOT:
    return std::make_shared<IST::ExprNot>(copies[0]);
  case IST::EQ:
    return std::make_shared<IST::ExprEq>(copies[0], copies[1]);
  case IST::NEQ:
    return std::make_shared<IST::ExprNeq>(copies[0], copies[1]);
  case IST::SCHOOSE:
    return std::make_shared<IST::ExprSchoose>(copies[0], copies[1]);
  case IST::IMPLIES:
    return std::make_shared<IST::ExprImplies>(copies[0], copies[1]);
  case IST::VAR: {
    auto &node = static_cast<IST::ExprVar &>(*a);
    return std::make_shared<IST::ExprVar>(node.symbol, node.primed);
  }
  default:
    return a;
  }
}

// The copy keeps the sharing of the original: an operand reached from
// several parents is copied once (a chain of conditional expressions repeats
// each condition, and copying per occurrence doubles with every link). The
// walk keeps its own stack, as chains of operators nest as deep as they are long.
ExprPtr IST::clone(const ExprPtr &a) {
  if (!a)
    return a;
  return bottomUp<ExprPtr>(
      a, [](const ExprBase &) { return true; }, [](const ExprPtr &node) { return node; }, copyNode);
}

// Rewrites one binary node in place and folds it; null when nothing changed.
template <class Binary>
static ExprPtr substituteBinary(const ExprPtr &a, IST::Symbol *symbol, const ExprPtr &replacement,
                                ExprPtr (*fold)(const ExprPtr &, const ExprPtr &)) {
  Binary &node = static_cast<Binary &>(*a);
  ExprPtr left = IST::substitute(node.left, symbol, replacement);
  ExprPtr right = IST::substitute(node.right, symbol, replacement);
  if (!left && !right)
    return nullptr;
  if (left)
    node.left = left;
  if (right)
    node.right = right;
  node.updateChoice();
  // Keep the rewritten node itself unless a constant rule folds it away.
  ExprPtr folded = fold(node.left, node.right);
  if (folded->kind == a->kind && folded != node.left && folded != node.right)
    return a;
  return folded;
}

ExprPtr IST::substitute(const ExprPtr &a, Symbol *symbol, const ExprPtr &replacement) {
  switch (a->kind) {
  case NONDET:
  case CONST_TRUE:
  case CONST_FALSE:
    return nullptr;
  case VAR:
    return static_cast<ExprVar &>(*a).symbol == symbol ? replacement : nullptr;
  case NOT: {
    ExprNot &node = static_cast<ExprNot &>(*a);
    ExprPtr operand = substitute(node.operand, symbol, replacement);
    if (!operand)
      return nullptr;
    node.operand = operand;
    node.updateChoice();
    if (operand->kind == CONST_TRUE || operand->kind == CONST_FALSE)
      return negate(operand);
    return a;
  }
  case AND:
  case OR: {
    ExprList &operands = a->kind == AND ? static_cast<ExprAnd &>(*a).operands : static_cast<ExprOr &>(*a).operands;
    bool changed = false;
    for (ExprPtr &operand : operands) {
      if (ExprPtr rewritten = substitute(operand, symbol, replacement)) {
        operand = rewritten;
        changed = true;
      }
    }
    if (!changed)
      return nullptr;
    // The factories drop neutral operands and fold absorbing ones; the
    // node keeps the folded operand list when it stays a junction.
    ExprPtr folded = a->kind == AND ? makeAnd(operands) : makeOr(operands);
    const bool kept = folded->kind == a->kind;
    if (kept)
      operands =
          folded->kind == AND ? static_cast<ExprAnd &>(*folded).operands : static_cast<ExprOr &>(*folded).operands;
    a->updateChoice();
    return kept ? a : folded;
  }
  case EQ:
    return substituteBinary<ExprEq>(a, symbol, replacement, &makeEq);
  case NEQ:
    return substituteBinary<ExprNeq>(a, symbol, replacement, &makeNeq);
  case SCHOOSE:
    return substituteBinary<ExprSchoose>(a, symbol, replacement, &makeSchoose);
  case IMPLIES:
    return substituteBinary<ExprImplies>(a, symbol, replacement, &makeImplies);
  }
  return nullptr;
}

} // namespace Internal
