// Loop restructuring by macro-block reduction and node splitting. Macro
// blocks are ordered by creation, so which predecessor keeps a split block is
// the same in every run. The copies that splitting makes are appended to the
// function; only the first statement's copy is ever entered, and it continues
// into the original statements.

#include "analysis/NaturalLoopsVisitor.h"

#include <iterator>

#include "ir/CloneStmtVisitor.h"
#include "ir/RetargetStmtVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Compares serial, not index: index is the list size when a block is made, so once merging has
// deleted blocks a new block can share an index with a live one, while serial only grows.
bool NaturalLoopsVisitor::MacroBlockLess::operator()(const MacroBlock *a, const MacroBlock *b) const {
  return a->serial < b->serial;
}

NaturalLoopsVisitor::NaturalLoopsVisitor(IST &program) : program(program) {}

NaturalLoopsVisitor::~NaturalLoopsVisitor() { clear(); }

void NaturalLoopsVisitor::run() {
  for (IST::ASTFunction *function : program.functions)
    restructure(*function);
}

// nextSerial is not reset by clear, so serials keep rising across the functions of one run; each
// block stays owned by macroBlocks until it is merged away or cleared.
NaturalLoopsVisitor::MacroBlock *NaturalLoopsVisitor::newBlock() {
  MacroBlock *block = new MacroBlock;
  block->index = static_cast<int>(macroBlocks.size());
  block->serial = nextSerial++;
  macroBlocks.push_back(block);
  return block;
}

void NaturalLoopsVisitor::addEdge(MacroBlock *from, MacroBlock *to) {
  from->succ.insert(to);
  to->pred.insert(from);
}

// Null for a null statement or for one with no entry in blockOf, such as a jump target outside the
// function's statement list.
NaturalLoopsVisitor::MacroBlock *NaturalLoopsVisitor::blockFor(const IST::ASTBase *statement) const {
  auto found = statement ? blockOf.find(statement) : blockOf.end();
  return found == blockOf.end() ? nullptr : found->second;
}

void NaturalLoopsVisitor::restructure(IST::ASTFunction &function) {
  clear();
  for (IST::ASTBase *statement : function.statements) {
    MacroBlock *block = newBlock();
    block->stmts.push_back(statement);
    blockOf[statement] = block;
  }
  // Edges are added only after every statement has its block, because a fall-through or a jump may
  // point to a later statement.
  for (IST::ASTBase *statement : function.statements)
    statement->accept(*this);
  bool reduced = false;
  // Example: s1 goto {s2,s3}, s2 goto s3, s3 goto s2 gives s2 and s3 two predecessors each, so
  // nothing merges; splitting s2 detaches s1, and s2, left with the single predecessor s3, merges
  // in the following round.
  for (;;) {
    // Both reductions run on every round; combining the two calls with || would skip mergeBlocks
    // whenever self edges were removed.
    const bool removed = removeSelfEdges();
    const bool merged = mergeBlocks();
    if (merged || removed)
      continue;
    if (macroBlocks.size() <= 1) {
      reduced = true;
      break;
    }
    // Reached only with several blocks and nothing left to merge; false means no block has two
    // predecessors, so the loop ends and the function stays unmarked.
    if (!splitNode())
      break;
  }
  // Frees the macro blocks only; the function's statements, including the copies made by
  // splitting, stay.
  clear();
  if (reduced)
    function.restructured = true;
}

// Reports true only when a successor entry went away; the matching predecessor entry is erased
// too, so succ and pred stay mirror images.
bool NaturalLoopsVisitor::removeSelfEdges() {
  bool shrank = false;
  for (MacroBlock *block : macroBlocks) {
    if (block->succ.erase(block) != 0)
      shrank = true;
    block->pred.erase(block);
  }
  return shrank;
}

bool NaturalLoopsVisitor::mergeBlocks() {
  bool merged = false;
  // next is taken before the erase, since erasing invalidates only that list iterator; blocks with
  // no predecessor or several are kept.
  for (auto it = macroBlocks.begin(); it != macroBlocks.end();) {
    MacroBlock *s = *it;
    auto next = std::next(it);
    if (s->pred.size() != 1) {
      it = next;
      continue;
    }
    MacroBlock *p = *s->pred.begin();
    if (p == s) {
      // Its only entry is its own back edge: nothing reaches it any more.
      for (MacroBlock *t : s->succ)
        if (t != s)
          t->pred.erase(s);
      for (IST::ASTBase *statement : s->stmts)
        blockOf.erase(statement);
    } else {
      // s has the single predecessor p, so it has no self edge.
      for (IST::ASTBase *statement : s->stmts)
        blockOf[statement] = p;
      // Merging can give p a self edge when s led back to p; removeSelfEdges drops it in the next
      // round.
      p->stmts.insert(p->stmts.end(), s->stmts.begin(), s->stmts.end());
      p->succ.erase(s);
      s->pred.erase(p);
      for (MacroBlock *t : s->succ) {
        p->succ.insert(t);
        t->pred.insert(p);
        t->pred.erase(s);
      }
    }
    macroBlocks.erase(it);
    delete s;
    merged = true;
    it = next;
  }
  return merged;
}

