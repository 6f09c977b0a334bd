// First-generation control-flow optimiser. Each walk visits the statements
// reachable from the entry; a statement is taken out by pointing all of its
// predecessors at its replacement (bypassing), and the entry statement trades
// places with its replacement so that the entry stays at position 0. Statement
// numbers index the walk's bitsets: positions in the list, new statements past
// the end. Deleting waits until the function's walks are over.
//
// A nondeterministic goto between assumes x & y and !(x & z) tests the
// shared part x first: where x fails only the second branch is open, where it
// holds the choice stays, between assumes of y and of !z.
#include "transform/OptimizeControlFlowVisitor.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <set>
#include <utility>

#include "frontend/NodeStatement.h"
#include "sat/CheckNondetVisitor.h"
#include "sat/ComparePartialExprVisitor.h"
#include "support/ProblemStatistics.h"
#include "ir/RetargetStmtVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

OptimizeControlFlowVisitor::OptimizeControlFlowVisitor(IST *table) : table(table) {}

OptimizeControlFlowVisitor::~OptimizeControlFlowVisitor() = default;

// A deleted call also leaves its callee's list of call sites.
static void deleteStatement(IST::ASTBase *statement) {
  if (IST::ASTCall *call = statement->asCall()) {
    if (call->callee != nullptr) {
      std::vector<IST::ASTCall *> &sites = call->callee->callSites;
      sites.erase(std::remove(sites.begin(), sites.end(), call), sites.end());
    }
  }
  delete statement;
}

void OptimizeControlFlowVisitor::optimize(bool merge, const std::string &label) {
  // The location count is reset once for the whole program; each non-empty function then adds the
  // number of statements it keeps.
  ProblemStatistics::instance()->locations = 0;
  for (IST::ASTFunction *current : table->functions) {
    if (current->statements.empty())
      continue;
    function = current;
    // Numbers start as list positions because visited and removed are indexed by them and
    // swapPlaces asserts that the two match.
    for (size_t i = 0; i < function->statements.size(); ++i)
      function->statements[i]->number = static_cast<int>(i);
    visited.clear();
    removed.clear();
    // The bitsets are sized before insertErrorAssertions, whose swapPlaces reads bits at two
    // positions and whose addNewStatement appends one bit per new statement; iterate sizes them
    // again to the grown list.
    visited.resize(function->statements.size());
    removed.resize(function->statements.size());
    CollectPredecessorVisitor collector;
    predecessors = collector.collect(*function);
    if (!label.empty())
      insertErrorAssertions(label);
    const std::vector<IST::ASTReturn *> returns = collectReturns();
    // Joining needs at least two returns; otherwise mergeReturns stays false in every walk and
    // visit(ASTReturn) leaves returns alone.
    const bool joinReturns = merge && returns.size() >= 2;
    if (joinReturns)
      prepareReturnSymbols(returns);
    iterate(joinReturns);
    // A function reduced to one statement without a source statement ends with an empty list;
    // statementMap entries pointing at that statement are erased before it is deleted.
    if (function->statements.size() == 1 && function->statements.front()->getStmt() == nullptr) {
      IST::ASTBase *last = function->statements.front();
      function->statements.clear();
      for (auto entry = function->statementMap.begin(); entry != function->statementMap.end();)
        entry = entry->second == last ? function->statementMap.erase(entry) : std::next(entry);
      deleteStatement(last);
    }
    ProblemStatistics::instance()->locations += static_cast<uint32_t>(function->statements.size());
  }
  function = nullptr;
}

std::vector<IST::ASTReturn *> OptimizeControlFlowVisitor::collectReturns() const {
  std::vector<IST::ASTReturn *> returns;
  for (IST::ASTBase *statement : function->statements)
    if (IST::ASTReturn *ret = statement->asReturn())
      returns.push_back(ret);
  return returns;
}

