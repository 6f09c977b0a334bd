// The analysis against a literal reference: repeated sweeps in statement order
// over random programs with loops, calls, recursion, thread starts and atomic
// sections must reach exactly the same sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HandBuiltProgram.h"
#include "analysis/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/LiveVariableAnalysis.h"

using namespace AnalysisTest;

namespace {

typedef IST::VariableSet Set;

struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed * 2654435761u + 1) {}
    unsigned next(unsigned bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % bound);
    }
};

Set globalPart(const Set &s, std::size_t g, std::size_t width) {
    Set r(width);
    for (std::size_t i = 0; i < g && i < s.size(); ++i)
        if (s[i])
            r.set(i);
    return r;
}

std::vector<IST::ASTBase *> successorStatements(const IST::ASTBase *s) {
    std::vector<IST::ASTBase *> result;
    for (const Internal::Block *b : s->block->succ)
        if (b->statement)
            result.push_back(b->statement);
    return result;
}

IST::ASTBase *firstReturn(const IST::ASTFunction *f) {
    for (const Internal::Block *b : f->controlFlowGraph->exit->pred)
        if (b->statement && b->statement->kind == IST::RETURN)
            return b->statement;
    return nullptr;
}

// Sweeps of the four steps on the statement-local sets the analysis left.
void referenceSweeps(IST &program) {
    const std::size_t g = program.globals.symbols.size();
    for (IST::ASTFunction *f : program.functions) {
        const std::size_t w = g + f->symbols.size();
        for (IST::ASTBase *s : f->statements) {
            for (Set *set : {&s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut, &s->localLiveIn, &s->localLiveOut,
                             &s->ref, &s->cumulatedMod})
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
                if (callee && !callee->statements.empty()) {
                    IST::ASTBase *e = callee->statements.front();
                    IST::ASTBase *r = firstReturn(callee);
                    Set bracket = r ? (r->localLiveOut - e->deadIn) | e->localLiveIn : e->localLiveIn;
                    // The callee reads before the call assigns its targets.
                    const Set calleeReads = globalPart(e->localLiveIn, g, w);
                    in |= calleeReads;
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
                    if (next.empty())
                        deadOut.set();
                    else
                        deadOut = next.front()->deadIn;
                    for (IST::ASTBase *t : next) {
                        out |= t->localLiveIn;
                        deadOut &= t->deadIn;
                    }
                }
                changed |= in != s->localLiveIn || dead != s->deadIn || out != s->localLiveOut ||
                           deadOut != s->deadOut;
                s->localLiveIn = in;
                s->deadIn = dead;
                s->localLiveOut = out;
                s->deadOut = deadOut;
            }
        }
    }
    for (IST::ASTFunction *f : program.functions)
        if (!f->statements.empty()) {
            f->use = globalPart(f->statements.front()->localLiveIn, g, g);
            f->def = globalPart(f->statements.front()->deadIn, g, g);
        }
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
                    out = ((rr | s->getNext()->liveIn) - globalPart(callee->def, g, w)) |
                          globalPart(callee->use, g, w);
                } else if (s->kind == IST::RETURN) {
                    out = s->liveOut;
                    for (IST::ASTCall *k : f->callSites)
                        out |= globalPart(k->liveIn, g, w);
                } else {
                    for (IST::ASTBase *t : successorStatements(s))
                        out |= t->liveIn;
                }
                changed |= in != s->liveIn || out != s->liveOut;
                s->liveIn = in;
                s->liveOut = out;
            }
        }
    }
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
    for (bool changed = true; changed;) {
        changed = false;
        for (IST::ASTFunction *f : program.functions)
            for (std::size_t i = f->statements.size(); i-- > 0;) {
                IST::ASTBase *s = f->statements[i];
                IST::ASTFunction *entered = s->kind == IST::CALL ? s->asCall()->callee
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
    for (IST::ASTFunction *f : program.functions)
        for (IST::ASTBase *s : f->statements)
            if (s->kind == IST::ATOMIC_BEGIN) {
                s->read = s->atomicRead;
                s->write = s->atomicWrite;
            }
}

std::string dump(const IST &program) {
    std::string text;
    auto add = [&](const Set &set) {
        std::string bits;
        boost::to_string(set, bits);
        text += bits + ",";
    };
    for (const IST::ASTFunction *f : program.functions) {
        for (const Set *set : {&f->use, &f->def, &f->ref, &f->mod})
            add(*set);
        for (const IST::ASTBase *s : f->statements) {
            text += "\n" + std::to_string(s->number) + ":";
            for (const Set *set : {&s->use, &s->def, &s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut,
                                   &s->localLiveIn, &s->localLiveOut, &s->mod, &s->ref, &s->cumulatedMod, &s->read,
                                   &s->write, &s->readInfty, &s->writeInfty, &s->atomicRead, &s->atomicWrite})
                add(*set);
        }
        text += "\n";
    }
    return text;
}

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
                HandBuiltProgram::assign(f, {{vars[random.next(7)], anyVar()}, {vars[random.next(7)], anyVar()}});
                break;
            case 2:
                jumps.push_back(HandBuiltProgram::jump(f, random.next(2) ? anyVar() : nullptr));
                break;
            case 3: {
                IST::Symbol *target = random.next(2) ? vars[random.next(7)] : nullptr;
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
        if (random.next(4) == 0)
            HandBuiltProgram::end(f);
        else
            HandBuiltProgram::ret(f);
        for (IST::ASTGoto *jump : jumps)
            jump->targets = {f->statements[random.next(static_cast<unsigned>(f->statements.size()))],
                             f->statements[random.next(static_cast<unsigned>(f->statements.size()))]};
    }
}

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

} // namespace
