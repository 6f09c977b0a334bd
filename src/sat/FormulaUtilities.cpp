// Traversals of formula graphs that the engines do not need on their hot
// paths. Every walk is iterative and visits a shared node once, so deep or
// heavily shared formulas cost neither stack nor repeated work.
#include "sat/FormulaUtilities.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "sat/FormulaFactory.h"

#include <boost/container/small_vector.hpp>

namespace Sat {

// Calls visit on every node reachable from root once, operands before
// operators (left to right).
template <typename Visit> static void forEachNode(const Formula_nodet *root, Visit visit) {
  std::unordered_set<const Formula_nodet *> seen;
  std::vector<std::pair<const Formula_nodet *, size_t>> stack;
  if (root == nullptr)
    return;
  stack.emplace_back(root, 0);
  seen.insert(root);
  while (!stack.empty()) {
    auto &frame = stack.back();
    const Formula_nodet *node = frame.first;
    const Formula_nodet *next = nullptr;
    switch (node->kind) {
    case Formula_nodet::AND:
    case Formula_nodet::OR:
      // frame.second counts operands already tried; the node is visited only when this yields
      // null, after everything below it.
      next = frame.second < node->children.size() ? node->children[frame.second] : nullptr;
      break;
    case Formula_nodet::NOT:
      next = frame.second == 0 ? node->left : nullptr;
      break;
    case Formula_nodet::EQ:
    case Formula_nodet::NEQ:
      // Left before right here, unlike Formula_nodet::operand, which gives right first.
      next = frame.second == 0 ? node->left : frame.second == 1 ? node->right : nullptr;
      break;
    default:
      break;
    }
    if (next != nullptr) {
      ++frame.second;
      // An operand already seen is skipped but still counted, so the frame moves on to its next
      // operand.
      if (seen.insert(next).second)
        stack.emplace_back(next, 0);
      continue;
    }
    stack.pop_back();
    visit(node);
  }
}

std::ostream &printFactory(std::ostream &os, FormulaFactory &factory) {
  os << "[FormulaFactory]\n";
  os << "false: " << *factory.getFalse() << "\n";
  os << "true: " << *factory.getTrue() << "\n";
  return os << "# formulas: " << factory.nodeCount() << "\n";
}

std::ostream &printNumbered(std::ostream &os, const FormulaFactory &factory, const Formula_nodet &formula) {
  std::unordered_map<const Formula_nodet *, size_t> position;
  size_t next = 0;
  // Numbers follow nodes(), newest first: in a factory of three nodes the last made is 0 and the
  // first is 2.
  for (const Formula_nodet &node : factory.nodes())
    position.emplace(&node, next++);
  // Explicit stack of (node, next operand) with pending separators.
  std::vector<std::pair<const Formula_nodet *, size_t>> stack{{&formula, 0}};
  while (!stack.empty()) {
    auto &frame = stack.back();
    const Formula_nodet *node = frame.first;
    // step counts how often this frame has been on top; after each pushed operand is printed and
    // popped, control returns here with the next step.
    const size_t step = frame.second++;
    switch (node->kind) {
    case Formula_nodet::VAR:
    case Formula_nodet::PRIMED_VAR:
      stack.pop_back();
      break;
    case Formula_nodet::FRESH: {
      auto found = position.find(node);
      // A fresh node of this factory prints its position; one from elsewhere prints * and its
      // index. Program variables print nothing.
      if (found != position.end())
        os << found->second;
      else
        os << "*" << node->index;
      stack.pop_back();
      break;
    }
    case Formula_nodet::CONST_TRUE:
      os << "T";
      stack.pop_back();
      break;
    case Formula_nodet::CONST_FALSE:
      os << "F";
      stack.pop_back();
      break;
    case Formula_nodet::NOT:
      if (step == 0) {
        os << "!";
        stack.emplace_back(node->left, 0);
      } else {
        stack.pop_back();
      }
      break;
    case Formula_nodet::EQ:
    case Formula_nodet::NEQ:
      if (step == 0) {
        os << "(";
        stack.emplace_back(node->left, 0);
      } else if (step == 1) {
        os << (node->kind == Formula_nodet::EQ ? " == " : " != ");
        stack.emplace_back(node->right, 0);
      } else {
        os << ")";
        stack.pop_back();
      }
      break;
    case Formula_nodet::AND:
    case Formula_nodet::OR:
      // AND(a, b, c) runs steps 0 to 3: steps 0 to 2 push a, b and c, with " & " before b and c,
      // and step 3 closes, giving (a & b & c); shared operands are printed again at each use.
      if (step == 0)
        os << "(";
      if (step < node->children.size()) {
        if (step > 0)
          os << (node->kind == Formula_nodet::AND ? " & " : " | ");
        stack.emplace_back(node->children[step], 0);
      } else {
        os << ")";
        stack.pop_back();
      }
      break;
    default:
      stack.pop_back();
      break;
    }
  }
  return os;
}

// Shannon expansion per variable: formula becomes formula[v:=false] | formula[v:=true], so it can
// double in size with each variable. New maps per substitution keep one expansion's memo out of
// the next.
Formula_nodet *existsQuantify(FormulaFactory &factory, Formula_nodet *formula, const FormulaSet &variables) {
  for (Formula_nodet *variable : variables) {
    FormulaMap toFalse{{variable, factory.getFalse()}};
    Formula_nodet *low = factory.substitute(formula, toFalse);
    FormulaMap toTrue{{variable, factory.getTrue()}};
    Formula_nodet *high = factory.substitute(formula, toTrue);
    formula = factory.mkOr(low, high);
  }
  return formula;
}

void collectFreshVariables(const Formula_nodet *formula, FormulaSet &variables) {
  forEachNode(formula, [&variables](const Formula_nodet *node) {
    if (node->kind == Formula_nodet::FRESH)
      variables.insert(const_cast<Formula_nodet *>(node));
  });
}

// Depth-first, left to right, each variable at its first occurrence.
void collectFreshVariables(const Formula_nodet *formula, std::vector<Formula_nodet *> &variables) {
  // Variables already listed are neither repeated nor moved; new ones are appended in depth-first,
  // left-to-right order of first occurrence, so (z | (x & z)) with the list {x} appends only z.
  std::unordered_set<const Formula_nodet *> listed(variables.begin(), variables.end());
  std::unordered_set<const Formula_nodet *> seen;
  std::vector<const Formula_nodet *> stack;
  if (formula != nullptr)
    stack.push_back(formula);
  while (!stack.empty()) {
    const Formula_nodet *node = stack.back();
    stack.pop_back();
    // The seen check is at pop time: a node may be pushed more than once but is expanded once.
    if (!seen.insert(node).second)
      continue;
    if (node->kind == Formula_nodet::FRESH) {
      if (listed.insert(node).second)
        variables.push_back(const_cast<Formula_nodet *>(node));
      continue;
    }
    std::vector<const Formula_nodet *> operands;
    if (node->kind == Formula_nodet::AND || node->kind == Formula_nodet::OR)
      operands.assign(node->children.begin(), node->children.end());
    else if (node->kind == Formula_nodet::NOT)
      operands.push_back(node->left);
    else if (node->kind == Formula_nodet::EQ || node->kind == Formula_nodet::NEQ)
      operands = {node->left, node->right};
    for (auto operand = operands.rbegin(); operand != operands.rend(); ++operand)
      stack.push_back(*operand);
  }
}

// Current and next-state leaves go into one set, so a variable and its primed form add only their
// shared number.
void collectVariableIndices(const Formula_nodet *formula, std::set<uint32_t> &indices) {
  forEachNode(formula, [&indices](const Formula_nodet *node) {
    if (node->kind == Formula_nodet::VAR || node->kind == Formula_nodet::PRIMED_VAR)
      indices.insert(node->index);
  });
}

// A fresh node counts only when visited is set, and gives the literal cached by the encoding that
// set it.
void collectEncodedFreshLiterals(const Formula_nodet *formula, std::set<uint32_t> &literals) {
  forEachNode(formula, [&literals](const Formula_nodet *node) {
    if (node->kind == Formula_nodet::FRESH && node->visited)
      literals.insert(node->literal);
  });
}

// Fresh variables must match one-to-one, program variables by kind and number, and AND and OR
// operands position by position.
bool equalUpToRenaming(const Formula_nodet *a, const Formula_nodet *b) {
  std::unordered_map<const Formula_nodet *, const Formula_nodet *> forward;
  std::unordered_map<const Formula_nodet *, const Formula_nodet *> backward;
  // Keyed by serials, unique in the process, so a pair reached twice through sharing is compared
  // once.
  std::map<std::pair<uint64_t, uint64_t>, bool> compared;
  std::vector<std::pair<const Formula_nodet *, const Formula_nodet *>> work{{a, b}};
  while (!work.empty()) {
    const Formula_nodet *x = work.back().first;
    const Formula_nodet *y = work.back().second;
    work.pop_back();
    if (x == nullptr || y == nullptr) {
      if (x != y)
        return false;
      continue;
    }
    if (x->kind != y->kind)
      return false;
    if (!compared.emplace(std::make_pair(x->serial, y->serial), true).second)
      continue;
    switch (x->kind) {
    case Formula_nodet::VAR:
    case Formula_nodet::PRIMED_VAR:
      if (x->index != y->index)
        return false;
      break;
    case Formula_nodet::FRESH: {
      // emplace keeps an existing entry, so the check fails when x is already matched to another
      // node or y is: after x1 with y1, the pair (x1, y2) finds y1 and returns false.
      auto there = forward.emplace(x, y).first;
      auto back = backward.emplace(y, x).first;
      if (there->second != y || back->second != x)
        return false;
      break;
    }
    case Formula_nodet::CONST_TRUE:
    case Formula_nodet::CONST_FALSE:
      break;
    case Formula_nodet::NOT:
      work.emplace_back(x->left, y->left);
      break;
    case Formula_nodet::EQ:
    case Formula_nodet::NEQ:
      work.emplace_back(x->right, y->right);
      work.emplace_back(x->left, y->left);
      break;
    case Formula_nodet::AND:
    case Formula_nodet::OR:
      if (x->children.size() != y->children.size())
        return false;
      // Pushed last to first so child 0 is compared first.
      for (size_t i = x->children.size(); i-- > 0;)
        work.emplace_back(x->children[i], y->children[i]);
      break;
    default:
      return false;
    }
  }
  return true;
}

// Constants and fresh variables outside excluded are allowed; a null formula gives true.
bool isFreshOnly(const Formula_nodet *formula, const FormulaSet &excluded) {
  bool freshOnly = true;
  forEachNode(formula, [&](const Formula_nodet *node) {
    if (node->kind == Formula_nodet::VAR || node->kind == Formula_nodet::PRIMED_VAR)
      freshOnly = false;
    else if (node->kind == Formula_nodet::FRESH && excluded.count(const_cast<Formula_nodet *>(node)))
      freshOnly = false;
  });
  return freshOnly;
}

// Tarjan's algorithm with an explicit call stack, over operator nodes only; components come out in
// completion order, so operands' components precede their operators'. Where the graph has no
// cycle, every component is one node.
std::vector<FormulaSet> stronglyConnectedComponents(Formula_nodet *formula) {
  std::vector<FormulaSet> components;
  if (formula == nullptr || formula->isLeaf())
    return components;
  struct NodeInfo {
    uint32_t number = 0;
    uint32_t lowLink = 0;
    bool onStack = false;
  };
  std::unordered_map<Formula_nodet *, NodeInfo> info;
  std::vector<Formula_nodet *> tarjanStack;
  std::vector<std::pair<Formula_nodet *, size_t>> callStack;
  uint32_t counter = 0;
  // Gives the node the next preorder number, with lowLink equal to it, and puts it on both stacks
  // with its operand cursor at 0.
  auto enter = [&](Formula_nodet *node) {
    NodeInfo &entry = info[node];
    entry.number = entry.lowLink = ++counter;
    entry.onStack = true;
    tarjanStack.push_back(node);
    callStack.emplace_back(node, 0);
  };
  enter(formula);
  while (!callStack.empty()) {
    Formula_nodet *node = callStack.back().first;
    Formula_nodet *operand = nullptr;
    // Operator operands only: leaves are not nodes of the graph.
    while ((operand = node->operand(callStack.back().second)) != nullptr) {
      ++callStack.back().second;
      if (!operand->isLeaf())
        break;
    }
    if (operand != nullptr) {
      auto found = info.find(operand);
      // An unnumbered operand is descended into; one still on the Tarjan stack lowers this node's
      // lowLink to its number; one in a finished component is ignored.
      if (found == info.end()) {
        enter(operand);
      } else if (found->second.onStack) {
        NodeInfo &entry = info[node];
        entry.lowLink = std::min(entry.lowLink, found->second.number);
      }
      continue;
    }
    callStack.pop_back();
    NodeInfo &entry = info[node];
    // The finished node's lowLink passes to its parent, as a recursive call would on return.
    if (!callStack.empty()) {
      NodeInfo &parent = info[callStack.back().first];
      parent.lowLink = std::min(parent.lowLink, entry.lowLink);
    }
    // A node whose lowLink still equals its number roots a component: it and every node pushed
    // onto the Tarjan stack after it are popped as one set.
    if (entry.lowLink == entry.number) {
      FormulaSet component;
      Formula_nodet *member = nullptr;
      do {
        member = tarjanStack.back();
        tarjanStack.pop_back();
        info[member].onStack = false;
        component.insert(member);
      } while (member != node);
      components.push_back(std::move(component));
    }
  }
  return components;
}

// Like FormulaFactory::substitute, but leaves are mapped by leafImage and memoised too. When
// memoisePrimed is false, PRIMED_VAR leaves skip memo and leafImage runs at each occurrence; VAR
// leaves are keyed by number, so leafImage runs for at most one VAR leaf per number.
Formula_nodet *rebuildFormula(FormulaFactory &factory, Formula_nodet *formula, FormulaMap &memo,
                              const LeafImage &leafImage, bool memoisePrimed, bool equivalenceLeftFirst) {
  // equivalenceLeftFirst changes only the walk order of EQ and NEQ operands, left then right
  // instead of right then left, and so the order of leafImage calls.
  auto operandAt = [equivalenceLeftFirst](const Formula_nodet *node, size_t i) -> Formula_nodet * {
    const bool equivalence = node->kind == Formula_nodet::EQ || node->kind == Formula_nodet::NEQ;
    if (equivalence && equivalenceLeftFirst)
      return i == 0 ? node->left : i == 1 ? node->right : nullptr;
    return node->operand(i);
  };
  auto isUnmemoised = [&](const Formula_nodet *node) {
    return !memoisePrimed && node->kind == Formula_nodet::PRIMED_VAR;
  };
  auto imageOf = [&](Formula_nodet *node) -> Formula_nodet * {
    if (node->isConstant())
      return node;
    if (isUnmemoised(node))
      return leafImage(node);
    // No check for a missing entry: each operand that isDone rejects is walked and entered before
    // its operator is rebuilt, so the lookup finds one.
    return memo.find(node)->second;
  };
  auto isDone = [&](Formula_nodet *node) { return node->isConstant() || isUnmemoised(node) || memo.count(node) != 0; };
  if (isDone(formula))
    return imageOf(formula);
  struct Frame {
    Formula_nodet *node;
    size_t next;
  };
  // Statement formulas are shallow: their walk needs no heap.
  boost::container::small_vector<Frame, 16> stack{{formula, 0}};
  std::vector<Formula_nodet *> operands;
  Formula_nodet *rootImage = nullptr;
  while (!stack.empty()) {
    Frame &frame = stack.back();
    // Unlike substitute, leaves are pushed too, so they get their images in the default case.
    if (Formula_nodet *operand = operandAt(frame.node, frame.next)) {
      ++frame.next;
      if (!isDone(operand))
        stack.push_back({operand, 0});
      continue;
    }
    Formula_nodet *node = frame.node;
    stack.pop_back();
    Formula_nodet *image = nullptr;
    switch (node->kind) {
    case Formula_nodet::AND:
    case Formula_nodet::OR:
      operands.clear();
      for (Formula_nodet *child : node->children)
        operands.push_back(imageOf(child));
      image = node->kind == Formula_nodet::AND ? factory.mkAndList(operands) : factory.mkOrList(operands);
      break;
    case Formula_nodet::NOT:
      image = factory.mkNot(imageOf(node->left));
      break;
    case Formula_nodet::EQ:
      image = factory.mkEq(imageOf(node->left), imageOf(node->right));
      break;
    case Formula_nodet::NEQ:
      image = factory.mkNeq(imageOf(node->left), imageOf(node->right));
      break;
    default:
      // Constants and unmemoised primed leaves never reach this case, as isDone stops them.
      image = leafImage(node);
      break;
    }
    // The first image entered stays (a leaf's own walk may have entered one).
    rootImage = memo.emplace(node, image).first->second;
  }
  // The root is popped last, so this holds its image.
  return rootImage;
}

} // namespace Sat
