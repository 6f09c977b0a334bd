// Universal summaries. A function is copied, its loops unrolled as often as a
// SAT recurrence check shows to be enough, and the loop-free copy is put
// through the formula builder; its results are rewritten over the function's
// inputs. Recursive functions, functions calling them, loops without
// recurrence within the bound and control flow that stays cyclic after
// unrolling (cycles that are no natural loop) get no summary.
//
// An iteration of a loop ends at every jump back in the depth numbering (an
// inner loop's back edge, or a jump from the loop's exit path into its body,
// included), and the next one starts at that jump's target, a head. The
// check tests n + 2 iterations: when every execution through them starts two
// iterations at one head in equal live states, the later one can be cut out
// of any longer execution without changing what follows, so n + 1 iterations
// reach every state. Only iteration starts are compared, on the state before
// the head: a repetition found further inside the last tested iteration
// would leave the part of that iteration before it unreached. Each loop is
// tested with the other loops unrolled as found for them, so that it sees
// every state they let into it; a count that grows makes the others be
// tested again.
#include "sat/sequential/UniversalSATSummaryBuilder.h"

#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/Loops.h"
#include "analysis/SSA.h"
#include "analysis/UnwindLoops.h"
#include "support/Messenger.h"
#include "support/ModelCheckingOptions.h"
#include "support/ProblemStatistics.h"
#include "sat/Cnf.h"
#include "sat/CnfUtilities.h"
#include "sat/FormulaFactory.h"
#include "sat/MinisatSolver.h"
#include "sat/SatASTBuilder.h"
#include "sat/sequential/FormulaMarks.h"
#include "sat/sequential/FormulaRebuild.h"
#include "transform/CloneFunctionVisitor.h"
#include "transform/EnumerateStatements.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <unordered_map>

