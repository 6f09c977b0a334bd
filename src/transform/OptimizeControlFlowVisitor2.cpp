// Control-flow optimisation on chunk graphs.
//
// A function is cut into one chunk per statement plus an entry and an exit
// chunk. The label (if any) is marked with a failing assertion, the returns
// are joined into one return in the exit chunk, skips and trivially true
// assertions and assumptions are dropped, and then four sweep steps run until
// none changes the graph: straight-line chunks are joined, chunks that no edge
// reaches are deleted, nondeterministic gotos are folded into guarded ones or
// dropped when they lead to one place only, and empty chunks are bypassed.
// The write-back lists the entry chunk first and then every other chunk in
// creation order, so the numbering is a function of the input alone.
//
// Two guards go beyond the plain rules: the entry chunk is never joined to a
// chunk before it (the function would lose its start), and an empty chunk
// whose only successor is itself (what a cycle of gotos shrinks to) keeps an
// unconditional goto to itself instead of being bypassed into nothing.
#include "transform/OptimizeControlFlowVisitor2.h"

#include "support/Messenger.h"
#include "support/ProblemStatistics.h"
#include "frontend/NodeStatement.h"
#include "sat/CheckNondetVisitor.h"
#include "sat/CompareExprVisitor.h"

#include <algorithm>
#include <cassert>
#include <ostream>
#include <string>
#include <utility>

namespace Internal {

typedef InternalSymbolTable IST;
typedef OptimizeControlFlowVisitor2 OCF;

namespace {

const auto optimizeLogger = Messenger::instance().getLogger("OptimizeControlFlowVisitor");

// Decides for one statement whether removeSkips drops it.
class RemoveSkipsVisitor : public InternalASTVisitor {
public:
  ~RemoveSkipsVisitor() override = default;

  void visit(IST::ASTAssert &statement) override { remove = statement.condition->kind == IST::CONST_TRUE; }
  void visit(IST::ASTAssign &) override {}
  void visit(IST::ASTAssume &statement) override {
    const int kind = statement.condition->kind;
    if (kind == IST::CONST_TRUE || kind == IST::NONDET) {
      remove = true;
      return;
    }
    Sat::CheckNondetVisitor checker;
    remove = checker.canBeTrue(statement.condition);
  }
  void visit(IST::ASTCall &) override {}
  void visit(IST::ASTDead &) override {}
  void visit(IST::ASTGoto &) override {}
  void visit(IST::ASTReturn &) override {}
  void visit(IST::ASTSkip &) override { remove = true; }
  void visit(IST::ASTAtomicBegin &) override {}
  void visit(IST::ASTAtomicEnd &) override {}
  void visit(IST::ASTThreadStart &) override {}
  void visit(IST::ASTThreadEnd &) override {}

