// Forward chaining for Horn clauses. Rules with a single body variable become
// direct edges between nodes; goals and rules with larger bodies become
// counted entries that fire once every body variable is derived. Each node is
// derived and each entry fires at most once per propagation, so one run is
// linear in the size of the clauses. The walk is depth-first, kept on an
// explicit stack so that long implication chains cannot exhaust the call stack.
#include "support/HornPropagator.h"

#include <algorithm>

namespace {

// Only the first matching pointer goes, so something added twice needs two removals; an item not
// in the list is ignored.
template <typename T> void removeFirst(std::vector<T *> &list, const T *item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end())
    list.erase(found);
}

// Sets drop duplicate literals, and begin() yields the smallest positive variable, which becomes
// the head.
struct SplitClause {
  std::set<int> body;
  std::set<int> positives;
};

// Example: the clause {-1, 2} gives body {0} (~(-1) is 0) and positives {1}, the rule "variable 0
// implies variable 1".
SplitClause splitClause(const HornPropagator::Clause &clause) {
  SplitClause split;
  for (int literal : clause) {
    if (literal >= 1)
      split.positives.insert(literal - 1);
    else
      split.body.insert(~literal);
  }
  return split;
}

} // namespace

HornPropagator::HornPropagator() { reset(); }

void HornPropagator::reset() {
  constants.clear();
  variables.clear();
  clauseGroups.clear();
  // TRUE starts with pending 0 and FALSE with 1: enter() never counts TRUE as derived, and only
  // FALSE can be reached by propagation.
  constantNode(TRUE_KEY);
  constantNode(FALSE_KEY);
}

void HornPropagator::clearClauses() {
  variables.clear();
  clauseGroups.clear();
  // Only variable nodes are ever referenced from the constants' lists.
  for (auto &entry : constants) {
    entry.second.successors.clear();
    entry.second.clauses.clear();
  }
}

HornPropagator::Node &HornPropagator::variableNode(int variable) {
  // operator[] creates the node on first use, so adding a clause over an unseen variable makes its
  // node.
  Node &node = variables[variable];
  node.key = variable;
  return node;
}

// Unlike variableNode this never creates a node, so removing a clause or fact over unknown
// variables changes nothing.
HornPropagator::Node *HornPropagator::findVariableNode(int variable) {
  const auto found = variables.find(variable);
  return found == variables.end() ? nullptr : &found->second;
}

HornPropagator::Node &HornPropagator::constantNode(int key) {
  const auto found = constants.find(key);
  if (found != constants.end())
    return found->second;
  Node &node = constants[key];
  node.isConstant = true;
  node.pending = key == TRUE_KEY ? 0 : 1;
  return node;
}

void HornPropagator::addVariables(int count) {
  // The loop starts at the number of existing nodes, not past the highest number: with nodes 0 and
  // 5 only, addVariables(4) touches 2 and 3.
  for (int variable = static_cast<int>(variables.size()); variable < count; ++variable) {
    Node &node = variableNode(variable);
    node.successors.clear();
    node.clauses.clear();
  }
}

void HornPropagator::addClause(const Clause &clause) {
  const SplitClause split = splitClause(clause);
  // A fact becomes an edge from TRUE, so every propagation starts a walk at its head.
  if (split.body.empty() && !split.positives.empty()) {
    constantNode(TRUE_KEY).successors.push_back(&variableNode(*split.positives.begin()));
    return;
  }
  // A rule with a one-variable body becomes a direct edge; a goal such as {-1} instead goes on to
  // a counted entry whose head is FALSE.
  if (split.body.size() == 1 && !split.positives.empty()) {
    Node *head = &variableNode(*split.positives.begin());
    variableNode(*split.body.begin()).successors.push_back(head);
    return;
  }
  Node *head = split.positives.empty() ? &constantNode(FALSE_KEY) : &variableNode(*split.positives.begin());
  // std::list keeps an entry's address when more entries join the group, so the pointers stored in
  // the body nodes stay valid.
  std::list<ClauseEntry> &group = clauseGroups[split.body];
  group.emplace_back();
  ClauseEntry *entry = &group.back();
  entry->heads.push_back(head);
  // Each body variable links to the entry, and propagate counts these links, so missing starts at
  // the body size.
  for (int variable : split.body)
    variableNode(variable).clauses.push_back(entry);
}

