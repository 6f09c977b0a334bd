// Static reachability of assertions. Each phase sweeps the functions and their
// statements in list order, with updates visible at once, until a sweep
// changes no flag. A call flows through the callee: from the callee's first
// statement and from the statement before its exit block; a return flows to
// the statements after the calls of its function.
#include "analysis/AssertionReachableVisitor.h"

#include <iostream>

#include "ir/Block.h"
#include "analysis/ControlFlowGraph.h"
#include "support/Messenger.h"

namespace Internal {

// Registered under the component's name; nothing in this file logs through it.
[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("AssertionReachableVisitor");

typedef InternalSymbolTable IST;

AssertionReachableVisitor::AssertionReachableVisitor(IST &program) : program(program) {}

AssertionReachableVisitor::~AssertionReachableVisitor() = default;

// Every flag starts from false because the sweeps only recompute a flag from its neighbours, so a
// live flag left true by an earlier run could keep itself true around a loop.
void AssertionReachableVisitor::run() {
  std::cout << "checking static reachability of assertion...";
  clear();
  phase1();
  phase2();
}

void AssertionReachableVisitor::clear() {
  for (IST::ASTFunction *function : program.functions) {
    function->assertionUse = false;
    for (IST::ASTBase *statement : function->statements) {
      statement->assertionLiveIn = false;
      statement->assertionLiveOut = false;
      statement->assertionDeadIn = false;
      statement->assertionDeadOut = false;
    }
  }
}

// Null for a function without statements; callers then treat the callee's entry as reaching no
// assertion and as dead.
static IST::ASTBase *firstStatement(const IST::ASTFunction &function) {
  return function.statements.empty() ? nullptr : function.statements.front();
}

// The statement of the first predecessor of the function's exit block; null
// when the exit has none (or the function has no block graph).
static IST::ASTBase *beforeExit(const IST::ASTFunction &function) {
  const ControlFlowGraph *graph = function.controlFlowGraph;
  if (graph == nullptr || graph->exit == nullptr || graph->exit->pred.empty())
    return nullptr;
  return graph->exit->pred.front()->statement;
}

// Writes the value and reports whether the flag changed, which drives the fixpoint loops; e.g.
// flag false and value true leaves the flag true and returns true.
static bool update(bool &flag, bool value) {
  if (flag == value)
    return false;
  flag = value;
  return true;
}

// A statement without a block has no successors; the empty vector is static so the returned
// reference stays valid after the call.
static const std::vector<Block *> &successorBlocks(const IST::ASTBase &statement) {
  static const std::vector<Block *> none;
  return statement.block != nullptr ? statement.block->succ : none;
}

void AssertionReachableVisitor::phase1() {
  std::cout << "phase 1...";
  bool changed = true;
  while (changed) {
    changed = false;
    for (IST::ASTFunction *function : program.functions) {
      for (IST::ASTBase *statement : function->statements) {
        // An assertion is live on entry by itself and never dead on entry, whatever its out flags
        // say.
        const bool isAssert = statement->kind == IST::ASSERT;
        changed |= update(statement->assertionLiveIn, statement->assertionLiveOut || isAssert);
        changed |= update(statement->assertionDeadIn, statement->assertionDeadOut && !isAssert);
        bool liveOut = false;
        bool deadOut = true;
        if (IST::ASTCall *call = statement->asCall()) {
          const IST::ASTBase *entry = firstStatement(*call->callee);
          const bool entryLive = entry != nullptr && entry->assertionLiveIn;
          const bool entryDead = entry == nullptr || entry->assertionDeadIn;
          const IST::ASTBase *last = beforeExit(*call->callee);
          // With no statement before the callee's exit, only the callee's entry decides; otherwise
          // the exit path counts only when the entry is not already known the other way. For
          // example, entry live false and dead false, with last live-out true, gives liveOut true.
          if (last == nullptr) {
            liveOut = entryLive;
            deadOut = entryDead;
          } else {
            liveOut = (last->assertionLiveOut && !entryDead) || entryLive;
            deadOut = (last->assertionDeadOut && !entryLive) || entryDead;
          }
        } else if (statement->kind == IST::RETURN) {
          // A return's successors are the statements after each call of its own function; call
          // sites with no next statement are skipped, and with no usable site liveOut stays false
          // and deadOut stays true.
          for (const IST::ASTCall *site : function->callSites) {
            if (site->next == nullptr)
              continue;
            liveOut = liveOut || site->next->assertionLiveIn;
            deadOut = deadOut && site->next->assertionDeadIn;
          }
        } else {
          for (const Block *successor : successorBlocks(*statement)) {
            if (successor->statement == nullptr)
              continue;
            liveOut = liveOut || successor->statement->assertionLiveIn;
            deadOut = deadOut && successor->statement->assertionDeadIn;
          }
        }
        changed |= update(statement->assertionLiveOut, liveOut);
        changed |= update(statement->assertionDeadOut, deadOut);
      }
    }
  }
  program.print(std::cout);
  std::cout << "\n";
  // Each function records whether its entry may reach an assertion, and then the live flags are
  // reset, so phase 2 starts from false while the dead flags from this phase remain.
  for (IST::ASTFunction *function : program.functions) {
    const IST::ASTBase *entry = firstStatement(*function);
    function->assertionUse = entry != nullptr && entry->assertionLiveIn;
    for (IST::ASTBase *statement : function->statements) {
      statement->assertionLiveIn = false;
      statement->assertionLiveOut = false;
    }
  }
  std::cout << " done.\n";
}

void AssertionReachableVisitor::phase2() {
  std::cout << "phase 2...";
  bool changed = true;
  while (changed) {
    changed = false;
    for (IST::ASTFunction *function : program.functions) {
      for (IST::ASTBase *statement : function->statements) {
        changed |= update(statement->assertionLiveIn, statement->assertionLiveOut || statement->kind == IST::ASSERT);
        bool liveOut = false;
        if (IST::ASTCall *call = statement->asCall()) {
          const IST::ASTBase *last = beforeExit(*call->callee);
          // A call is live-out when the callee's last statement before its exit is, when the
          // statement after the call is, or whenever the callee may reach an assertion at all
          // according to phase 1.
          liveOut = (last != nullptr && last->assertionLiveOut) ||
                    (call->next != nullptr && call->next->assertionLiveIn) || call->callee->assertionUse;
        } else if (statement->kind == IST::RETURN) {
          // Here a return takes the call sites' own live-in flags, not those of the statements
          // after them.
          for (const IST::ASTCall *site : function->callSites)
            liveOut = liveOut || site->assertionLiveIn;
        } else {
          for (const Block *successor : successorBlocks(*statement))
            if (successor->statement != nullptr)
              liveOut = liveOut || successor->statement->assertionLiveIn;
        }
        changed |= update(statement->assertionLiveOut, liveOut);
      }
    }
  }
  std::cout << " done.\n";
}

} // namespace Internal