  bool remove = false;
};

} // namespace

static void replaceAll(OCF::ChunkList &list, OCF::Chunk *from, OCF::Chunk *to) {
  std::replace(list.begin(), list.end(), from, to);
}

static void eraseAll(OCF::ChunkList &list, OCF::Chunk *chunk) {
  list.erase(std::remove(list.begin(), list.end(), chunk), list.end());
}

// Equivalence of two returned values; identical nodes (other than a
// nondeterministic choice) and equal variables need no solver.
static bool areEquivalentValues(const IST::ExprPtr &a, const IST::ExprPtr &b) {
  if (a == b && a->kind != IST::NONDET)
    return true;
  if (a->kind == IST::VAR && b->kind == IST::VAR && a->equals(*b))
    return true;
  Sat::CompareExprVisitor checker;
  return checker.areEquivalent(a, b);
}

// ---------------------------------------------------------------------------
// Chunks and the graph

namespace {

// Deletes a statement that leaves the program; a call also leaves its
// callee's list of call sites, which the analyses walk later.
void deleteStatement(IST::ASTBase *statement) {
  if (statement->kind == IST::CALL) {
    auto *call = static_cast<IST::ASTCall *>(statement);
    if (call->callee) {
      std::vector<IST::ASTCall *> &sites = call->callee->callSites;
      sites.erase(std::remove(sites.begin(), sites.end(), call), sites.end());
    }
  }
  delete statement;
}

} // namespace

OCF::Chunk::~Chunk() {
  for (IST::ASTBase *statement : stmts)
    deleteStatement(statement);
}

void OCF::Chunk::link(Chunk *other) {
  succ.push_back(other);
  other->pred.push_back(this);
}

std::ostream &OCF::Chunk::print(std::ostream &os) const {
  os << "[CHUNK@" << static_cast<const void *>(this) << "] (pred={";
  for (const Chunk *chunk : pred)
    os << static_cast<const void *>(chunk) << ",";
  os << "}, succ={";
  for (const Chunk *chunk : succ)
    os << static_cast<const void *>(chunk) << ",";
  os << "}, stmts={";
  for (const IST::ASTBase *statement : stmts)
    os << statement->number << ",";
  return os << "})";
}

void OCF::ChunkGraph::clear() {
  chunks.clear();
  storage.reset();
  storageSize = 0;
  storageUsed = 0;
  entry = nullptr;
  exit = nullptr;
  threadStarts.clear();
}

void OCF::ChunkGraph::reserve(size_t count) {
  clear();
  storage = std::make_unique<Chunk[]>(count);
  storageSize = count;
  chunks.reserve(count);
}

OCF::Chunk *OCF::ChunkGraph::append() {
  assert(storageUsed < storageSize && "chunk graph needs more room than reserved");
  Chunk *chunk = &storage[storageUsed++];
  chunks.push_back(chunk);
  return chunk;
}

void OCF::ChunkGraph::swap(ChunkGraph &other) {
  storage.swap(other.storage);
  std::swap(storageSize, other.storageSize);
  std::swap(storageUsed, other.storageUsed);
  chunks.swap(other.chunks);
  std::swap(entry, other.entry);
  std::swap(exit, other.exit);
  threadStarts.swap(other.threadStarts);
}

// ---------------------------------------------------------------------------
// Chunk builder

OCF::ChunkBuilder::ChunkBuilder() = default;

OCF::ChunkBuilder::~ChunkBuilder() = default;

void OCF::ChunkBuilder::build(IST::ASTFunction &function) {
  listed = function.statements;
  graph.reserve(listed.size() + 2);
  graph.entry = graph.append();
  graph.exit = graph.append();

  stmtChunk.clear();
  stmtChunk.reserve(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    // The position doubles as the lookup key; writeBack renumbers anyway.
    listed[i]->number = static_cast<int>(i);
    Chunk *chunk = graph.append();
    chunk->stmts.push_back(listed[i]);
    stmtChunk.push_back(chunk);
  }
  if (listed.empty())
    graph.entry->link(graph.exit);
  else
    graph.entry->link(stmtChunk.front());

  for (IST::ASTBase *statement : listed)
    statement->accept(*this);
  function.statements.clear();
  listed.clear();
  stmtChunk.clear();
}

OCF::Chunk *OCF::ChunkBuilder::chunkOf(IST::ASTBase *statement) const {
  if (statement == nullptr)
    return nullptr;
  const int number = statement->number;
  if (number < 0 || static_cast<size_t>(number) >= listed.size() || listed[number] != statement)
    return nullptr;
  return stmtChunk[number];
}

void OCF::ChunkBuilder::linkNext(IST::ASTBase &statement) {
  Chunk *successor = chunkOf(statement.getNext());
  if (successor != nullptr)
    chunkOf(&statement)->link(successor);
  statement.setNext(nullptr);
}

void OCF::ChunkBuilder::visit(IST::ASTAssert &statement) { linkNext(statement); }
void OCF::ChunkBuilder::visit(IST::ASTAssign &statement) { linkNext(statement); }
void OCF::ChunkBuilder::visit(IST::ASTAssume &statement) { linkNext(statement); }
void OCF::ChunkBuilder::visit(IST::ASTCall &statement) { linkNext(statement); }
void OCF::ChunkBuilder::visit(IST::ASTDead &statement) { linkNext(statement); }

void OCF::ChunkBuilder::visit(IST::ASTGoto &statement) {
  Chunk *chunk = chunkOf(&statement);
  for (IST::ASTBase *&target : statement.targets) {
    Chunk *targetChunk = chunkOf(target);
    if (targetChunk != nullptr)
      chunk->link(targetChunk);
    target = nullptr;
  }
}

void OCF::ChunkBuilder::visit(IST::ASTReturn &statement) { chunkOf(&statement)->link(graph.exit); }
void OCF::ChunkBuilder::visit(IST::ASTSkip &statement) { linkNext(statement); }
void OCF::ChunkBuilder::visit(IST::ASTAtomicBegin &statement) { linkNext(statement); }
void OCF::ChunkBuilder::visit(IST::ASTAtomicEnd &statement) { linkNext(statement); }

void OCF::ChunkBuilder::visit(IST::ASTThreadStart &statement) {
  linkNext(statement);
  // Not an edge: the new thread does not continue the starting one.
  Chunk *targetChunk = chunkOf(statement.target);
  if (targetChunk != nullptr) {
    targetChunk->threadTarget = true;
    graph.threadStarts[&statement] = targetChunk;
  }
  statement.target = nullptr;
}

void OCF::ChunkBuilder::visit(IST::ASTThreadEnd &statement) { statement.setNext(nullptr); }

// ---------------------------------------------------------------------------
// The optimiser

OCF::OptimizeControlFlowVisitor2(IST *program) : program(program) {}

OCF::~OptimizeControlFlowVisitor2() = default;

void OCF::optimize(bool rewriteReturns, const std::string &label) {
  for (IST::ASTFunction *function : program->functions) {
    currentFunction = function;
    if (function->statements.empty())
      continue;
    buildGraph(*function);
    markLabel(label);
    if (rewriteReturns)
      mergeReturns();
    removeSkips();
    bool changed = true;
    while (changed) {
      changed = mergeChunks();
      changed = removeUnreachableChunks() || changed;
      changed = simplifyGotos() || changed;
      changed = removeEmptyChunks() || changed;
    }
    keepDeadEnds();
    writeBack();
  }
  currentFunction = nullptr;
}

void OCF::buildGraph(IST::ASTFunction &function) {
  currentFunction = &function;
  ChunkBuilder builder;
  builder.build(function);
  graph.swap(builder.getGraph());
}

void OCF::markLabel(const std::string &label) {
  if (label.empty())
    return;
  for (Chunk *chunk : graph.chunks) {
    if (chunk->stmts.empty())
      continue;
    IST::ASTBase *statement = chunk->stmts.front();
    NodeStatement *parseStatement = statement->getStmt();
    if (parseStatement == nullptr)
      continue;
    const std::vector<std::string> &labels = parseStatement->labels;
    if (std::find(labels.begin(), labels.end(), label) == labels.end())
      continue;
    auto *assertion = new IST::ASTAssert(currentFunction, parseStatement, IST::constFalse());
    chunk->stmts.insert(chunk->stmts.begin(), assertion);
    currentFunction->statementMap[parseStatement] = assertion;
    statement->clearStmt();
  }
}

void OCF::mergeReturns() {
  std::vector<IST::ASTReturn *> returns;
  for (Chunk *predecessor : graph.exit->pred) {
    if (predecessor == graph.entry || predecessor->stmts.empty())
      continue;
    if (IST::ASTReturn *returnStatement = predecessor->stmts.back()->asReturn())
      returns.push_back(returnStatement);
  }
  if (returns.size() < 2)
    return;

  // Value positions whose expressions differ between two returns.
  const size_t valueCount = returns.front()->values.size();
  std::vector<bool> differing(valueCount, false);
  for (size_t p = 0; p < returns.size(); ++p) {
    for (size_t q = p + 1; q < returns.size(); ++q) {
      for (size_t i = 0; i < valueCount; ++i) {
        if (differing[i])
          continue;
        if (i >= returns[p]->values.size() || i >= returns[q]->values.size() ||
            !areEquivalentValues(returns[p]->values[i], returns[q]->values[i]))
          differing[i] = true;
      }
    }
  }

  std::vector<IST::Symbol *> resultVars(valueCount, nullptr);
  bool hasResultVar = false;
  for (size_t i = 0; i < valueCount; ++i) {
    if (!differing[i])
      continue;
    auto *variable = new IST::SimpleSymbol(nullptr, "r" + std::to_string(i), currentFunction, IST::LOCAL);
    currentFunction->addSymbol(variable);
    resultVars[i] = variable;
    hasResultVar = true;
  }

  IST::ExprList values;
  values.reserve(valueCount);
  for (size_t i = 0; i < valueCount; ++i) {
    if (resultVars[i] != nullptr)
      values.push_back(std::make_shared<IST::ExprVar>(resultVars[i], /*primed=*/false));
    else
      values.push_back(returns.front()->values[i]);
  }
  auto *joined = new IST::ASTReturn(currentFunction, nullptr, std::move(values));
  graph.exit->stmts.push_back(joined);

  for (Chunk *predecessor : graph.exit->pred) {
    if (predecessor->stmts.empty())
      continue;
    IST::ASTReturn *returnStatement = predecessor->stmts.back()->asReturn();
    if (returnStatement == nullptr || returnStatement == joined)
      continue;
    predecessor->stmts.pop_back();
    if (!returnStatement->values.empty() && hasResultVar) {
      std::vector<IST::ASTAssign::Assignment> assignments;
      for (size_t i = 0; i < valueCount && i < returnStatement->values.size(); ++i) {
        if (resultVars[i] != nullptr)
          assignments.emplace_back(resultVars[i], returnStatement->values[i]);
      }
      predecessor->stmts.push_back(
          new IST::ASTAssign(currentFunction, returnStatement->getStmt(), std::move(assignments), IST::constTrue()));
    }
    if (NodeStatement *parseStatement = returnStatement->getStmt())
      currentFunction->statementMap[parseStatement] = joined;
    delete returnStatement;
  }
}

void OCF::removeSkips() {
  for (Chunk *chunk : graph.chunks) {
    auto &stmts = chunk->stmts;
    size_t kept = 0;
    for (size_t i = 0; i < stmts.size(); ++i) {
      RemoveSkipsVisitor decision;
      stmts[i]->accept(decision);
      if (decision.remove)
        delete stmts[i];
      else
        stmts[kept++] = stmts[i];
    }
    stmts.resize(kept);
  }
}

bool OCF::mergeChunks() {
  bool changed = false;
  for (Chunk *chunk : graph.chunks) {
    if (chunk->succ.size() != 1)
      continue;
    Chunk *successor = chunk->succ.front();
    if (successor->pred.size() != 1)
      continue;
    if (!chunk->stmts.empty() && chunk->stmts.back()->kind == IST::GOTO)
      continue;
    if (successor == chunk || successor == graph.exit || successor == graph.entry || successor->threadTarget)
      continue;
    chunk->stmts.insert(chunk->stmts.end(), successor->stmts.begin(), successor->stmts.end());
    successor->stmts.clear();
    chunk->succ = std::move(successor->succ);
    successor->succ.clear();
    successor->pred.clear();
    successor->mergedInto = chunk;
    changed = true;
  }
  if (changed)
    repairPreds();
  return changed;
}

void OCF::repairPreds() {
  for (Chunk *chunk : graph.chunks) {
    if (chunk->removed)
      continue;
    size_t kept = 0;
    for (Chunk *predecessor : chunk->pred) {
      while (predecessor->mergedInto != nullptr)
        predecessor = predecessor->mergedInto;
      if (!predecessor->removed)
        chunk->pred[kept++] = predecessor;
    }
    chunk->pred.resize(kept);
  }
  for (Chunk *chunk : graph.chunks)
    chunk->mergedInto = nullptr;
}

void OCF::removeChunk(Chunk *chunk) {
  for (IST::ASTBase *statement : chunk->stmts)
    deleteStatement(statement);
  chunk->stmts.clear();
  chunk->succ.clear();
  chunk->pred.clear();
  chunk->removed = true;
}

void OCF::dropChunks() {
  auto &chunks = graph.chunks;
  chunks.erase(std::remove_if(chunks.begin(), chunks.end(), [](const Chunk *chunk) { return chunk->removed; }),
               chunks.end());
}

bool OCF::removeUnreachableChunks() {
  bool changed = false;
  for (Chunk *chunk : graph.chunks) {
    if (!chunk->pred.empty() || chunk == graph.entry || chunk == graph.exit || chunk->threadTarget)
      continue;
    for (Chunk *successor : chunk->succ)
      eraseAll(successor->pred, chunk);
    removeChunk(chunk);
    changed = true;
  }
  if (changed)
    dropChunks();
  return changed;
}

bool OCF::simplifyGotos() {
  bool changed = false;
  for (Chunk *chunk : graph.chunks) {
    if (chunk->stmts.empty())
      continue;
    IST::ASTGoto *jump = chunk->stmts.back()->asGoto();
    if (jump == nullptr || jump->guard)
      continue;

    if (chunk->succ.size() == 2) {
      Chunk *first = chunk->succ[0];
      Chunk *second = chunk->succ[1];
      IST::ASTAssume *firstAssume = first->stmts.empty() ? nullptr : first->stmts.front()->asAssume();
      IST::ASTAssume *secondAssume = second->stmts.empty() ? nullptr : second->stmts.front()->asAssume();
      if (firstAssume != nullptr && secondAssume != nullptr) {
        if (first->pred.size() > 1 || second->pred.size() > 1)
          continue;
        Sat::CompareExprVisitor checker;
        if (!checker.areComplementary(firstAssume->condition, secondAssume->condition))
          continue;
        jump->guard = firstAssume->condition;
        first->stmts.erase(first->stmts.begin());
        second->stmts.erase(second->stmts.begin());
        delete firstAssume;
        delete secondAssume;
        ++ProblemStatistics::instance()->transformedAssertions;
        changed = true;
        continue;
      }
    }

    if (chunk->succ.empty())
      continue;
    Chunk *destination = chunk->succ.front();
    if (destination == chunk)
      continue;
    if (std::any_of(chunk->succ.begin(), chunk->succ.end(), [destination](Chunk *c) { return c != destination; }))
      continue;
    // The destination keeps one pred entry per former target.
    chunk->succ.resize(1);
    chunk->stmts.pop_back();
    delete jump;
    changed = true;
  }
  return changed;
}

bool OCF::removeEmptyChunks() {
  bool changed = false;
  bool removed = false;
  for (Chunk *chunk : graph.chunks) {
    if (!chunk->stmts.empty() || chunk->succ.empty())
      continue;
    Chunk *successor = chunk->succ.front();
    if (successor == chunk) {
      // All that is left of a cycle of jumps: it stays a jump to itself.
      chunk->stmts.push_back(new IST::ASTGoto(currentFunction, nullptr, nullptr));
      changed = true;
      continue;
    }
    if (chunk->threadTarget) {
      for (auto &start : graph.threadStarts) {
        if (start.second == chunk)
          start.second = successor;
      }
      successor->threadTarget = true;
    }
    // The chunk's own entries in successor->pred go in repairPreds. Entries
    // of chunks removed earlier in this sweep are left behind here: passed
    // on, a chain of n empty chunks would carry up to n of them each.
    for (Chunk *predecessor : chunk->pred) {
      if (predecessor->removed)
        continue;
      replaceAll(predecessor->succ, chunk, successor);
      successor->pred.push_back(predecessor);
    }
    if (chunk == graph.entry)
      graph.entry = successor;
    removeChunk(chunk);
    removed = true;
    changed = true;
  }
  if (removed) {
    repairPreds();
    dropChunks();
  }
  return changed;
}

// A function that returns values may end without a return: its last chunk
// has no successor. Once emptied, jumps into it would have no target, so it
// keeps one skip that ends the path, as the unoptimised program does.
void OCF::keepDeadEnds() {
  for (Chunk *chunk : graph.chunks) {
    if (chunk == graph.exit || !chunk->stmts.empty() || !chunk->succ.empty())
      continue;
    if (chunk->pred.empty() && chunk != graph.entry && !chunk->threadTarget)
      continue;
    chunk->stmts.push_back(new IST::ASTSkip(currentFunction, nullptr));
  }
}

void OCF::writeBack() {
  for (Chunk *chunk : graph.chunks) {
    auto &stmts = chunk->stmts;
    for (size_t i = 0; i < stmts.size(); ++i) {
      if (IST::ASTThreadStart *start = stmts[i]->asThreadStart()) {
        auto found = graph.threadStarts.find(start);
        if (found != graph.threadStarts.end())
          start->target = found->second->first();
      }
      if (i > 0)
        stmts[i - 1]->setNext(stmts[i]);
    }
    if (chunk->succ.empty() || stmts.empty())
      continue;
    IST::ASTBase *last = stmts.back();
    Chunk *firstSuccessor = chunk->succ.front();
    if (firstSuccessor == graph.exit && last->kind == IST::RETURN)
      continue;
    if (IST::ASTGoto *jump = last->asGoto()) {
      jump->targets.clear();
      for (Chunk *successor : chunk->succ)
        jump->targets.push_back(successor->first());
    } else {
      last->setNext(firstSuccessor->first());
    }
  }

  std::vector<IST::ASTBase *> &statements = currentFunction->statements;
  statements.clear();
  statements.insert(statements.end(), graph.entry->stmts.begin(), graph.entry->stmts.end());
  for (Chunk *chunk : graph.chunks) {
    if (chunk != graph.entry)
      statements.insert(statements.end(), chunk->stmts.begin(), chunk->stmts.end());
  }
  for (size_t i = 0; i < statements.size(); ++i)
    statements[i]->number = static_cast<int>(i);
  for (Chunk *chunk : graph.chunks)
    chunk->stmts.clear();
  graph.clear();
}

std::ostream &OCF::print(std::ostream &os) const {
  // Outside a function's chunk form there is no entry or exit chunk.
  auto printChunk = [&os](const Chunk *chunk) -> std::ostream & { return chunk ? chunk->print(os) : os << "<none>"; };
  os << "[OPTIMIZECONTROLFLOWVISITOR2@" << static_cast<const void *>(this) << "]\n";
  os << "entry: ";
  printChunk(graph.entry) << "\n";
  os << "exit: ";
  printChunk(graph.exit) << "\n";
  for (const Chunk *chunk : graph.chunks)
    chunk->print(os) << "\n";
  return os;
}

} // namespace Internal