void OptimizeControlFlowVisitor::insertErrorAssertions(const std::string &label) {
  // The list is copied because addNewStatement appends to function->statements during the loop;
  // the copy also keeps the new assertions out of the loop.
  const std::vector<IST::ASTBase *> statements = function->statements;
  for (IST::ASTBase *statement : statements) {
    NodeStatement *source = statement->getStmt();
    if (source == nullptr || std::find(source->labels.begin(), source->labels.end(), label) == source->labels.end())
      continue;
    auto *assertion = new IST::ASTAssert(function, source, IST::constFalse());
    addNewStatement(assertion);
    // The assertion takes over the source statement, in statementMap and by clearing it from the
    // labelled statement.
    function->statementMap[source] = assertion;
    statement->clearStmt();
    insertBefore(statement, assertion);
  }
}

void OptimizeControlFlowVisitor::prepareReturnSymbols(const std::vector<IST::ASTReturn *> &returns) {
  // Positions are counted from the first return in list order. At each position a return with
  // fewer values is skipped, not counted as different, and a fresh local named "r" plus the index
  // is made only when some value there is not equivalent to the first return's. Example: returns
  // (a, b) and (a, c) give returnSymbols = {null, r1}.
  const size_t positions = returns.front()->values.size();
  returnSymbols.assign(positions, nullptr);
  for (size_t position = 0; position < positions; ++position) {
    bool differs = false;
    for (size_t i = 1; i < returns.size() && !differs; ++i) {
      if (returns[i]->values.size() <= position)
        continue;
      Sat::CompareExprVisitor checker;
      differs = !checker.areEquivalent(returns.front()->values[position], returns[i]->values[position]);
    }
    if (!differs)
      continue;
    auto *fresh = new IST::SimpleSymbol(nullptr, "r" + std::to_string(position), function, IST::LOCAL);
    function->addSymbol(fresh);
    returnSymbols[position] = fresh;
  }
}

void OptimizeControlFlowVisitor::iterate(bool mergeFirst) {
  mergeReturns = mergeFirst;
  visited.clear();
  removed.clear();
  visited.resize(function->statements.size());
  removed.resize(function->statements.size());
  // Each walk goes breadth-first from the entry at position 0 with visited reset; walks repeat
  // until one sets no change, and only then are removed statements deleted, so the predecessor map
  // never names a freed statement mid-walk.
  do {
    changed = false;
    visited.reset();
    worklist.clear();
    push(function->statements.front());
    while (!worklist.empty()) {
      IST::ASTBase *statement = worklist.front();
      worklist.pop_front();
      const size_t number = static_cast<size_t>(statement->number);
      // A statement can be queued several times before its visit; the bit turns later copies into
      // no-ops.
      if (visited.test(number))
        continue;
      visited.set(number);
      statement->accept(*this);
    }
    mergeReturns = false;
  } while (changed);
  sweepRemoved();
}

void OptimizeControlFlowVisitor::sweepRemoved() {
  std::vector<IST::ASTBase *> kept;
  std::vector<IST::ASTBase *> dropped;
  for (IST::ASTBase *statement : function->statements) {
    const size_t number = static_cast<size_t>(statement->number);
    // The visited bits are those of the last walk, so both removed statements and statements that
    // walk never reached are dropped. The entry stays first, since kept keeps list order.
    if (removed.test(number) || !visited.test(number))
      dropped.push_back(statement);
    else
      kept.push_back(statement);
  }
  for (size_t i = 0; i < kept.size(); ++i)
    kept[i]->number = static_cast<int>(i);
  std::set<IST::ASTBase *> droppedSet(dropped.begin(), dropped.end());
  for (auto entry = function->statementMap.begin(); entry != function->statementMap.end();)
    entry = droppedSet.count(entry->second) ? function->statementMap.erase(entry) : std::next(entry);
  function->statements.swap(kept);
  for (IST::ASTBase *statement : dropped)
    deleteStatement(statement);
  // The predecessor map, the shared return and the return symbols belong to this function only.
  predecessors.clear();
  sharedReturn = nullptr;
  returnSymbols.clear();
}

void OptimizeControlFlowVisitor::addNewStatement(IST::ASTBase *statement) {
  function->addStatement(statement, /*registerOrigin=*/false, /*linkPrevious=*/false);
  // Marked visited, the new statement is not visited in the current walk; later walks reset
  // visited and reach it through its predecessors.
  visited.push_back(true);
  removed.push_back(false);
}

