// Per-loop variable records. Variable nodes are made for every SSA version;
// as no pass adds dependency edges between them, loops end without variable
// sets and with bound 0, but the checks on the loop's statements run (and a
// valid constrain clause sets the assignment's `constrainValid`). Set merging,
// phi propagation, dependencies and depths follow the groups when there are
// any; a dependency cycle is an error.

#include "analysis/Bounds.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include "analysis/ControlFlowGraph.h"
#include "ir/VariableCollectVisitor.h"
#include "sat/AssignedTranslateExpression.h"
#include "support/Messenger.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Sets are ordered by creation serial, so iteration order in the sets used for depth search does
// not depend on pointer values.
bool Bounds::VariableSetLess::operator()(const VariableSet *a, const VariableSet *b) const {
  return a->serial < b->serial;
}

// Every symbol that a loop's statements mention must be an SSA version; any other symbol raises
// std::bad_cast, which is how the checks below reject a statement.
static IST::SSASymbol *requireVersion(IST::Symbol *symbol) {
  auto *version = dynamic_cast<IST::SSASymbol *>(symbol);
  if (!version)
    throw std::bad_cast();
  return version;
}

Bounds::Loop::Loop(IST::ASTFunction *function, Block *head, std::size_t blockCount)
    : Loops::Loop(head, blockCount), function(function) {}

// The loop owns its variable nodes and variable sets.
Bounds::Loop::~Loop() {
  for (VariableNode *node : variables)
    delete node;
  for (VariableSet *set : variableSets)
    delete set;
}

// Counts the variables a set both uses and defines, e.g. used {x,i} and defined {i} give 1;
// differing widths, as before baseVariables has run, give 0.
static std::size_t commonBits(const Bounds::VariableSet &set) {
  if (set.usedVariables.size() != set.definedVariables.size())
    return 0;
  return (set.usedVariables & set.definedVariables).count();
}

static void printVersions(std::ostream &os, const boost::dynamic_bitset<> &versions, const IST &table) {
  const char *separator = "";
  for (std::size_t bit = versions.find_first(); bit != boost::dynamic_bitset<>::npos; bit = versions.find_next(bit)) {
    // A version index beyond the table prints "?".
    os << separator << (bit < table.ssaSymbols.size() ? table.ssaSymbols[bit]->getName() : std::string("?"));
    separator = ",";
  }
}

std::ostream &Bounds::Loop::print(std::ostream &os) const {
  Loops::Loop::print(os);
  os << " variable sets: ";
  const IST &table = *function->table;
  const char *separator = "";
  for (const VariableSet *set : variableSets) {
    // The printed factor is 2^b, with b the common-variable count, or 2^1 for an unconstrained
    // set; e.g. b=3 prints "2^3=8", while b of 64 or more prints 0 as the value.
    const std::size_t b = set->unconstrained ? 0 : commonBits(*set);
    const unsigned long long c = set->unconstrained ? 1ULL : (b < 64 ? 1ULL << b : 0ULL);
    os << separator << "2^" << (set->unconstrained ? 1 : b) << "=" << c << ":{";
    printVersions(os, set->definedVersions, table);
    os << "} = f(";
    if (set->unconstrained)
      os << "*";
    else
      printVersions(os, set->usedVersions, table);
    os << ")";
    separator = ", ";
  }
  if (!counters.empty()) {
    os << " counters=(";
    const char *counterSeparator = "";
    for (const auto &counter : counters) {
      os << counterSeparator << counter.size() << ":{";
      const char *nameSeparator = "";
      for (const IST::Symbol *symbol : counter) {
        os << nameSeparator << symbol->getName();
        nameSeparator = ",";
      }
      os << "}";
      counterSeparator = ",";
    }
    os << ")";
  }
  return os << ", bound=(" << bound << "))";
}

Bounds::Bounds(ControlFlowGraph *graph) : Loops(graph) {}