namespace Sat {
namespace Sequential {

namespace {

typedef Internal::InternalSymbolTable IST;

const char *letter(const Formula_nodet *formula) { return formula->isTrue() ? "T" : formula->isFalse() ? "F" : "?"; }

// The loop of `copy` whose head block holds the copy of `original`'s head.
const Internal::Loops::Loop *matchingLoop(const Internal::Loops &copyLoops, uint32_t headNumber) {
  for (const Internal::Loops::Loop *loop : copyLoops.loopList)
    if (!loop->nested && loop->head->statement && static_cast<uint32_t>(loop->head->statement->number) == headNumber)
      return loop;
  return nullptr;
}

} // namespace

UniversalSATSummaryBuilder::UniversalSATSummaryBuilder(IST *program, std::shared_ptr<FormulaFactory> factory)
    : SatFormulaBuilder(std::move(factory), &storedSummaries), program(program) {}

UniversalSATSummaryBuilder::~UniversalSATSummaryBuilder() {
  for (auto &entry : storedSummaries)
    delete entry.second;
  for (IST::ASTFunction *copy : unrolledCopies)
    Internal::CloneFunctionVisitor::deleteClone(copy);
}

void UniversalSATSummaryBuilder::visit(SatSymbolTable::ASTReturn &statement) { returnStatement = &statement; }

UniversalSummary *UniversalSATSummaryBuilder::getSummary(IST::ASTFunction *function) {
  auto stored = storedSummaries.find(function);
  if (stored != storedSummaries.end())
    return stored->second;
  const bool quiet = ModelCheckingOptions::instance().quiet;
  if (!quiet)
    std::cout << "Building universal summary for <" << function->getName() << ">";
  if (function->inRecursion) {
    std::cout << " (recursion)... skipping\n";
    return nullptr;
  }
  std::cout << " (no recursion)\n";
  // Callees in program order (deterministic).
  for (IST::ASTFunction *callee : program->functions) {
    if (!function->calledFunctions.count(callee))
      continue;
    auto found = storedSummaries.find(callee);
    if (found != storedSummaries.end() && found->second)
      continue;
    bool failed = found != storedSummaries.end();
    if (!failed) {
      if (!quiet)
        std::cout << "No summary for <" << callee->getName() << "> found... trying to build one...\n";
      failed = getSummary(callee) == nullptr;
    }
    if (failed) {
      ++ProblemStatistics::instance->failedUniversalSummaries;
      storedSummaries[function] = nullptr;
      return nullptr;
    }
  }
  UniversalSummary *summary = nullptr;
  try {
    summary = buildSummary(function);
  } catch (const SatASTBuilderException &) {
    // The copy's SSA form could not be translated: no summary, the call is
    // handled otherwise.
    resetTables();
    std::cout << "Failed to build summary for <" << function->getName() << ">\n";
  }
  if (!storedSummaries.count(function))
    storedSummaries[function] = summary;
  else if (summary != storedSummaries[function])
    delete summary;
  resetTables();
  returnStatement = nullptr;
  return storedSummaries[function];
}

namespace {

// A copy of `function` with its graph built and statements numbered by depth;
// its natural loops (which need the dominators of the SSA build) in `loops`.
IST::ASTFunction *prepareCopy(IST::ASTFunction &function, std::unique_ptr<Internal::Loops> &loops) {
  Internal::CloneFunctionVisitor cloner;
  IST::ASTFunction *copy = cloner.clone(function);
  Internal::BlockBuilderVisitor().buildFunction(*copy);
  Internal::EnumerateStatements().enumerateFunction(*copy);
  copy->clearControlFlow();
  Internal::BlockBuilderVisitor().buildFunction(*copy);
  copy->ssa->build();
  loops.reset(new Internal::Loops(copy->controlFlowGraph));
  loops->compute();
  copy->ssa->reset();
  return copy;
}

// Rebuilds graph and SSA after unrolling.
void finishCopy(IST::ASTFunction &copy) {
  Internal::EnumerateStatements().enumerateFunction(copy);
  copy.clearControlFlow();
  Internal::BlockBuilderVisitor().buildFunction(copy);
  copy.ssa->build();
}

// Releases a copy when the build leaves its scope, by any exit or exception.
struct CopyRelease {
  void operator()(IST::ASTFunction *copy) const {
    if (copy->ssa)
      copy->ssa->reset();
    Internal::CloneFunctionVisitor::deleteClone(copy);
  }
};
using CopyPtr = std::unique_ptr<IST::ASTFunction, CopyRelease>;

} // namespace

struct UniversalSATSummaryBuilder::LoopWork {
  const Internal::Loops::Loop *loop;
  uint32_t headNumber;
  unsigned unrollCount = 0;
  // Change count (of all loops' counts) when this count was last confirmed.
  unsigned confirmedAt = 0;
  bool confirmed = false;
};

namespace {

// Where control goes after `source`: a goto's targets, else the next statement.
std::vector<IST::ASTBase *> successorsOf(IST::ASTBase *source) {
  if (source->kind == IST::GOTO)
    return source->asGoto()->targets;
  std::vector<IST::ASTBase *> successors;
  if (IST::ASTBase *next = source->getNext())
    successors.push_back(next);
  return successors;
}

// The statements of `loop` that a jump back in the depth numbering leads to
// from inside the loop: where iterations after the first start.
std::set<IST::ASTBase *> iterationStarts(const Internal::Loops::Loop &loop, const IST::ASTFunction &function) {
  const Internal::ControlFlowGraph *graph = function.controlFlowGraph;
  auto inLoop = [&](const IST::ASTBase *statement) {
    if (!statement || !statement->block)
      return false;
    const size_t num = static_cast<size_t>(statement->block->num);
    return num < loop.body.size() && loop.body.test(num) && graph->blocks[num] == statement->block;
  };
  std::set<IST::ASTBase *> starts;
  for (size_t bit = loop.body.find_first(); bit != boost::dynamic_bitset<>::npos; bit = loop.body.find_next(bit)) {
    if (bit >= graph->blocks.size() || !graph->blocks[bit]->statement)
      continue;
    IST::ASTBase *source = graph->blocks[bit]->statement;
    const std::vector<IST::ASTBase *> successors = successorsOf(source);
    for (IST::ASTBase *target : successors)
      if (inLoop(target) && static_cast<uint32_t>(target->number) <= static_cast<uint32_t>(source->number))
        starts.insert(target);
  }
  return starts;
}

// Whether some jump of `function` other than a jump to itself goes back in
// the statement order: a cycle that unrolling left, along which the formula
// builder's single pass would pass nothing.
bool hasBackwardJump(const IST::ASTFunction &function) {
  for (IST::ASTBase *source : function.statements) {
    const std::vector<IST::ASTBase *> successors = successorsOf(source);
    for (IST::ASTBase *target : successors)
      if (target && target != source && static_cast<uint32_t>(target->number) <= static_cast<uint32_t>(source->number))
        return true;
  }
  return false;
}

// The loops of `copyLoops` matching the work list's loops in order (null
// where the copy has none).
std::vector<const Internal::Loops::Loop *>
matchingLoops(const Internal::Loops &copyLoops, const std::vector<UniversalSATSummaryBuilder::LoopWork> &work) {
  std::vector<const Internal::Loops::Loop *> loops;
  for (const UniversalSATSummaryBuilder::LoopWork &entry : work)
    loops.push_back(matchingLoop(copyLoops, entry.headNumber));
  return loops;
}

} // namespace

UniversalSummary *UniversalSATSummaryBuilder::buildSummary(IST::ASTFunction *function) {
  // Everything the build makes lives in a factory of its own, dropped when
  // the build ends; the summary itself is copied into `summaries`.
  struct RestoreFactory {
    std::shared_ptr<FormulaFactory> &slot;
    std::shared_ptr<FormulaFactory> saved;
    ~RestoreFactory() { slot = std::move(saved); }
  } restore{factory, factory};
  factory = std::make_shared<FormulaFactory>();
  // The loops are found on a copy numbered as every later copy is, so that
  // they can be told apart by their heads' statement numbers. The work list
  // points into the model's loops, which live as long as the build.
  std::unique_ptr<Internal::Loops> loops;
  CopyPtr model(prepareCopy(*function, loops));
  std::vector<LoopWork> work;
  for (const Internal::Loops::Loop *loop : loops->loopList) {
    loop->print(std::cout);
    std::cout << "\n";
    if (!loop->nested && loop->head->statement)
      work.push_back({loop, static_cast<uint32_t>(loop->head->statement->number), 0});
  }
  std::stable_sort(work.begin(), work.end(),
                   [](const LoopWork &a, const LoopWork &b) { return a.headNumber < b.headNumber; });
  const unsigned bound = function->symbols.size() + program->globals.symbols.size();

  // Every loop's count must hold with the final counts of the others.
  bool found = true;
  unsigned changes = 0;
  for (bool pending = true; pending && found;) {
    pending = false;
    for (size_t index = 0; index < work.size() && found; ++index) {
      if (work[index].confirmed && work[index].confirmedAt == changes)
        continue;
      const unsigned before = work[index].unrollCount;
      found = findUnrollCount(*function, work, index, bound);
      if (found && work[index].unrollCount != before) {
        ++changes;
        pending = true;
      }
      work[index].confirmed = true;
      work[index].confirmedAt = changes;
    }
  }
  UniversalSummary *summary = found ? summariseUnrolled(*function, work) : nullptr;
  if (!summary) {
    std::cout << "Failed to build summary for <" << function->getName() << ">\n";
    return nullptr;
  }
  std::cout << "Successfully built summary for <" << function->getName() << ">\n";
  ++ProblemStatistics::instance->universalSummariesBuilt;
  return summary;
}

bool UniversalSATSummaryBuilder::findUnrollCount(IST::ASTFunction &function, std::vector<LoopWork> &work, size_t index,
                                                 unsigned bound) {
  LoopWork &current = work[index];
  std::cout << "Checking loop: ";
  current.loop->print(std::cout);
  std::cout << "\n";
  for (;;) {
    std::cout << "Testing loop unrolling #: " << current.unrollCount + 1 << "\n";
    std::unique_ptr<Internal::Loops> testLoops;
    CopyPtr copy(prepareCopy(function, testLoops));
    Internal::UnwindLoops unwinder;
    Internal::UnwindLoops::Instances instances;
    bool ok = true;
    // The copy's loops in the work list's order: numbering by depth is the
    // same for the copy as for the function.
    const std::vector<const Internal::Loops::Loop *> copyLoops = matchingLoops(*testLoops, work);
    std::set<IST::ASTBase *> starts;
    for (size_t other = 0; other < work.size(); ++other) {
      if (!copyLoops[other]) {
        ok = false;
        continue;
      }
      if (other == index) {
        starts = iterationStarts(*copyLoops[other], *copy);
        instances = unwinder.unwind(*copyLoops[other], current.unrollCount + 1, *copy);
      } else {
        unwinder.unwind(*copyLoops[other], work[other].unrollCount, *copy);
      }
    }
    if (!ok)
      return false;
    SatASTBuilder satBuilder(program, factory, /*ssaMode=*/true);
    SatSymbolTable::Function *record = buildUnrolled(*copy, satBuilder);
    if (!record) {
      resetTables();
      return false;
    }
    std::cout << "SAT recurrence check\n";

    // The instances of every iteration start, one per iteration.
    const size_t iterations = current.unrollCount + 2;
    std::vector<std::vector<SatSymbolTable::ASTBase *>> body; // [head][iteration]
    for (const auto &entry : instances) {
      if (!starts.count(entry.first))
        continue;
      std::vector<SatSymbolTable::ASTBase *> row;
      for (IST::ASTBase *instance : entry.second) {
        auto found = record->statementMap.find(instance);
        row.push_back(found == record->statementMap.end() ? nullptr : found->second);
      }
      bool complete = row.size() == iterations;
      for (SatSymbolTable::ASTBase *statement : row)
        complete = complete && statement;
      if (complete)
        body.push_back(row);
    }
    const bool recurrence = hasRecurrence(body, iterations);
    if (recurrence) {
      std::cout << "Recurrence found\n";
    } else {
      std::cout << "No recurrence found\n";
      ++current.unrollCount;
    }
    resetTables();
    if (recurrence)
      return true;
    if (current.unrollCount > bound) {
      std::cout << "Non-linear function... giving up\n";
      return false;
    }
  }
}

SatSymbolTable::Function *UniversalSATSummaryBuilder::buildUnrolled(IST::ASTFunction &copy, SatASTBuilder &satBuilder) {
  finishCopy(copy);
  if (hasBackwardJump(copy))
    return nullptr;
  satBuilder.declareFunctions();
  SatSymbolTable::Function *record = satBuilder.buildFunction(&copy);
  returnStatement = nullptr;
  build(*record);
  return record;
}

bool UniversalSATSummaryBuilder::hasRecurrence(const std::vector<std::vector<SatSymbolTable::ASTBase *>> &body,
                                               size_t iterations) {
  std::vector<Formula_nodet *> roots;
  for (const auto &row : body)
    for (SatSymbolTable::ASTBase *statement : row) {
      roots.push_back(resolve(statement->pathGuard));
      for (uint32_t p = 0; p < statement->prevar.size(); ++p)
        if (p < statement->localAlive.size() && statement->localAlive[p])
          roots.push_back(resolve(valueOf(statement->prevar[p])));
    }
  clearVisitedFrom(roots);
  Cnf cnf;
  for (size_t i = 0; i < iterations; ++i) {
    if (i == 0)
      std::cout << "X:  ";
    else
      std::cout << "Y" << i - 1 << ": ";
    std::vector<uint32_t> reached;
    for (size_t s = 0; s < body.size(); ++s) {
      SatSymbolTable::ASTBase *statement = body[s][i];
      if (s > 0)
        std::cout << "    ";
      for (uint32_t p = 0; p < statement->prevar.size(); ++p)
        if (p < statement->localAlive.size() && statement->localAlive[p] && p < statement->cumulatedMod.size() &&
            statement->cumulatedMod[p])
          std::cout << " " << letter(valueOf(statement->prevar[p]));
      reached.push_back(resolve(statement->pathGuard)->toCnf(cnf));
    }
    std::cout << "\n";
    cnf.addClause(reached);
  }
  uint32_t total = 0;
  bool alwaysDifferent = false;
  for (const auto &row : body)
    for (size_t a = 0; a < iterations; ++a)
      for (size_t b = a + 1; b < iterations; ++b) {
        SatSymbolTable::ASTBase *first = row[a];
        SatSymbolTable::ASTBase *second = row[b];
        if (first->pathGuard->isFalse() || second->pathGuard->isFalse())
          continue;
        std::vector<std::pair<Formula_nodet *, Formula_nodet *>> differences;
        bool skip = false;
        // The live state on entry to the head: a head that assigns may
        // map different states to one.
        for (uint32_t p = 0; p < first->prevar.size() && !skip; ++p) {
          if (p >= first->localAlive.size() || !first->localAlive[p])
            continue;
          Formula_nodet *s = resolve(valueOf(first->prevar[p]));
          Formula_nodet *u = resolve(valueOf(second->prevar[p]));
          if (s->isConstant() && u->isConstant()) {
            skip = s->kind != u->kind;
            continue;
          }
          differences.emplace_back(s, u);
        }
        if (skip) {
          alwaysDifferent = true;
          continue;
        }
        total += differences.size();
        std::vector<uint32_t> clause;
        for (const auto &difference : differences) {
          const uint32_t s = difference.first->toCnf(cnf);
          const uint32_t u = difference.second->toCnf(cnf);
          const uint32_t d = cnf.newVar();
          cnf.addClause({Cnf::negate(s), Cnf::negate(u), Cnf::negate(d)});
          cnf.addClause({s, u, Cnf::negate(d)});
          clause.push_back(d);
        }
        clause.push_back(Cnf::negate(resolve(first->pathGuard)->toCnf(cnf)));
        clause.push_back(Cnf::negate(resolve(second->pathGuard)->toCnf(cnf)));
        cnf.addClause(clause);
      }
  // With one head, every iteration starts there: when no pair is told apart
  // by constants and none has a value to compare, any two repeat. With
  // several heads, iterations may start at different ones, which only the
  // solver can rule out.
  if (total == 0 && !alwaysDifferent && body.size() == 1)
    return true;
  MinisatSolver solver;
  printRunning(std::cout, solver.name(), cnf) << "\n";
  return !solver.solve(cnf);
}

UniversalSummary *UniversalSATSummaryBuilder::summariseUnrolled(IST::ASTFunction &function,
                                                                const std::vector<LoopWork> &work) {
  std::unique_ptr<Internal::Loops> finalLoops;
  CopyPtr copy(prepareCopy(function, finalLoops));
  const std::vector<const Internal::Loops::Loop *> copyLoops = matchingLoops(*finalLoops, work);
  for (size_t index = 0; index < work.size(); ++index) {
    std::cout << "Unrolling loop: ";
    work[index].loop->print(std::cout);
    std::cout << " " << work[index].unrollCount << " times\n";
    if (!copyLoops[index])
      return nullptr;
    Internal::UnwindLoops().unwind(*copyLoops[index], work[index].unrollCount, *copy);
  }
  SatASTBuilder satBuilder(program, factory, /*ssaMode=*/true);
  SatSymbolTable::Function *record = buildUnrolled(*copy, satBuilder);
  if (!record)
    return nullptr;
  // A summary describes the exit through one return statement. Only the
  // control-flow optimiser joins a function's returns; without it (or where
  // several returns stay reachable) the summary would drop every other exit.
  auto reachable = [this](SatSymbolTable::ASTBase *statement) {
    return statement->pathGuard && !resolve(statement->pathGuard)->isFalse();
  };
  uint32_t reachableReturns = 0;
  for (SatSymbolTable::ASTBase *statement : record->statements)
    if (statement->asReturn() && reachable(statement))
      ++reachableReturns;
  if (reachableReturns > 1) {
    resetTables();
    return nullptr;
  }
  if (returnStatement && !reachable(returnStatement))
    for (SatSymbolTable::ASTBase *statement : record->statements)
      if (statement->asReturn() && reachable(statement))
        returnStatement = statement->asReturn();
  UniversalSummary *summary = makeSummary(*record);
  copy->ssa->reset();
  resetTables();
  // The summary's statements point into the copy: it lives as long as the builder.
  unrolledCopies.push_back(copy.release());
  return summary;
}

UniversalSummary *UniversalSATSummaryBuilder::makeSummary(SatSymbolTable::Function &record) {
  auto *summary = new UniversalSummary();
  summary->level = maxLevel;
  uint32_t &depth = ProblemStatistics::instance->universalSummaryDepth;
  depth = std::max(depth, summary->level);
  const uint32_t globals = record.table->globalCount;
  const uint32_t inputs = globals + record.argCount;
  SatSymbolTable::ASTBase *first = record.statements.empty() ? nullptr : record.statements[0];
  std::map<const Formula_nodet *, uint32_t> inputIndex;
  for (uint32_t i = 0; first && i < inputs && i < first->prevar.size(); ++i)
    inputIndex.emplace(valueOf(first->prevar[i]), i);
  std::map<const Formula_nodet *, Formula_nodet *> memo;
  // The summary form: versions resolved, entry inputs as variable nodes.
  std::function<Formula_nodet *(Formula_nodet *)> form;
  auto formLeaf = [&](Formula_nodet *node) -> Formula_nodet * {
    if (node->kind == Formula_nodet::VAR || node->kind == Formula_nodet::PRIMED_VAR)
      return form(valueOf(node->index));
    if (node->kind == Formula_nodet::FRESH) {
      auto input = inputIndex.find(node);
      if (input != inputIndex.end())
        return factory->mkVariable(Formula_nodet::VAR, input->second);
    }
    return nullptr;
  };
  form = [&](Formula_nodet *formula) { return rebuildWithLeaves(*factory, formula, memo, formLeaf); };
  summary->guard = returnStatement ? form(returnStatement->pathGuard) : factory->getFalse();
  for (const auto &entry : assertionConditions)
    summary->assertions.emplace_back(entry.first, form(entry.second));
  for (SatSymbolTable::ASTBase *statement : assertionStatements) {
    auto *assertion = statement->asAssert();
    summary->assertions.emplace_back(
        statement->getStmt(), factory->mkAnd(form(statement->pathGuard), factory->mkNot(form(assertion->condition))));
  }
  if (returnStatement) {
    summary->globals.assign(globals, nullptr);
    for (uint32_t g = 0; g < globals && g < returnStatement->postvar.size(); ++g)
      if (!first || g >= first->prevar.size() || returnStatement->postvar[g] != first->prevar[g])
        summary->globals[g] = form(valueOf(returnStatement->postvar[g]));
    for (Formula_nodet *value : returnStatement->values)
      summary->returnValues.push_back(form(value));
    if (!summary->guard->isTrue()) {
      // The guard over fresh inputs in place of the variables.
      std::vector<Formula_nodet *> freshInputs;
      for (uint32_t i = 0; i < inputs; ++i)
        freshInputs.push_back(factory->newVariable());
      FormulaMap substitution;
      Formula_nodet *general = substitute(summary->guard, freshInputs, substitution);
      bool mentionsVariable = false;
      forEachReachable({summary->guard}, [&mentionsVariable](Formula_nodet *node) {
        mentionsVariable =
            mentionsVariable || node->kind == Formula_nodet::VAR || node->kind == Formula_nodet::PRIMED_VAR;
      });
      bool globalsEmpty = true;
      for (Formula_nodet *value : summary->globals)
        globalsEmpty = globalsEmpty && !value;
      if (!isSatisfiable(factory->mkNot(general)))
        summary->guard = factory->getTrue();
      else if (globalsEmpty && summary->returnValues.empty() && !mentionsVariable)
        summary->guard = isSatisfiable(general) ? factory->getTrue() : factory->getFalse();
    }
  }
  uint64_t operators = 0;
  summary->guard->countOperators(operators);
  for (Formula_nodet *value : summary->globals)
    if (value)
      value->countOperators(operators);
  for (Formula_nodet *value : summary->returnValues)
    value->countOperators(operators);
  uint32_t &biggest = ProblemStatistics::instance->biggestUniversalSummary;
  biggest = std::max<uint32_t>(biggest, static_cast<uint32_t>(std::min<uint64_t>(operators, 0xffffffffu)));

  std::unordered_map<const Formula_nodet *, int32_t> heights;
  std::function<int32_t(const Formula_nodet *)> height = [&](const Formula_nodet *formula) -> int32_t {
    if (formula->isLeaf())
      return 0;
    auto found = heights.find(formula);
    if (found != heights.end())
      return found->second;
    int32_t result = 0;
    for (size_t i = 0; const Formula_nodet *operand = formula->operand(i); ++i)
      result = std::max(result, height(operand) + 1);
    heights.emplace(formula, result);
    return result;
  };
  summary->guardHeight = height(summary->guard);

  // Store the summary, keeping each applied callee summary as a reference.
  std::vector<Formula_nodet *> roots{summary->guard};
  for (const auto &entry : summary->assertions)
    roots.push_back(entry.second);
  for (Formula_nodet *value : summary->globals)
    if (value)
      roots.push_back(value);
  roots.insert(roots.end(), summary->returnValues.begin(), summary->returnValues.end());
  std::vector<std::pair<const Formula_nodet *, Formula_nodet *>> images; // (build node, summary form)
  for (const auto &entry : memo)
    if (callImages.count(entry.first) && !entry.second->isConstant())
      images.emplace_back(entry.first, entry.second);
  std::sort(images.begin(), images.end(),
            [](const auto &a, const auto &b) { return a.first->serial < b.first->serial; });
  std::unordered_map<const Formula_nodet *, CallImage> calls;
  for (const auto &image : images)
    calls.emplace(image.second, callImages.at(image.first));
  std::vector<std::vector<Formula_nodet *>> callRoots;
  for (const std::vector<Formula_nodet *> &inputsOfCall : callInputs) {
    callRoots.emplace_back();
    for (Formula_nodet *input : inputsOfCall)
      callRoots.back().push_back(form(input));
  }
  std::vector<Formula_nodet *> stored = storeRoots(roots, calls, callRoots);
  if (!calls.empty() && !storedMatches(roots, stored, inputs))
    stored = storeRoots(roots, {}, {});
  size_t next = 0;
  summary->guard = stored[next++];
  for (auto &entry : summary->assertions)
    entry.second = stored[next++];
  for (Formula_nodet *&value : summary->globals)
    if (value)
      value = stored[next++];
  for (Formula_nodet *&value : summary->returnValues)
    value = stored[next++];
  return summary;
}

std::vector<Formula_nodet *>
UniversalSATSummaryBuilder::storeRoots(const std::vector<Formula_nodet *> &roots,
                                       const std::unordered_map<const Formula_nodet *, CallImage> &calls,
                                       const std::vector<std::vector<Formula_nodet *>> &callRoots) {
  std::map<const Formula_nodet *, Formula_nodet *> copies;
  std::vector<Formula_nodet *> bindings(callRoots.size(), nullptr);
  // Nodes of the two summary-only kinds start as variable leaves and are
  // then given their kind and operands.
  auto makeNode = [this](int32_t kind) {
    Formula_nodet *node = summaries.mkVariable(Formula_nodet::VAR, 0);
    node->kind = kind;
    return node;
  };
  std::function<Formula_nodet *(Formula_nodet *)> copy;
  // A call's inputs may refer to earlier calls only (folding can make an
  // input and a node of the call's copy one node).
  size_t callLimit = callRoots.size();
  auto leaf = [&](Formula_nodet *node) -> Formula_nodet * {
    auto call = calls.find(node);
    if (call != calls.end() && call->second.call < callLimit) {
      const size_t number = call->second.call;
      if (!bindings[number]) {
        const size_t outerLimit = callLimit;
        callLimit = number;
        std::vector<Formula_nodet *> inputs;
        for (Formula_nodet *input : callRoots[number])
          inputs.push_back(copy(input));
        callLimit = outerLimit;
        Formula_nodet *binding = makeNode(SUMMARY_BINDING);
        binding->children = std::move(inputs);
        bindings[number] = binding;
      }
      Formula_nodet *reference = makeNode(SUMMARY_CALL);
      reference->left = call->second.calleeNode;
      reference->right = bindings[number];
      return reference;
    }
    if (node->kind == Formula_nodet::VAR || node->kind == Formula_nodet::PRIMED_VAR)
      return summaries.mkVariable(static_cast<Formula_nodet::Kind_t>(node->kind), node->index);
    if (node->kind == Formula_nodet::FRESH)
      return summaries.newVariable();
    return nullptr;
  };
  copy = [&](Formula_nodet *formula) { return rebuildWithLeaves(summaries, formula, copies, leaf); };
  std::vector<Formula_nodet *> stored;
  for (Formula_nodet *root : roots)
    stored.push_back(copy(root));
  return stored;
}

bool UniversalSATSummaryBuilder::storedMatches(const std::vector<Formula_nodet *> &roots,
                                               const std::vector<Formula_nodet *> &stored, uint32_t inputs) {
  std::vector<Formula_nodet *> variables;
  for (uint32_t i = 0; i < inputs; ++i)
    variables.push_back(factory->mkVariable(Formula_nodet::VAR, i));
  ApplicationMemo memo;
  std::vector<Formula_nodet *> built;
  std::vector<Formula_nodet *> rebuilt;
  for (size_t i = 0; i < roots.size(); ++i) {
    Formula_nodet *again = substitute(stored[i], variables, memo);
    if (roots[i]->isConstant() || again->isConstant()) {
      if (roots[i]->kind != again->kind)
        return false;
      continue;
    }
    built.push_back(roots[i]);
    rebuilt.push_back(again);
  }
  // The same graph up to the names of fresh inputs: the same CNF wherever
  // it is applied.
  std::unordered_map<const Formula_nodet *, const Formula_nodet *> forward;
  std::unordered_map<const Formula_nodet *, const Formula_nodet *> backward;
  std::vector<std::pair<const Formula_nodet *, const Formula_nodet *>> pending;
  for (size_t i = 0; i < built.size(); ++i)
    pending.emplace_back(built[i], rebuilt[i]);
  while (!pending.empty()) {
    const Formula_nodet *a = pending.back().first;
    const Formula_nodet *b = pending.back().second;
    pending.pop_back();
    auto there = forward.emplace(a, b);
    auto back = backward.emplace(b, a);
    if (there.first->second != b || back.first->second != a)
      return false;
    if (!there.second)
      continue;
    if (a->kind != b->kind || a->children.size() != b->children.size())
      return false;
    if ((a->kind == Formula_nodet::VAR || a->kind == Formula_nodet::PRIMED_VAR) && a->index != b->index)
      return false;
    for (size_t i = 0; const Formula_nodet *operand = a->operand(i); ++i) {
      const Formula_nodet *other = b->operand(i);
      if (!other)
        return false;
      pending.emplace_back(operand, other);
    }
  }
  return true;
}

} // namespace Sequential
} // namespace Sat

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger =
    Messenger::instance().getLogger("UniversalSATSummaryBuilder");
