// The analysis against a literal reference: repeated sweeps in statement order
// over random programs with loops, calls, recursion, thread starts and atomic
// sections must reach exactly the same sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "ir/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SetCycleInformation.h"
#include "frontend/ParseProgram.h"
#include "support/ProgramText.h"

using namespace AnalysisTest;

namespace {

// Variable sets as the analysis stores them. The width decides whether a set covers globals only
// or globals plus a function's locals.
typedef IST::VariableSet Set;

// Deterministic generator: the same seed always gives the same program, so a failing seed can be
// replayed.
struct Random {
  std::uint64_t state;
  explicit Random(std::uint64_t seed) : state(seed * 2654435761u + 1) {}
  // Each step is a 64-bit multiply-add that wraps. The bits from 33 up are reduced modulo bound,
  // giving a value in [0, bound), so bound must not be zero.
  unsigned next(unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

// Copies the bits below g, the global indices, into a set of the given width and drops locals; the
// width lets the result join either global-only or full-width sets. Example: bits {0, 2, 3} with g
// = 2 and width 2 give {0}. The size check allows a source shorter than g.
Set globalPart(const Set &s, std::size_t g, std::size_t width) {
  Set r(width);
  for (std::size_t i = 0; i < g && i < s.size(); ++i)
    if (s[i])
      r.set(i);
  return r;
}

// Returns the statements of the CFG successor blocks, skipping blocks that carry no statement; the
// result is empty when only such blocks follow.
std::vector<IST::ASTBase *> successorStatements(const IST::ASTBase *s) {
  std::vector<IST::ASTBase *> result;
  for (const Internal::Block *b : s->block->succ)
    if (b->statement)
      result.push_back(b->statement);
  return result;
}

// Returns the first RETURN among the blocks before the function's exit. It gives nullptr when no
// return reaches the exit, as in a function ending with a thread end; the call equations then take
// nothing as live after the return.
IST::ASTBase *firstReturn(const IST::ASTFunction *f) {
  for (const Internal::Block *b : f->controlFlowGraph->exit->pred)
    if (b->statement && b->statement->kind == IST::RETURN)
      return b->statement;
  return nullptr;
}

// Returns the entry statement of the function that a THREAD_START launches, or nullptr for any
// other statement kind, a null function or a function without statements.
IST::ASTBase *startedEntry(const IST::ASTBase *s) {
  if (s->kind != IST::THREAD_START)
    return nullptr;
  const IST::ASTFunction *f = s->asThreadStart()->function;
  return f && !f->statements.empty() ? f->statements.front() : nullptr;
}

// Sweeps of the four steps on the statement-local sets the analysis left.
void referenceSweeps(IST &program) {
  // Every derived set, and each function's summaries, is cleared to its width: statement sets to
  // globals plus locals, access sets to globals. use, def, mod and the read and write of ordinary
  // statements stay as the analysis left them and feed the equations. An atomic begin's read and
  // write are cleared because the last step rebuilds them from its section.
  const std::size_t g = program.globals.symbols.size();
  for (IST::ASTFunction *f : program.functions) {
    const std::size_t w = g + f->symbols.size();
    for (IST::ASTBase *s : f->statements) {
      for (Set *set : {&s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut, &s->localLiveIn, &s->localLiveOut, &s->ref,
                       &s->cumulatedMod})
        *set = Set(w);
      for (Set *set : {&s->readInfty, &s->writeInfty, &s->atomicRead, &s->atomicWrite})
        *set = Set(g);
      if (s->kind == IST::ATOMIC_BEGIN) {
        s->read = Set(g);
        s->write = Set(g);
      }
    }
    f->use = f->def = f->ref = f->mod = Set(g);
  }
  // Phase 1 computes local liveness and dead sets. Each sweep walks every function backwards and
  // applies in = use ∪ (out − def) and dead = def ∪ (deadOut − use). The loop stops after a sweep
  // that changes nothing.
  for (bool changed = true; changed;) {
    changed = false;
    for (IST::ASTFunction *f : program.functions) {
      const std::size_t w = g + f->symbols.size();
      for (std::size_t i = f->statements.size(); i-- > 0;) {
        IST::ASTBase *s = f->statements[i];
        Set in = s->use | (s->localLiveOut - s->def);
        Set dead = s->def | (s->deadOut - s->use);
        Set out(w), deadOut(w);
        IST::ASTFunction *callee = s->kind == IST::CALL ? s->asCall()->callee : nullptr;
        // For a call of a function with statements, globals come from the callee and locals from
        // the statement after the call. bracket is what is live after the callee's return, minus
        // what the callee assigns before reading, plus what it reads first. Example: with entry
        // reads {h}, entry deadIn {g} and return localLiveOut {g, h}, bracket is ({g, h} − {g}) ∪
        // {h} = {h}.
        if (callee && !callee->statements.empty()) {
          IST::ASTBase *e = callee->statements.front();
          IST::ASTBase *r = firstReturn(callee);
          Set bracket = r ? (r->localLiveOut - e->deadIn) | e->localLiveIn : e->localLiveIn;
          // The callee reads before the call assigns its targets.
          const Set calleeReads = globalPart(e->localLiveIn, g, w);
          in |= calleeReads;
          // A call target that the callee reads before the call assigns it is not dead before the
          // call.
          dead -= s->def & calleeReads;
          Set localMask(w);
          for (std::size_t b = g; b < w; ++b)
            localMask.set(b);
          out = globalPart(bracket, g, w) | (s->getNext()->localLiveIn & localMask);
          deadOut = globalPart(e->deadIn, g, w) | (s->getNext()->deadIn & localMask);
        } else if (s->kind == IST::RETURN) {
          out = s->localLiveOut;
          for (IST::ASTCall *k : f->callSites)
            out |= globalPart(k->localLiveIn, g, w);
        } else {
          auto next = successorStatements(s);
          // A statement without successors ends the thread, so every variable is dead after it.
          // Otherwise a variable is dead after the statement only if it is dead before every
          // successor, hence the intersection.
          if (next.empty())
            deadOut.set();
          else
            deadOut = next.front()->deadIn;
          for (IST::ASTBase *t : next) {
            out |= t->localLiveIn;
            deadOut &= t->deadIn;
          }
          // A started thread may read a global before anyone assigns it.
          if (IST::ASTBase *e = startedEntry(s)) {
            out |= globalPart(e->localLiveIn, g, w);
            // Locals stay as the starter's own successors give them. A global stays dead only if
            // the started thread also assigns it before reading it.
            Set keep = globalPart(e->deadIn, g, w);
            for (std::size_t b = g; b < w; ++b)
              keep.set(b);
            deadOut &= keep;
          }
        }
        // Any difference in the four sets forces another sweep.
        changed |= in != s->localLiveIn || dead != s->deadIn || out != s->localLiveOut || deadOut != s->deadOut;
        s->localLiveIn = in;
        s->deadIn = dead;
        s->localLiveOut = out;
        s->deadOut = deadOut;
      }
    }
  }
  // Function summaries are the global part of the entry's phase-1 sets, and they are set before
  // phase 2 uses them.
  for (IST::ASTFunction *f : program.functions)
    if (!f->statements.empty()) {
      f->use = globalPart(f->statements.front()->localLiveIn, g, g);
      f->def = globalPart(f->statements.front()->deadIn, g, g);
    }
  // Phase 2 computes liveness across calls. A call adds the callee's use before it; after it, it
  // keeps what is live after the callee's return or at the next statement, minus the callee's def,
  // plus the callee's use. Returns and thread starts feed liveness as in phase 1.
  for (bool changed = true; changed;) {
    changed = false;
    for (IST::ASTFunction *f : program.functions) {
      const std::size_t w = g + f->symbols.size();
      for (std::size_t i = f->statements.size(); i-- > 0;) {
        IST::ASTBase *s = f->statements[i];
        Set in = s->use | (s->liveOut - s->def);
        Set out(w);
        IST::ASTFunction *callee = s->kind == IST::CALL ? s->asCall()->callee : nullptr;
        if (callee && !callee->statements.empty()) {
          IST::ASTBase *r = firstReturn(callee);
          Set rr = r ? globalPart(r->liveOut, g, w) : Set(w);
          in |= globalPart(callee->use, g, w);
          out = ((rr | s->getNext()->liveIn) - globalPart(callee->def, g, w)) | globalPart(callee->use, g, w);
        } else if (s->kind == IST::RETURN) {
          out = s->liveOut;
          for (IST::ASTCall *k : f->callSites)
            out |= globalPart(k->liveIn, g, w);
        } else {
          for (IST::ASTBase *t : successorStatements(s))
            out |= t->liveIn;
          if (IST::ASTBase *e = startedEntry(s))
            out |= globalPart(e->liveIn, g, w);
        }
        changed |= in != s->liveIn || out != s->liveOut;
        s->liveIn = in;
        s->liveOut = out;
      }
    }
  }
  // Phase 3 runs forward. Each statement's cumulatedMod and ref join its own mod and use with
  // every predecessor's sets, and after a call also with the callee's mod and ref. Each return
  // adds its global part to the function's mod and ref, which only grow inside the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (IST::ASTFunction *f : program.functions) {
      const std::size_t w = g + f->symbols.size();
      for (IST::ASTBase *s : f->statements) {
        Set c = s->mod, r = s->use;
        for (const Internal::Block *q : s->block->pred) {
          if (!q->statement)
            continue;
          c |= q->statement->cumulatedMod;
          r |= q->statement->ref;
          if (q->statement->kind == IST::CALL) {
            c |= globalPart(q->statement->asCall()->callee->mod, g, w);
            r |= globalPart(q->statement->asCall()->callee->ref, g, w);
          }
        }
        if (s->kind == IST::RETURN) {
          f->mod |= globalPart(c, g, g);
          f->ref |= globalPart(r, g, g);
        }
        changed |= c != s->cumulatedMod || r != s->ref;
        s->cumulatedMod = c;
        s->ref = r;
      }
    }
  }
  // Phase 4 runs backward. readInfty and writeInfty gather what may be read or written from this
  // statement on: its own accesses, its successors' sets, and the entry of a function entered by
  // call or by thread start.
  for (bool changed = true; changed;) {
    changed = false;
    for (IST::ASTFunction *f : program.functions)
      for (std::size_t i = f->statements.size(); i-- > 0;) {
        IST::ASTBase *s = f->statements[i];
        IST::ASTFunction *entered = s->kind == IST::CALL           ? s->asCall()->callee
                                    : s->kind == IST::THREAD_START ? s->asThreadStart()->function
                                                                   : nullptr;
        IST::ASTBase *e = entered && !entered->statements.empty() ? entered->statements.front() : nullptr;
        Set ri = s->readInfty | s->read, wi = s->writeInfty | s->write;
        Set ar = s->atomicRead, aw = s->atomicWrite;
        if (e) {
          ri |= e->readInfty;
          wi |= e->writeInfty;
        }
        for (IST::ASTBase *t : successorStatements(s)) {
          ri |= t->readInfty;
          wi |= t->writeInfty;
        }
        // An atomic end adds nothing to its own atomic sets, so accesses after it never flow back
        // into the section before it. Only calls, not thread starts, carry the entered function's
        // atomic accesses.
        if (s->kind != IST::ATOMIC_END) {
          ar |= s->read;
          aw |= s->write;
          if (e && s->kind == IST::CALL) {
            ar |= e->atomicRead;
            aw |= e->atomicWrite;
          }
          for (IST::ASTBase *t : successorStatements(s)) {
            ar |= t->atomicRead;
            aw |= t->atomicWrite;
          }
        }
        changed |= ri != s->readInfty || wi != s->writeInfty || ar != s->atomicRead || aw != s->atomicWrite;
        s->readInfty = ri;
        s->writeInfty = wi;
        s->atomicRead = ar;
        s->atomicWrite = aw;
      }
  }
  // Each atomic begin's read and write become the accesses gathered in its section.
  for (IST::ASTFunction *f : program.functions)
    for (IST::ASTBase *s : f->statements)
      if (s->kind == IST::ATOMIC_BEGIN) {
        s->read = s->atomicRead;
        s->write = s->atomicWrite;
      }
}

// Writes one line per statement, prefixed by its number, so an ASSERT_EQ diff points to the
// statement whose sets differ.
std::string dump(const IST &program) {
  std::string text;
  auto add = [&](const Set &set) { text += set.toString() + ","; };
  for (const IST::ASTFunction *f : program.functions) {
    for (const Set *set : {&f->use, &f->def, &f->ref, &f->mod})
      add(*set);
    for (const IST::ASTBase *s : f->statements) {
      text += "\n" + std::to_string(s->number) + ":";
      for (const Set *set : {&s->use, &s->def, &s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut, &s->localLiveIn,
                             &s->localLiveOut, &s->mod, &s->ref, &s->cumulatedMod, &s->read, &s->write, &s->readInfty,
                             &s->writeInfty, &s->atomicRead, &s->atomicWrite})
        add(*set);
    }
    text += "\n";
  }
  return text;
}

// Builds four globals and four functions with three locals each, so vars indices 0 to 3 are
// globals and 4 to 6 are locals, which random.next(7) covers. Bodies of 3 to 14 random statements
// may call or start any function, itself included. They open and close atomic sections with no
// balance.
void randomProgram(HandBuiltProgram &p, Random &random) {
  std::vector<IST::Symbol *> globals;
  for (int i = 0; i < 4; ++i)
    globals.push_back(p.global("g" + std::to_string(i)));
  std::vector<IST::ASTFunction *> functions;
  for (int i = 0; i < 4; ++i)
    functions.push_back(p.function());
  for (IST::ASTFunction *f : functions) {
    std::vector<IST::Symbol *> vars = globals;
    for (int i = 0; i < 3; ++i)
      vars.push_back(HandBuiltProgram::local(f, "l" + std::to_string(i)));
    auto anyVar = [&]() { return HandBuiltProgram::var(vars[random.next(static_cast<unsigned>(vars.size()))]); };
    std::vector<IST::ASTGoto *> jumps;
    const unsigned length = 3 + random.next(12);
    for (unsigned i = 0; i < length; ++i) {
      switch (random.next(9)) {
      case 0:
      case 1:
        // Each assignment assigns two random variables. Kinds 0 and 1 both give assignments, which
        // makes them twice as likely as each other kind.
        HandBuiltProgram::assign(f, {{vars[random.next(7)], anyVar()}, {vars[random.next(7)], anyVar()}});
        break;
      case 2:
        // Half of the jumps have no condition. Their targets are set once the whole body exists.
        jumps.push_back(HandBuiltProgram::jump(f, random.next(2) ? anyVar() : nullptr));
        break;
      case 3: {
        IST::Symbol *target = random.next(2) ? vars[random.next(7)] : nullptr;
        // The call has no arguments and one return target, which is null half of the time.
        HandBuiltProgram::call(f, functions[random.next(4)], {}, {target});
        break;
      }
      case 4:
        HandBuiltProgram::assume(f, anyVar());
        break;
      case 5:
        HandBuiltProgram::assertion(f, anyVar());
        break;
      case 6:
        HandBuiltProgram::start(f, functions[random.next(4)], nullptr);
        break;
      case 7:
        HandBuiltProgram::atomicBegin(f);
        break;
      default:
        HandBuiltProgram::atomicEnd(f);
        break;
      }
    }
    // One function in four ends with a thread end instead of a return.
    if (random.next(4) == 0)
      HandBuiltProgram::end(f);
    else
      HandBuiltProgram::ret(f);
    // Each jump gets two targets drawn from all statements, the final end or return included; the
    // two may coincide.
    for (IST::ASTGoto *jump : jumps)
      jump->targets = {f->statements[random.next(static_cast<unsigned>(f->statements.size()))],
                       f->statements[random.next(static_cast<unsigned>(f->statements.size()))]};
  }
}

// For each of 200 seeds, the analysis's own sets are dumped. referenceSweeps then recomputes every
// derived set from the same use, def, mod, read and write, and the two dumps must be equal. ASSERT
// stops at the first seed that differs.
TEST(LiveVariableAnalysis, MatchesLiteralSweepsOnRandomPrograms) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    HandBuiltProgram p;
    Random random(seed);
    randomProgram(p, random);
    testing::internal::CaptureStdout();
    Internal::BlockBuilderVisitor().build(*p.program);
    Internal::LiveVariableAnalysis(*p.program).run();
    testing::internal::GetCapturedStdout();
    const std::string analysed = dump(*p.program);
    referenceSweeps(*p.program);
    ASSERT_EQ(analysed, dump(*p.program));
  }
}