Bounds::~Bounds() = default;

// Factory override, so Loops builds Bounds::Loop objects; the static_casts elsewhere in this file
// rely on it.
Loops::Loop *Bounds::createLoop(IST::ASTFunction *function, Block *head, std::size_t blockCount) {
  return new Loop(function, head, blockCount);
}

// a depends on b when a uses a version that b defines; bitsets of differing widths never depend.
bool Bounds::dependsOn(const VariableSet &a, const VariableSet &b) {
  if (a.usedVersions.size() != b.definedVersions.size())
    return false;
  return a.usedVersions.intersects(b.definedVersions);
}

// Only loops not marked nested get variable sets and a bound; `current` names the loop being
// worked on for the helpers and is reset afterwards.
void Bounds::computeBounds() {
  clearLoops();
  findLoops();
  nestLoops();
  orderLoops();
  for (Loops::Loop *base : loopList) {
    current = static_cast<Loop *>(base);
    if (current->nested)
      continue;
    collectVariables();
    propagatePhis();
    computeDependencies();
    baseVariables();
    computeBound();
  }
  current = nullptr;
}

// Gives the bound of the first non-nested loop whose body holds the statement's block; 0 for a
// statement without a block or outside every such loop.
int Bounds::boundOf(const IST::ASTBase *statement) const {
  if (!statement || !statement->block)
    return 0;
  const std::size_t num = static_cast<std::size_t>(statement->block->num);
  for (const Loops::Loop *loop : loopList)
    if (!loop->nested && num < loop->body.size() && loop->body.test(num))
      return static_cast<const Loop *>(loop)->bound;
  return 0;
}

void Bounds::collectVariables() {
  const IST &table = *graph->function->table;
  // One node for each SSA version in the whole table, in table order, not only for versions used
  // in this loop.
  for (IST::SSASymbol *version : table.ssaSymbols) {
    VariableNode *node = new VariableNode;
    node->version = version;
    current->variables.push_back(node);
  }
  for (std::size_t bit = current->body.find_first(); bit != boost::dynamic_bitset<>::npos;
       bit = current->body.find_next(bit)) {
    IST::ASTBase *statement = graph->blocks[bit]->statement;
    if (!statement)
      continue;
    if (statement->kind == IST::ASSIGN)
      processAssignment(*statement->asAssign());
    else if (statement->kind == IST::ASSUME)
      checkVersions(statement->asAssume()->condition);
    processControlDependences(*statement);
  }
  buildSets();
}

void Bounds::processAssignment(IST::ASTAssign &statement) {
  // The left side and every variable on the right side must be SSA versions before the assignment
  // is translated.
  for (const IST::ASTAssign::Assignment &pair : statement.assignments) {
    requireVersion(pair.first);
    VariableCollectVisitor collector;
    pair.second->accept(collector);
    for (IST::ExprVar *occurrence : collector.variables)
      requireVersion(occurrence->symbol);
  }
  Sat::AssignedTranslateExpression translator;
  std::vector<IST::Symbol *> assigned;
  for (const IST::ASTAssign::Assignment &pair : statement.assignments) {
    translator.translate(*pair.second);
    translator.assign(pair.first);
    assigned.push_back(pair.first);
  }
  // A valid constrain clause has all its variables checked, primed ones included; otherwise only
  // its unprimed variables are checked.
  if (translator.isValid(statement.constrain)) {
    checkConstrain(statement.constrain);
    statement.constrainValid = true;
  } else {
    checkVersions(statement.constrain);
  }
}

void Bounds::checkVersions(const IST::ExprPtr &expression) {
  if (!expression)
    return;
  VariableCollectVisitor collector;
  expression->accept(collector);
  // Unprimed variables are checked once for each phi function of the loop head, so a head without
  // phi functions lets the expression pass unchecked.
  for (const auto &phi : current->head->phi) {
    (void)phi;
    for (IST::ExprVar *occurrence : collector.variables)
      if (!occurrence->primed)
        requireVersion(occurrence->symbol);
  }
}