void HornPropagator::removeClause(const Clause &clause) {
  const SplitClause split = splitClause(clause);
  if (split.body.empty() && !split.positives.empty()) {
    if (Node *head = findVariableNode(*split.positives.begin()))
      removeFirst(constantNode(TRUE_KEY).successors, head);
    return;
  }
  if (split.body.size() == 1 && !split.positives.empty()) {
    Node *head = findVariableNode(*split.positives.begin());
    Node *body = findVariableNode(*split.body.begin());
    if (head && body)
      removeFirst(body->successors, head);
    return;
  }
  const auto group = clauseGroups.find(split.body);
  if (group == clauseGroups.end())
    return;
  Node *head = split.positives.empty() ? &constantNode(FALSE_KEY) : findVariableNode(*split.positives.begin());
  if (!head)
    return;
  std::list<ClauseEntry> &entries = group->second;
  // Entries are told apart only by their first head, so one of several identical registrations is
  // removed.
  const auto match = std::find_if(entries.begin(), entries.end(), [head](const ClauseEntry &entry) {
    return !entry.heads.empty() && entry.heads.front() == head;
  });
  if (match == entries.end())
    return;
  for (int variable : split.body)
    removeFirst(variableNode(variable).clauses, &*match);
  entries.erase(match);
}

void HornPropagator::addFact(int variable) { constantNode(TRUE_KEY).successors.push_back(&variableNode(variable)); }

void HornPropagator::removeFact(int variable) {
  if (Node *node = findVariableNode(variable))
    removeFirst(constantNode(TRUE_KEY).successors, node);
}

bool HornPropagator::propagate(std::vector<int> &derived) {
  // Counters are rebuilt each time, so clauses and facts changed since the last run need no
  // incremental bookkeeping.
  for (auto &group : clauseGroups) {
    for (ClauseEntry &entry : group.second)
      entry.missing = 0;
  }
  for (auto &variable : variables) {
    variable.second.pending = 1;
    for (ClauseEntry *entry : variable.second.clauses)
      ++entry->missing;
  }
  Node &falseNode = constantNode(FALSE_KEY);
  falseNode.pending = 1;
  Node &trueNode = constantNode(TRUE_KEY);
  // Each TRUE successor starts a walk; a head already derived by an earlier walk returns at once
  // in enter().
  for (size_t i = 0; i < trueNode.successors.size(); ++i)
    visit(trueNode.successors[i], derived);
  // True exactly when no clause with a FALSE head fired.
  return falseNode.pending != 0;
}

void HornPropagator::visit(Node *start, std::vector<int> &derived) {
  // One frame per node being expanded: its successors first, then its
  // clause entries; a fired entry's heads are visited before the next entry.
  struct Frame {
    Node *node;
    size_t next;
    ClauseEntry *firing;
    size_t headIndex;
  };
  std::vector<Frame> stack;
  // pending 0 marks a derived node, which is skipped; the decrement from 1 to 0 derives it,
  // records a variable and pushes its frame.
  const auto enter = [&](Node *node) {
    if (node->pending == 0)
      return;
    if (--node->pending != 0)
      return;
    if (!node->isConstant)
      derived.push_back(node->key);
    stack.push_back(Frame{node, 0, nullptr, 0});
  };
  enter(start);
  while (!stack.empty()) {
    // enter() may grow the stack and move its frames, so each branch advances this frame's
    // counters before calling enter() and continues without touching the frame again.
    Frame &frame = stack.back();
    if (frame.firing) {
      if (frame.headIndex < frame.firing->heads.size()) {
        Node *head = frame.firing->heads[frame.headIndex++];
        enter(head);
        continue;
      }
      frame.firing = nullptr;
    }
    Node *node = frame.node;
    if (frame.next < node->successors.size()) {
      Node *successor = node->successors[frame.next++];
      enter(successor);
      continue;
    }
    // next indexes successors first and clause entries after them: with 2 successors and 3
    // entries, 0 and 1 are successors, 2 to 4 are entries 0 to 2, and 5 pops the frame.
    const size_t clauseIndex = frame.next - node->successors.size();
    if (clauseIndex < node->clauses.size()) {
      ++frame.next;
      ClauseEntry *entry = node->clauses[clauseIndex];
      // Example: body {0, 1} starts at missing 2; deriving 0 leaves 1, deriving 1 reaches 0 and
      // its heads are visited next; an entry at 0 is never decremented again.
      if (entry->missing != 0 && --entry->missing == 0) {
        frame.firing = entry;
        frame.headIndex = 0;
      }
      continue;
    }
    stack.pop_back();
  }
}