// Recursive programs whose phase-1 equations need not settle by plain
// iteration (a call's out-set drops the callee's dead-at-entry set, and a
// call's dead set drops what the callee reads first).

// A random recursive program: every function may call every other one, with
// return targets among globals, formals and locals.
std::string recursiveProgramText(Random &random) {
  // Builds six globals and 8 to 17 functions h0 onward, each with 0 to 2 formals and 0 to 2
  // results (void, bool or bool<2>). main comes last and is never a callee, since callees are
  // drawn below functions.
  const unsigned globals = 6, functions = 8 + random.next(10);
  std::vector<unsigned> formals, results;
  for (unsigned f = 0; f < functions; ++f) {
    formals.push_back(random.next(3));
    results.push_back(random.next(3));
  }
  std::string text = "decl g0";
  for (unsigned g = 1; g < globals; ++g)
    text += ", g" + std::to_string(g);
  text += ";\n";
  // f runs up to functions, so the last round writes main.
  for (unsigned f = 0; f <= functions; ++f) {
    const bool isMain = f == functions;
    std::vector<std::string> vars;
    for (unsigned g = 0; g < globals; ++g)
      vars.push_back("g" + std::to_string(g));
    std::string header = isMain ? "void main("
                                : (results[f] == 0   ? "void h"
                                   : results[f] == 1 ? "bool h"
                                                     : "bool<2> h") +
                                      std::to_string(f) + "(";
    for (unsigned a = 0; !isMain && a < formals[f]; ++a) {
      header += (a ? ", a" : "a") + std::to_string(a);
      vars.push_back("a" + std::to_string(a));
    }
    text += header + ") begin ";
    // Half of the functions declare one local x0.
    if (random.next(2)) {
      text += "decl x0; ";
      vars.push_back("x0");
    }
    auto anyVar = [&]() { return vars[random.next(static_cast<unsigned>(vars.size()))]; };
    // Returns *, a conjunction, a conditional or, in two cases of five, a plain variable.
    auto expr = [&]() -> std::string {
      switch (random.next(5)) {
      case 0:
        return "*";
      case 1:
        return "(" + anyVar() + " & " + anyVar() + ")";
      case 2:
        return "(" + anyVar() + " ? " + anyVar() + " : " + anyVar() + ")";
      default:
        return anyVar();
      }
    };
    // Writes 1 to 3 statements. depth bounds nesting: at depth 0 only calls, assignments,
    // assertions and returns are drawn.
    std::function<void(int)> block = [&](int depth) {
      const unsigned length = 1 + random.next(3);
      for (unsigned i = 0; i < length; ++i) {
        const unsigned kind = random.next(depth > 0 ? 8 : 6);
        if (kind <= 2) {
          const unsigned callee = random.next(functions);
          std::string targets;
          // There is one target per result of the callee: a quarter are _, and the rest are split
          // between a global and any variable in scope.
          for (unsigned r = 0; r < results[callee]; ++r)
            targets += (r ? ", " : "") + (random.next(4) == 0 ? std::string("_")
                                          : random.next(2)    ? "g" + std::to_string(random.next(globals))
                                                              : anyVar());
          if (!targets.empty())
            text += targets + " := ";
          text += "h" + std::to_string(callee) + "(";
          for (unsigned a = 0; a < formals[callee]; ++a)
            text += (a ? ", " : "") + expr();
          text += "); ";
        } else if (kind == 3) {
          text += anyVar() + " := " + expr() + "; ";
        } else if (kind == 4) {
          text += "assert " + expr() + "; ";
        } else if (kind == 5) {
          // main never returns early, and other functions skip half of these draws; a skipped draw
          // writes nothing.
          if (isMain || random.next(2))
            continue;
          text += "if * then return";
          for (unsigned r = 0; r < results[f]; ++r)
            text += (r ? ", " : " ") + expr();
          text += "; fi ";
        } else if (kind == 6) {
          text += "if * then ";
          block(depth - 1);
          text += "else ";
          block(depth - 1);
          text += "fi ";
        } else {
          text += "while * do ";
          block(depth - 1);
          text += "od ";
        }
      }
    };
    // Bodies nest ifs and whiles at most two deep.
    block(2);
    text += "end\n";
  }
  return text;
}