// Checks every variable occurrence, primed or not.
void Bounds::checkConstrain(const IST::ExprPtr &expression) {
  if (!expression)
    return;
  VariableCollectVisitor collector;
  expression->accept(collector);
  for (IST::ExprVar *occurrence : collector.variables)
    requireVersion(occurrence->symbol);
}

// Only statements with pair uses are checked; every controlling block must hold a goto, or
// std::bad_cast is raised. The visited set is shared across all controlling gotos of this
// statement.
void Bounds::processControlDependences(IST::ASTBase &statement) {
  Block *block = statement.block;
  if (!block || block->pairUses.empty())
    return;
  Block::BlockSet visited;
  for (Block *b : block->cd) {
    if (!b->statement || b->statement == &statement)
      continue;
    if (b->statement->kind != IST::GOTO)
      throw std::bad_cast();
    checkGuards(statement, *b->statement->asGoto(), visited);
  }
}

// Worklist over the transitive control dependences of the goto. The visited set stops cycles, and
// a goto outside the current loop body ends that branch of the walk. Only guarded gotos trigger
// the version checks.
void Bounds::checkGuards(IST::ASTBase &statement, IST::ASTGoto &jump, Block::BlockSet &visited) {
  std::vector<IST::ASTGoto *> work{&jump};
  while (!work.empty()) {
    IST::ASTGoto *current_jump = work.back();
    work.pop_back();
    Block *block = current_jump->block;
    if (!block || !visited.insert(block).second)
      continue;
    const std::size_t num = static_cast<std::size_t>(block->num);
    if (num >= current->body.size() || !current->body.test(num))
      continue;
    if (current_jump->guard) {
      for (const auto &pairUse : statement.block->pairUses)
        requireVersion(pairUse.first->first);
      VariableCollectVisitor collector;
      current_jump->guard->accept(collector);
      for (IST::ExprVar *occurrence : collector.variables)
        requireVersion(occurrence->symbol);
    }
    for (Block *b : block->cd) {
      if (!b->statement || b->statement == current_jump)
        continue;
      if (b->statement->kind != IST::GOTO)
        throw std::bad_cast();
      work.push_back(b->statement->asGoto());
    }
  }
}

// A node with dependency edges yields a set that defines its version and uses the versions of its
// edges; an unconstrained node yields a set marked unconstrained; any other node yields none.
// Serials keep counting across loops.
void Bounds::buildSets() {
  const IST &table = *graph->function->table;
  const std::size_t versionCount = table.ssaSymbols.size();
  for (VariableNode *node : current->variables) {
    if (!node->edges.empty()) {
      VariableSet *set = new VariableSet;
      set->serial = nextSerial++;
      set->usedVersions.resize(versionCount);
      set->definedVersions.resize(versionCount);
      set->definedVersions.set(static_cast<std::size_t>(node->version->index));
      for (const auto &edge : node->edges)
        set->usedVersions.set(static_cast<std::size_t>(edge.second->version->index));
      current->variableSets.push_back(set);
    } else if (node->unconstrained) {
      VariableSet *set = new VariableSet;
      set->serial = nextSerial++;
      set->usedVersions.resize(versionCount);
      set->definedVersions.resize(versionCount);
      set->definedVersions.set(static_cast<std::size_t>(node->version->index));
      set->unconstrained = true;
      current->variableSets.push_back(set);
    }
  }
  mergeSets();
}