void OptimizeControlFlowVisitor::removeStatement(IST::ASTBase *statement) {
  // No predecessor is retargeted here: the caller must already have rerouted every edge into the
  // statement, as splitSharedPart does by replacing the goto's targets.
  predecessors.erase(statement);
  removed.set(static_cast<size_t>(statement->number));
  visited.set(static_cast<size_t>(statement->number));
  changed = true;
}

void OptimizeControlFlowVisitor::swapPlaces(IST::ASTBase *a, IST::ASTBase *b) {
  const size_t i = static_cast<size_t>(a->number);
  const size_t j = static_cast<size_t>(b->number);
  assert(function->statements[i] == a && function->statements[j] == b && "numbers are list positions");
  // The bits travel with the statements, so numbers still equal positions. Example: entry a at 0
  // and b at 5 end with b at 0 numbered 0 and a at 5 numbered 5, keeping its bits at index 5.
  std::swap(function->statements[i], function->statements[j]);
  const bool visitedI = visited.test(i);
  visited.set(i, visited.test(j));
  visited.set(j, visitedI);
  const bool removedI = removed.test(i);
  removed.set(i, removed.test(j));
  removed.set(j, removedI);
  std::swap(a->number, b->number);
}

void OptimizeControlFlowVisitor::retargetPredecessors(IST::ASTBase *from, IST::ASTBase *to) {
  auto found = predecessors.find(from);
  if (found == predecessors.end())
    return;
  RetargetStmtVisitor::ReplacementMap replacement;
  replacement[from] = to;
  RetargetStmtVisitor retarget(replacement);
  // Each predecessor is handed to a RetargetStmtVisitor holding the single pair from -> to.
  for (IST::ASTBase *predecessor : found->second)
    predecessor->accept(retarget);
}

// A statement is never bypassed towards itself or towards nothing: its
// predecessors would be left pointing at a deleted statement.
void OptimizeControlFlowVisitor::bypassStatement(IST::ASTBase *statement, IST::ASTBase *replacement) {
  if (replacement == nullptr || replacement == statement)
    return;
  // For the entry, the replacement moves to position 0 first, so the bits set below land on the
  // statement's new position.
  if (statement->number == 0)
    swapPlaces(statement, replacement);
  retargetPredecessors(statement, replacement);
  // The replacement inherits the statement's predecessors and loses the statement itself. Example:
  // p -> s -> r leaves predecessors[r] = {p} plus r's earlier predecessors.
  CollectPredecessorVisitor::StatementSet &target = predecessors[replacement];
  target.erase(statement);
  auto found = predecessors.find(statement);
  if (found != predecessors.end()) {
    target.insert(found->second.begin(), found->second.end());
    predecessors.erase(found);
  }
  removed.set(static_cast<size_t>(statement->number));
  visited.set(static_cast<size_t>(statement->number));
  changed = true;
}

// The entry keeps position 0, so an assertion put before the entry statement
// becomes the entry (else no walk would reach it).
void OptimizeControlFlowVisitor::insertBefore(IST::ASTBase *statement, IST::ASTBase *inserted) {
  // The edge to statement is set before retargeting so it is not rewritten; the swap then gives
  // inserted all of statement's predecessors and leaves statement the empty set of the new
  // statement, to which inserted is added.
  inserted->setNext(statement);
  retargetPredecessors(statement, inserted);
  std::swap(predecessors[inserted], predecessors[statement]);
  predecessors[statement].insert(inserted);
  if (statement->number == 0)
    swapPlaces(statement, inserted);
}

// Statements of other functions (a thread start may name one) are not walked.
void OptimizeControlFlowVisitor::push(IST::ASTBase *statement) {
  // Negative numbers and numbers beyond the bitsets are never queued.
  if (statement == nullptr || statement->owner != function || statement->number < 0)
    return;
  const size_t number = static_cast<size_t>(statement->number);
  if (number < visited.size() && !visited.test(number))
    worklist.push_back(statement);
}

void OptimizeControlFlowVisitor::visit(IST::ASTAssert &statement) {
  // With no next, the assertion stays, since bypassStatement ignores a null replacement; next is
  // queued either way.
  if (statement.condition->kind == IST::CONST_TRUE)
    bypassStatement(&statement, statement.next);
  push(statement.next);
}