// Sets of different widths never count as subsets, so a width mismatch fails the check.
bool subset(const Set &a, const Set &b) { return a.size() == b.size() && a.is_subset_of(b); }

// The sets the analysis left are a sound solution of the phase equations:
// every live set holds at least what its equation asks for, every dead set
// at most that. An exact fixpoint satisfies them with equality.
void expectSoundSolution(const IST &program) {
  const std::size_t g = program.globals.symbols.size();
  for (const IST::ASTFunction *f : program.functions) {
    const std::size_t w = g + f->symbols.size();
    // Marks the bits of the function's locals, the indices from g up.
    Set localMask(w);
    for (std::size_t b = g; b < w; ++b)
      localMask.set(b);
    for (IST::ASTBase *s : f->statements) {
      SCOPED_TRACE(s->number);
      // Recomputes the right sides of the equations from the stored sets: in and dead for phase 1,
      // in2 for phase 2.
      Set in = s->use | (s->localLiveOut - s->def);
      Set dead = s->def | (s->deadOut - s->use);
      Set in2 = s->use | (s->liveOut - s->def);
      Set out(w), deadOut(w), out2(w);
      IST::ASTFunction *callee = s->kind == IST::CALL ? s->asCall()->callee : nullptr;
      if (callee && !callee->statements.empty()) {
        IST::ASTBase *e = callee->statements.front();
        IST::ASTBase *r = firstReturn(callee);
        const Set calleeReads = globalPart(e->localLiveIn, g, w);
        in |= calleeReads;
        dead -= s->def & calleeReads;
        Set bracket = r ? (r->localLiveOut - e->deadIn) | e->localLiveIn : e->localLiveIn;
        // A missing next statement counts as an empty set.
        const IST::ASTBase *n = s->getNext();
        const Set none(w);
        out = globalPart(bracket, g, w) | ((n ? n->localLiveIn : none) & localMask);
        deadOut = globalPart(e->deadIn, g, w) | ((n ? n->deadIn : none) & localMask);
        const Set calleeUse = globalPart(callee->use, g, w);
        in2 |= calleeUse;
        Set rr = r ? globalPart(r->liveOut, g, w) : Set(w);
        out2 = ((rr | (n ? n->liveIn : none)) - globalPart(callee->def, g, w)) | calleeUse;
      } else if (s->kind == IST::RETURN) {
        // A return needs only the call-site terms, since its own stored sets are trivially within
        // themselves.
        for (IST::ASTCall *k : f->callSites) {
          out |= globalPart(k->localLiveIn, g, w);
          out2 |= globalPart(k->liveIn, g, w);
        }
      } else {
        // Thread starts are left out here. They only add to live sets and take from dead sets, so
        // the subset checks still hold without them.
        auto next = successorStatements(s);
        if (next.empty())
          deadOut.set();
        else
          deadOut = next.front()->deadIn;
        for (IST::ASTBase *t : next) {
          out |= t->localLiveIn;
          deadOut &= t->deadIn;
          out2 |= t->liveIn;
        }
      }
      // Each live set must contain its right side, and each dead set must lie within its right
      // side.
      EXPECT_TRUE(subset(in, s->localLiveIn));
      EXPECT_TRUE(subset(out, s->localLiveOut));
      EXPECT_TRUE(subset(s->deadIn, dead));
      EXPECT_TRUE(subset(s->deadOut, deadOut));
      EXPECT_TRUE(subset(in2, s->liveIn));
      EXPECT_TRUE(subset(out2, s->liveOut));
    }
    // Function summaries must equal the global part of the entry's phase-1 sets.
    if (!f->statements.empty()) {
      EXPECT_EQ(globalPart(f->statements.front()->localLiveIn, g, g), f->use);
      EXPECT_EQ(globalPart(f->statements.front()->deadIn, g, g), f->def);
    }
  }
}