// Set j is folded into set i when they share used versions, when i uses what j defines, or when j
// uses what i defines; e.g. A defining x from y and B defining y merge into A. After an erase, j
// stays put so the next set moves into its slot.
void Bounds::mergeSets() {
  std::vector<VariableSet *> &sets = current->variableSets;
  if (sets.size() < 2)
    return;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::size_t j = i + 1;
    while (j < sets.size()) {
      VariableSet &a = *sets[i];
      VariableSet &b = *sets[j];
      const bool merge =
          a.usedVersions.intersects(b.usedVersions) || a.usedVersions.intersects(b.definedVersions) || dependsOn(b, a);
      if (!merge) {
        ++j;
        continue;
      }
      a.usedVersions |= b.usedVersions;
      a.definedVersions |= b.definedVersions;
      a.loopCarried = a.loopCarried || b.loopCarried;
      delete sets[j];
      sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
}

// Each phi of the loop body becomes a record with its result as defined and its operands as used.
// A set that defines an operand takes the result into its defined versions; otherwise a set that
// uses the result takes all operands into its used versions. A record from the loop head then
// marks the set loop-carried.
void Bounds::propagatePhis() {
  const IST &table = *graph->function->table;
  const std::size_t versionCount = table.ssaSymbols.size();
  struct Record {
    boost::dynamic_bitset<> defined;
    boost::dynamic_bitset<> used;
    bool head;
  };
  std::vector<Record> records;
  for (std::size_t bit = current->body.find_first(); bit != boost::dynamic_bitset<>::npos;
       bit = current->body.find_next(bit)) {
    Block *block = graph->blocks[bit];
    for (const auto &entry : block->phi) {
      const Block::PhiFunction &phi = *entry.second;
      Record record{boost::dynamic_bitset<>(versionCount), boost::dynamic_bitset<>(versionCount),
                    block == current->head};
      if (phi.result)
        record.defined.set(static_cast<std::size_t>(requireVersion(phi.result)->index));
      for (const auto &operand : phi.operands)
        record.used.set(static_cast<std::size_t>(requireVersion(operand.second)->index));
      records.push_back(std::move(record));
    }
  }
  for (VariableSet *set : current->variableSets)
    for (const Record &record : records) {
      bool extended = false;
      if (set->definedVersions.intersects(record.used)) {
        set->definedVersions |= record.defined;
        extended = true;
      } else if (set->usedVersions.intersects(record.defined)) {
        set->usedVersions |= record.used;
        extended = true;
      }
      if (extended && record.head)
        set->loopCarried = true;
    }
}

// For each pair at most one dependency is recorded: j on i is considered only when i does not
// depend on j.
void Bounds::computeDependencies() {
  std::vector<VariableSet *> &sets = current->variableSets;
  for (std::size_t i = 0; i < sets.size(); ++i)
    for (std::size_t j = i + 1; j < sets.size(); ++j) {
      if (dependsOn(*sets[i], *sets[j]))
        sets[i]->dependencies.insert(sets[j]);
      else if (dependsOn(*sets[j], *sets[i]))
        sets[j]->dependencies.insert(sets[i]);
    }
}

// Versions are mapped to their base symbols through getUniqueNumber, and both bitsets are sized to
// the symbol count, so commonBits compares equal widths.
void Bounds::baseVariables() {
  const IST &table = *graph->function->table;
  const std::size_t symbolCount = table.symbols.size();
  for (VariableSet *set : current->variableSets) {
    set->usedVariables.clear();
    set->usedVariables.resize(symbolCount);
    set->definedVariables.clear();
    set->definedVariables.resize(symbolCount);
    for (std::size_t bit = set->usedVersions.find_first(); bit != boost::dynamic_bitset<>::npos;
         bit = set->usedVersions.find_next(bit))
      set->usedVariables.set(static_cast<std::size_t>(table.ssaSymbols[bit]->getUniqueNumber()));
    for (std::size_t bit = set->definedVersions.find_first(); bit != boost::dynamic_bitset<>::npos;
         bit = set->definedVersions.find_next(bit))
      set->definedVariables.set(static_cast<std::size_t>(table.ssaSymbols[bit]->getUniqueNumber()));
  }
}

// Depth is the set's own factor plus the deepest dependency; a depth of 0 means not yet computed.
// Meeting a set still on the current path raises runtime_error. The factor is 1 for an
// unconstrained set, otherwise 2^common, capped at INT32_MAX from 31 up; e.g. common 2 and a
// dependency of depth 3 give 4+3=7.
int Bounds::computeDepth(VariableSet *set, std::set<VariableSet *, VariableSetLess> &visiting) {
  visiting.insert(set);
  int deepest = 0;
  for (VariableSet *dependency : set->dependencies) {
    int depth = dependency->depth;
    if (depth == 0) {
      if (visiting.count(dependency))
        throw std::runtime_error("cyclic dependency not allowed yet!");
      depth = computeDepth(dependency, visiting);
    }
    deepest = std::max(deepest, depth);
  }
  visiting.erase(set);
  const std::size_t common = commonBits(*set);
  const int own = set->unconstrained ? 1 : (common < 31 ? 1 << common : INT32_MAX);
  set->depth = own + deepest;
  return set->depth;
}

std::ostream &Bounds::printVariableSet(std::ostream &os, const VariableSet &set) const {
  const IST &table = *graph->function->table;
  const char *separator = "{";
  for (std::size_t bit = set.definedVariables.find_first(); bit != boost::dynamic_bitset<>::npos;
       bit = set.definedVariables.find_next(bit)) {
    os << separator << table.symbols[bit]->getName();
    separator = ",";
  }
  separator = "}=f(";
  // An unconstrained set prints "*" in place of its used variables.
  if (set.unconstrained)
    return os << "}=f(*)";
  bool any = false;
  for (std::size_t bit = set.usedVariables.find_first(); bit != boost::dynamic_bitset<>::npos;
       bit = set.usedVariables.find_next(bit)) {
    os << separator << table.symbols[bit]->getName();
    separator = ",";
    any = true;
  }
  if (any)
    os << ")";
  return os;
}

// Nested loops are left out; each outer loop prints its own line followed by its variable sets.
std::ostream &Bounds::print(std::ostream &os) const {
  os << "#Loops: " << loopList.size() << "\n";
  for (const Loops::Loop *base : loopList) {
    if (base->nested)
      continue;
    const Loop *loop = static_cast<const Loop *>(base);
    loop->print(os);
    const char *separator = " ";
    for (const VariableSet *set : loop->variableSets) {
      os << separator;
      printVariableSet(os, *set);
      separator = ", ";
    }
    os << "\n";
  }
  return os;
}

// The bound is the largest depth among the loop's sets, and 0 when the loop has none.
void Bounds::computeBound() {
  std::set<VariableSet *, VariableSetLess> visiting;
  int bound = 0;
  for (VariableSet *set : current->variableSets)
    bound = std::max(bound, set->depth != 0 ? set->depth : computeDepth(set, visiting));
  current->bound = bound;
}

// Kept sets forget their dependencies on deleted ones, so none dangles.
void Bounds::keepLoopCarriedSets() {
  // Sets marked loop-carried are kept and all others are deleted.
  std::vector<VariableSet *> kept;
  std::vector<VariableSet *> dropped;
  for (VariableSet *set : current->variableSets)
    (set->loopCarried ? kept : dropped).push_back(set);
  for (VariableSet *set : kept)
    for (VariableSet *gone : dropped)
      set->dependencies.erase(gone);
  for (VariableSet *set : dropped)
    delete set;
  current->variableSets.swap(kept);
}

// Assumption conditions get the same unprimed-variable check as in the loop walk.
void Bounds::checkAssumption(IST::ASTAssume &statement) { checkVersions(statement.condition); }

// Checks every variable of the expression, primed ones included.
void Bounds::checkAllVariables(const IST::ExprPtr &expression) { checkConstrain(expression); }

} // namespace Internal

// The component's logger; nothing is logged through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("Bounds");
