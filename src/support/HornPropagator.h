#ifndef VORN_SUPPORT_HORNPROPAGATOR_H
#define VORN_SUPPORT_HORNPROPAGATOR_H

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

// Satisfiability of clauses read as Horn clauses, by forward chaining with
// counters; also lists the variables forced true (the least model) in the
// order they are derived. Literals are DIMACS-like: l >= 1 is variable l - 1
// true, l < 1 is variable ~l false. The smallest positive variable of a
// clause is its head; further positive variables are ignored.
//
// reset() must come first. Clauses and facts may be added and removed between
// propagations; propagate() recomputes all counters each time.
class HornPropagator {
public:
  using Clause = std::set<int>;

  HornPropagator();
  HornPropagator(const HornPropagator &) = delete;
  HornPropagator &operator=(const HornPropagator &) = delete;

  void reset();
  // Drops all variables and clauses, and the facts that referred to them.
  void clearClauses();
  // Creates nodes for the variable numbers from the current node count up to
  // count - 1 (an existing node there gets its lists emptied).
  void addVariables(int count);
  void addClause(const Clause &clause);
  // Undoes one registration of clause; nothing happens when none matches.
  void removeClause(const Clause &clause);
  void addFact(int variable);
  void removeFact(int variable);
  // Appends each derived variable to derived (never cleared); answers false
  // when the clauses imply false.
  bool propagate(std::vector<int> &derived);

private:
  struct ClauseEntry;
  struct Node {
    int key = 0; // variable number (unused for the constants)
    bool isConstant = false;
    uint8_t pending = 1;                // 1 while not derived during propagation
    std::vector<Node *> successors;     // rules with a one-variable body
    std::vector<ClauseEntry *> clauses; // entries with this variable in the body
  };
  struct ClauseEntry {
    uint32_t missing = 0; // body variables not yet derived
    std::vector<Node *> heads;
  };
  enum { TRUE_KEY = 0, FALSE_KEY = 1 };

  Node &variableNode(int variable);
  Node *findVariableNode(int variable);
  Node &constantNode(int key);
  void visit(Node *start, std::vector<int> &derived);

  std::map<int, Node> constants;
  std::map<int, Node> variables;
  // Entries keyed by body; list elements keep their addresses.
  std::map<std::set<int>, std::list<ClauseEntry>> clauseGroups;
};

#endif