// Example: n with predecessors {a,b,c} in serial order: a, then b, each lose their edge to n and
// get a new block with n's successors; c alone keeps n.
bool NaturalLoopsVisitor::splitNode() {
  MacroBlock *n = nullptr;
  for (MacroBlock *block : macroBlocks)
    if (block->pred.size() >= 2) {
      n = block;
      break;
    }
  if (!n)
    return false;
  while (n->pred.size() >= 2) {
    MacroBlock *d = *n->pred.begin();
    d->succ.erase(n);
    n->pred.erase(d);
    MacroBlock *v = cloneMacroBlock(d, n);
    addEdge(d, v);
    for (MacroBlock *f : n->succ)
      addEdge(v, f);
  }
  return true;
}

// Every statement of block is cloned; copies other than gotos take the original's next, so after a
// copy control runs on into the original statements. Retargeting the predecessor's statements
// through the original-to-copy map sends its jumps into the copies instead of the originals.
NaturalLoopsVisitor::MacroBlock *NaturalLoopsVisitor::cloneMacroBlock(MacroBlock *predecessor, MacroBlock *block) {
  MacroBlock *copyBlock = newBlock();
  RetargetStmtVisitor::ReplacementMap copies;
  for (IST::ASTBase *x : block->stmts) {
    CloneStmtVisitor cloner;
    x->accept(cloner);
    IST::ASTBase *copy = cloner.result;
    cloner.result = nullptr;
    if (copy->kind != IST::GOTO)
      copy->setNext(x->getNext());
    x->owner->addStatement(copy, /*registerOrigin=*/false, /*linkPrevious=*/false);
    copies[x] = copy;
  }
  RetargetStmtVisitor retarget(copies);
  for (IST::ASTBase *statement : predecessor->stmts)
    statement->accept(retarget);
  return copyBlock;
}

void NaturalLoopsVisitor::addStatements(MacroBlock *block, const std::vector<IST::ASTBase *> &statements) {
  for (IST::ASTBase *statement : statements)
    blockOf[statement] = block;
  block->stmts.insert(block->stmts.end(), statements.begin(), statements.end());
}

// Example output: [MACROBLOCK] (index=2, stmts={4,5}, succ={3}, pred={0,1}); neighbours print by
// index, in serial order.
std::ostream &NaturalLoopsVisitor::print(const MacroBlock *block, std::ostream &os) const {
  os << "[MACROBLOCK] (index=" << block->index << ", stmts={";
  const char *separator = "";
  for (const IST::ASTBase *statement : block->stmts) {
    os << separator << statement->number;
    separator = ",";
  }
  os << "}, succ={";
  separator = "";
  for (const MacroBlock *s : block->succ) {
    os << separator << s->index;
    separator = ",";
  }
  os << "}, pred={";
  separator = "";
  for (const MacroBlock *p : block->pred) {
    os << separator << p->index;
    separator = ",";
  }
  return os << "})";
}

void NaturalLoopsVisitor::clear() {
  for (MacroBlock *block : macroBlocks)
    delete block;
  macroBlocks.clear();
  blockOf.clear();
}

// A statement without a next, or whose next has no block, adds no edge.
void NaturalLoopsVisitor::addFallThrough(IST::ASTBase &statement) {
  MacroBlock *from = blockFor(&statement);
  MacroBlock *to = blockFor(statement.getNext());
  if (from && to)
    addEdge(from, to);
}

void NaturalLoopsVisitor::visit(IST::ASTAssert &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTAssign &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTAssume &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTCall &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTDead &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTSkip &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTAtomicBegin &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTAtomicEnd &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTThreadStart &statement) { addFallThrough(statement); }
void NaturalLoopsVisitor::visit(IST::ASTThreadEnd &statement) { addFallThrough(statement); }
// A return adds no edge: control leaves the function.
void NaturalLoopsVisitor::visit(IST::ASTReturn &) {}

// One edge per target that has a block; repeated targets collapse in the succ set, and the goto's
// next is not followed.
void NaturalLoopsVisitor::visit(IST::ASTGoto &statement) {
  MacroBlock *from = blockFor(&statement);
  if (!from)
    return;
  for (IST::ASTBase *target : statement.targets)
    if (MacroBlock *to = blockFor(target))
      addEdge(from, to);
}

} // namespace Internal