class RecursiveLiveness : public ::testing::Test {
protected:
  // Also resets the ParseProgram singleton, so parser state from one test never reaches the next.
  void TearDown() override {
    program.reset();
    ParseProgram::instance().reset();
  }

  void analyse(const std::string &text) {
    // Releases the previous program before parsing the next one, then runs the passes in this
    // order with stdout discarded.
    program.reset();
    program = TestSupport::buildProgram(text);
    testing::internal::CaptureStdout();
    Internal::RecursiveFunctionsVisitor(*program).run();
    Internal::SetCycleInformation(*program).run();
    Internal::BlockBuilderVisitor().build(*program);
    Internal::LiveVariableAnalysis(*program).run();
    testing::internal::GetCapturedStdout();
  }

  std::shared_ptr<IST> program;
};

// Plain iteration of phase 1 goes round for ever on this one.
TEST_F(RecursiveLiveness, OscillatingCycleEndsWithSoundSets) {
  analyse("decl g0, g1, g2, g3, g4, g5;\n"
          "void h63(a0, a1) begin h38(); end\n"
          "bool h61(a0) begin _ := h1(*); end\n"
          "bool h58(a0, a1) begin decl x0; if * then x0 := h61(*); else fi end\n"
          "bool h54(a0) begin while * do while * do g2, _ := h11(*); od od end\n"
          "bool h53(a0) begin _ := h54(*); end\n"
          "bool h49(a0) begin h63(*, *); end\n"
          "bool h46() begin g2, _ := h9((g2 & g3), g3); end\n"
          "bool h42(a0) begin a0 := h58(*, *); end\n"
          "bool<2> h39(a0) begin g0 := h13(*, *); end\n"
          "void h38() begin g3 := *; if * then g3, g3 := h39(*); else fi end\n"
          "bool h13(a0, a1) begin g1 := h42(*); end\n"
          "bool<2> h11(a0) begin while * do assert (g2 ? g4 : g4); g2 := (g0 | g0); od _, g5 := h9(*, *); end\n"
          "bool<2> h9(a0, a1) begin _ := h49(g5); if * then return g0, (F & *); fi end\n"
          "bool h1(a0) begin if * then if * then g5 := h46(); else fi fi end\n"
          "void main() begin if * then else while * do _ := h53(*); od fi end\n");
  expectSoundSolution(*program);
  // The assertion in h11 reads g2 and g4, and h11 is reached with both unassigned.
  const IST::ASTFunction *h11 = program->findFunction("h11");
  ASSERT_NE(nullptr, h11);
  EXPECT_TRUE(h11->use.test(2));
  EXPECT_TRUE(h11->use.test(4));
  // A second run on the result must change no set.
  const std::string first = dump(*program);
  Internal::LiveVariableAnalysis again(*program);
  testing::internal::CaptureStdout();
  again.run();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, dump(*program));
}

TEST_F(RecursiveLiveness, GeneratedRecursiveProgramsEndWithSoundSets) {
  // Runs 1500 generated programs. The program text is traced so that a failure shows it, and the
  // loop stops at the first seed with a failure.
  for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
    Random random(seed);
    const std::string text = recursiveProgramText(random);
    SCOPED_TRACE(text);
    ASSERT_NO_THROW(analyse(text));
    expectSoundSolution(*program);
    if (::testing::Test::HasFailure())
      break;
  }
}

} // namespace