void OptimizeControlFlowVisitor::visit(IST::ASTAssign &statement) { push(statement.next); }

void OptimizeControlFlowVisitor::visit(IST::ASTAssume &statement) {
  const IST::ExprPtr &condition = statement.condition;
  // Constant true and a nondeterministic condition are decided without the solver; other
  // conditions go to CheckNondetVisitor::canBeTrue.
  bool neverBlocks = condition->kind == IST::CONST_TRUE || condition->kind == IST::NONDET;
  if (!neverBlocks) {
    Sat::CheckNondetVisitor checker;
    neverBlocks = checker.canBeTrue(condition);
  }
  if (neverBlocks)
    bypassStatement(&statement, statement.next);
  push(statement.next);
}

void OptimizeControlFlowVisitor::visit(IST::ASTCall &statement) { push(statement.next); }
void OptimizeControlFlowVisitor::visit(IST::ASTDead &statement) { push(statement.next); }

void OptimizeControlFlowVisitor::visit(IST::ASTGoto &statement) {
  if (statement.guard) {
    for (IST::ASTBase *target : statement.targets)
      push(target);
    return;
  }
  if (statement.targets.size() == 2) {
    IST::ASTAssume *first = statement.targets[0]->asAssume();
    IST::ASTAssume *second = statement.targets[1]->asAssume();
    if (first != nullptr && second != nullptr) {
      // Each assume must be reached from this goto alone: bypassing or removing it would also take
      // it off every other path into it.
      auto onlyFromHere = [this, &statement](IST::ASTBase *target) {
        auto found = predecessors.find(target);
        return found != predecessors.end() && found->second.size() == 1 && *found->second.begin() == &statement;
      };
      if (first != second && onlyFromHere(first) && onlyFromHere(second) && first->next != nullptr &&
          second->next != nullptr) {
        Sat::ComparePartialExprVisitor checker;
        if (checker.areComplementary(first->condition, second->condition)) {
          // The first assume's condition becomes the guard and each target skips its assume;
          // bypassStatement then moves each assume's predecessor entry, the goto, to its next.
          statement.guard = first->condition;
          statement.targets = {first->next, second->next};
          bypassStatement(first, first->next);
          bypassStatement(second, second->next);
          push(statement.targets[0]);
          push(statement.targets[1]);
          ++ProblemStatistics::instance()->transformedAssertions;
          return;
        }
        if (checker.comparePartial(first->condition, second->condition)) {
          splitSharedPart(statement, first, second, checker);
          return;
        }
      }
      push(statement.targets[0]);
      push(statement.targets[1]);
      return;
    }
  }
  // A goto whose targets all name one statement, such as goto [s, s], is bypassed to s; one that
  // jumps only to itself stays, and an empty target list does nothing.
  if (!statement.targets.empty()) {
    IST::ASTBase *destination = statement.targets.front();
    const bool single = std::all_of(statement.targets.begin(), statement.targets.end(),
                                    [destination](IST::ASTBase *target) { return target == destination; });
    if (single && destination != &statement)
      bypassStatement(&statement, destination);
  }
  for (IST::ASTBase *target : statement.targets)
    push(target);
}

// goto [assume x & y -> s0, assume !(x & z) -> s1] becomes
// goto x [G, s1]; G: goto [A, B]; A: assume y -> s0; B: assume !z -> s1.
// Two guarded gotos (goto !z [G, s1]; G: goto x [A, s1]) would lose runs:
// with x, y and z true only s0 is open, and with x true, y and z false
// only s1.
void OptimizeControlFlowVisitor::splitSharedPart(IST::ASTGoto &statement, IST::ASTAssume *first, IST::ASTAssume *second,
                                                 const Sat::ComparePartialExprVisitor &parts) {
  IST::ASTBase *firstNext = first->next;
  IST::ASTBase *secondNext = second->next;
  // The parts come from the checker's comparePartial call: in the example above, getRestOfFirst is
  // y, getNegatedRestOfSecond is !z and getCommonPart is x.
  auto *restOfFirst = new IST::ASTAssume(function, nullptr, parts.getRestOfFirst());
  restOfFirst->next = firstNext;
  addNewStatement(restOfFirst);
  auto *restOfSecond = new IST::ASTAssume(function, nullptr, parts.getNegatedRestOfSecond());
  restOfSecond->next = secondNext;
  addNewStatement(restOfSecond);
  auto *choice = new IST::ASTGoto(function, statement.getStmt(), nullptr, {restOfFirst, restOfSecond});
  addNewStatement(choice);
  statement.guard = parts.getCommonPart();
  statement.targets = {choice, secondNext};
  // Each assume's only predecessor was this goto, whose targets were just replaced, so
  // removeStatement needs no retargeting; its next statement loses it as predecessor.
  for (IST::ASTAssume *assume : {first, second}) {
    removeStatement(assume);
    predecessors[assume->next].erase(assume);
  }
  predecessors[choice].insert(&statement);
  // secondNext ends with two predecessors: the guarded goto and restOfSecond.
  predecessors[secondNext].insert(&statement);
  predecessors[restOfFirst].insert(choice);
  predecessors[restOfSecond].insert(choice);
  predecessors[firstNext].insert(restOfFirst);
  predecessors[secondNext].insert(restOfSecond);
  // The three new statements were marked visited, so this walk continues at the two old
  // successors; the next walk, forced by removeStatement's change flag, walks the new ones.
  push(firstNext);
  push(secondNext);
  ++ProblemStatistics::instance()->partiallyTransformedAssertions;
}

void OptimizeControlFlowVisitor::visit(IST::ASTReturn &statement) {
  if (!mergeReturns)
    return;
  // The shared return is built from the first return the walk reaches, not the first in the list:
  // a position with a fresh variable returns it unprimed, others this return's value. Marked
  // visited, it is never rewritten itself.
  if (sharedReturn == nullptr) {
    IST::ExprList values;
    for (size_t position = 0; position < statement.values.size(); ++position) {
      IST::Symbol *fresh = position < returnSymbols.size() ? returnSymbols[position] : nullptr;
      values.push_back(fresh != nullptr ? std::make_shared<IST::ExprVar>(fresh, false) : statement.values[position]);
    }
    sharedReturn = new IST::ASTReturn(function, nullptr, std::move(values));
    addNewStatement(sharedReturn);
  }
  std::vector<IST::ASTAssign::Assignment> pairs;
  // Example: with returnSymbols {null, r1}, return (a, c) becomes r1 := c under constrain true,
  // followed by the shared return; without fresh variables it leads straight to the shared return.
  for (size_t position = 0; position < statement.values.size() && position < returnSymbols.size(); ++position)
    if (returnSymbols[position] != nullptr)
      pairs.emplace_back(returnSymbols[position], statement.values[position]);
  IST::ASTBase *replacement = sharedReturn;
  if (!pairs.empty()) {
    auto *assign = new IST::ASTAssign(function, statement.getStmt(), std::move(pairs), IST::constTrue());
    assign->next = sharedReturn;
    addNewStatement(assign);
    predecessors[sharedReturn].insert(assign);
    replacement = assign;
  }
  bypassStatement(&statement, replacement);
  // The source now maps to the shared return and the bypassed return keeps none, so sweepRemoved
  // leaves that mapping in place.
  if (NodeStatement *source = statement.getStmt()) {
    function->statementMap[source] = sharedReturn;
    statement.clearStmt();
  }
}

void OptimizeControlFlowVisitor::visit(IST::ASTSkip &statement) {
  // A skip with no next, or one that is its own next, stays.
  bypassStatement(&statement, statement.next);
  push(statement.next);
}

void OptimizeControlFlowVisitor::visit(IST::ASTAtomicBegin &statement) { push(statement.next); }
void OptimizeControlFlowVisitor::visit(IST::ASTAtomicEnd &statement) { push(statement.next); }

void OptimizeControlFlowVisitor::visit(IST::ASTThreadStart &statement) {
  // push ignores a target owned by another function, so only thread bodies inside this function
  // are walked.
  push(statement.next);
  push(statement.target);
}

// Clearing next ends the path: nothing after a thread end is queued, so statements reached only
// through it are dropped in sweepRemoved.
void OptimizeControlFlowVisitor::visit(IST::ASTThreadEnd &statement) { statement.next = nullptr; }

} // namespace Internal
