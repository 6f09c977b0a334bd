// Liveness, dead-variable and access sets. Every step is a fixpoint of
// sweeps over the functions in list order with in-place updates: the two
// liveness phases and the read-write step walk each function's statements
// backwards, the mod-ref step forwards. Bit i of a set is the variable with
// variable index i (globals first); the global part of a set is its first G
// bits. Calls are treated interprocedurally: phase 1 through the callee's
// entry and first return, phase 2 through the callee's use/def summary, the
// accumulated sets through the callee's function sets and first statement.
// A callee without statements contributes nothing. A thread start of a
// function adds the started code's future reads and writes, as a call does.

#include "analysis/LiveVariableAnalysis.h"

#include <iostream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/Block.h"
#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"

namespace Internal {

typedef InternalSymbolTable IST;
typedef IST::VariableSet VariableSet;

namespace {

// What the sweeps need of one function, gathered once per run.
struct FunctionInfo {
    IST::ASTFunction *function = nullptr;
    std::size_t width = 0;           // G + L
    VariableSet localMask;           // bits G.. set
    IST::ASTBase *first = nullptr;   // first statement, null when there is none
    IST::ASTBase *firstReturn = nullptr;
    std::vector<std::vector<IST::ASTBase *>> successors;   // statements of the successor blocks
    std::vector<std::vector<IST::ASTBase *>> predecessors; // statements of the predecessor blocks
    std::vector<const FunctionInfo *> callee;  // for calls: the callee's info when it has statements
    std::vector<const FunctionInfo *> started; // for thread starts of a function: its info
};

class Sweeps {
public:
    explicit Sweeps(IST &program);
    void phase1();
    void phase2();
    void modRef();
    void readWrite();

private:
    IST &program;
    std::size_t globalCount;
    std::vector<FunctionInfo> infos;
    VariableSet scratch;
    VariableSet scratch2;
};

} // namespace

// dst |= the first `globalCount` bits of src; the two may differ in size.
static void orGlobalPart(VariableSet &dst, const VariableSet &src, std::size_t globalCount) {
    for (std::size_t bit = src.find_first(); bit != VariableSet::npos && bit < globalCount; bit = src.find_next(bit))
        if (bit < dst.size())
            dst.set(bit);
}

// dst := the first `globalCount` bits of src, widened with clear bits to dst's size.
static void assignGlobalPart(VariableSet &dst, std::size_t size, const VariableSet &src, std::size_t globalCount) {
    dst.resize(size);
    dst.reset();
    orGlobalPart(dst, src, globalCount);
}

static void setIndex(VariableSet &set, const IST::Symbol *symbol) {
    const int index = symbol->getVariableIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < set.size())
        set.set(static_cast<std::size_t>(index));
}

// Stores `value` into `target` when they differ; answers whether it did.
static bool store(VariableSet &target, VariableSet &value) {
    if (target == value)
        return false;
    target.swap(value);
    return true;
}

// ---------------------------------------------------------------------------
// Statement-local sets

LiveVariableAnalysis::DefUsesVisitor::DefUsesVisitor(IST::ASTBase *statement, std::size_t variableCount)
    : statement(statement), primed(variableCount), unprimed(variableCount), enforcePrimed(variableCount),
      enforceUnprimed(variableCount) {}

LiveVariableAnalysis::DefUsesVisitor::~DefUsesVisitor() = default;

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ExprVar &expr) {
    setIndex(expr.primed ? primed : unprimed, expr.symbol);
}

static std::size_t globalCountOf(const IST::ASTBase &statement) {
    return statement.owner->table->globals.symbols.size();
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAssert &s) {
    s.condition->accept(*this);
    s.use |= unprimed;
    orGlobalPart(s.read, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAssume &s) {
    s.condition->accept(*this);
    s.use |= unprimed;
    s.mod |= unprimed;
    orGlobalPart(s.read, unprimed, globalCountOf(s));
    orGlobalPart(s.write, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTGoto &s) {
    if (!s.guard)
        return;
    s.guard->accept(*this);
    s.use |= unprimed;
    orGlobalPart(s.read, unprimed, globalCountOf(s));
    orGlobalPart(s.write, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTReturn &s) {
    for (const IST::ExprPtr &value : s.values)
        value->accept(*this);
    s.use |= unprimed;
    orGlobalPart(s.read, unprimed, globalCountOf(s));
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTCall &s) {
    for (const IST::ExprPtr &argument : s.arguments)
        argument->accept(*this);
    s.use |= unprimed;
    orGlobalPart(s.read, unprimed, globalCountOf(s));
    for (const IST::Symbol *target : s.returnTargets) {
        if (!target)
            continue;
        setIndex(s.def, target);
        setIndex(s.mod, target);
        if (target->getKind() == IST::GLOBAL)
            setIndex(s.write, target);
    }
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAssign &s) {
    for (const IST::ASTAssign::Assignment &pair : s.assignments) {
        setIndex(s.def, pair.first);
        setIndex(s.mod, pair.first);
    }
    if (s.constrain)
        s.constrain->accept(*this);
    s.use |= unprimed;
    s.use |= primed - s.def;
    s.mod |= unprimed;
    s.mod |= primed;
    unprimed.reset();
    primed.reset();
    for (const IST::ASTAssign::Assignment &pair : s.assignments) {
        pair.second->accept(*this);
        s.use |= unprimed;
        s.mod |= unprimed;
        unprimed.reset();
    }
    primed.reset();
    VariableSet enforceVariables = enforcePrimed | enforceUnprimed;
    if (s.mod.intersects(enforceVariables)) {
        s.use |= enforceVariables;
        s.mod |= enforceVariables;
    }
    s.write.reset();
    orGlobalPart(s.write, s.mod, globalCountOf(s));
    s.read = s.write;
}

void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTDead &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTSkip &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAtomicBegin &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTAtomicEnd &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTThreadStart &) {}
void LiveVariableAnalysis::DefUsesVisitor::visit(IST::ASTThreadEnd &) {}

// ---------------------------------------------------------------------------

LiveVariableAnalysis::LiveVariableAnalysis(IST &program) : program(program) {}

LiveVariableAnalysis::~LiveVariableAnalysis() = default;

void LiveVariableAnalysis::initialise() {
    BlockBuilderVisitor builder;
    builder.build(program);
    const std::size_t globalCount = program.globals.symbols.size();
    for (IST::ASTFunction *function : program.functions) {
        const std::size_t width = globalCount + function->symbols.size();
        function->lifeVarInit = true;
        function->use = VariableSet(globalCount);
        function->def = VariableSet(globalCount);
        function->ref = VariableSet(globalCount);
        function->mod = VariableSet(globalCount);
        for (IST::ASTBase *s : function->statements) {
            for (VariableSet *set : {&s->use, &s->def, &s->liveIn, &s->liveOut, &s->deadIn, &s->deadOut,
                                     &s->localLiveIn, &s->localLiveOut, &s->mod, &s->ref, &s->cumulatedMod})
                *set = VariableSet(width);
            for (VariableSet *set : {&s->read, &s->write, &s->readInfty, &s->writeInfty, &s->atomicRead,
                                     &s->atomicWrite})
                *set = VariableSet(globalCount);
        }
        // The enforce clause is the same for every statement of the function.
        DefUsesVisitor enforceCollector(nullptr, width);
        const IST::ExprPtr &enforce = function->enforce ? function->enforce : IST::constTrue();
        enforce->accept(enforceCollector);
        for (IST::ASTBase *s : function->statements) {
            DefUsesVisitor visitor(s, width);
            visitor.enforcePrimed = enforceCollector.primed;
            visitor.enforceUnprimed = enforceCollector.unprimed;
            s->accept(visitor);
        }
    }
}

void LiveVariableAnalysis::run() {
    initialise();
    phase1();
    phase2();
    computeModRefSets();
    computeReadWriteSets();
}

void LiveVariableAnalysis::phase1() {
    std::cout << "Phase 1..." << std::flush;
    Sweeps(program).phase1();
    std::cout << " done.\n";
}

void LiveVariableAnalysis::phase2() {
    std::cout << "Phase 2..." << std::flush;
    Sweeps(program).phase2();
    std::cout << " done.\n";
}

void LiveVariableAnalysis::computeModRefSets() {
    std::cout << "Computing mod-ref-sets..." << std::flush;
    Sweeps(program).modRef();
    std::cout << " done.\n";
}

void LiveVariableAnalysis::computeReadWriteSets() {
    std::cout << "Computing read-write-sets..." << std::flush;
    Sweeps(program).readWrite();
    std::cout << " done.\n";
}

// ---------------------------------------------------------------------------
// The sweeps

Sweeps::Sweeps(IST &program) : program(program), globalCount(program.globals.symbols.size()) {
    BlockBuilderVisitor builder;
    builder.build(program);
    infos.resize(program.functions.size());
    std::unordered_map<const IST::ASTFunction *, const FunctionInfo *> infoOf;
    for (std::size_t f = 0; f < program.functions.size(); ++f) {
        IST::ASTFunction *function = program.functions[f];
        FunctionInfo &info = infos[f];
        info.function = function;
        info.width = globalCount + function->symbols.size();
        info.localMask = VariableSet(info.width);
        for (std::size_t bit = globalCount; bit < info.width; ++bit)
            info.localMask.set(bit);
        const std::size_t n = function->statements.size();
        info.successors.resize(n);
        info.predecessors.resize(n);
        info.callee.assign(n, nullptr);
        info.started.assign(n, nullptr);
        if (n != 0)
            info.first = function->statements.front();
        for (std::size_t i = 0; i < n; ++i) {
            const Block *block = function->statements[i]->block;
            if (!block)
                continue;
            for (const Block *successor : block->succ)
                if (successor->statement)
                    info.successors[i].push_back(successor->statement);
            for (const Block *predecessor : block->pred)
                if (predecessor->statement)
                    info.predecessors[i].push_back(predecessor->statement);
        }
        if (const ControlFlowGraph *graph = function->controlFlowGraph)
            for (const Block *predecessor : graph->exit->pred)
                if (predecessor->statement && predecessor->statement->kind == IST::RETURN) {
                    info.firstReturn = predecessor->statement;
                    break;
                }
        infoOf.emplace(function, &info);
    }
    for (FunctionInfo &info : infos)
        for (std::size_t i = 0; i < info.function->statements.size(); ++i) {
            const IST::ASTBase *s = info.function->statements[i];
            const IST::ASTFunction *target = nullptr;
            if (s->kind == IST::CALL)
                target = s->asCall()->callee;
            else if (s->kind == IST::THREAD_START)
                target = s->asThreadStart()->function;
            auto found = target ? infoOf.find(target) : infoOf.end();
            if (found == infoOf.end() || !found->second->first)
                continue;
            (s->kind == IST::CALL ? info.callee : info.started)[i] = found->second;
        }
}

void Sweeps::phase1() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const FunctionInfo &info : infos) {
            const std::vector<IST::ASTBase *> &statements = info.function->statements;
            for (std::size_t i = statements.size(); i-- > 0;) {
                IST::ASTBase &s = *statements[i];
                scratch = s.localLiveOut;
                scratch -= s.def;
                scratch |= s.use;
                changed |= store(s.localLiveIn, scratch);
                scratch = s.deadOut;
                scratch -= s.use;
                scratch |= s.def;
                changed |= store(s.deadIn, scratch);

                if (const FunctionInfo *callee = info.callee[i]) {
                    const IST::ASTBase &entry = *callee->first;
                    const IST::ASTBase *next = s.getNext();
                    if (const IST::ASTBase *ret = callee->firstReturn) {
                        scratch2 = ret->localLiveOut;
                        scratch2 -= entry.deadIn;
                        scratch2 |= entry.localLiveIn;
                    } else {
                        scratch2 = entry.localLiveIn;
                    }
                    if (next) {
                        scratch = next->localLiveIn;
                        scratch &= info.localMask;
                    } else {
                        scratch = VariableSet(info.width);
                    }
                    orGlobalPart(scratch, scratch2, globalCount);
                    changed |= store(s.localLiveOut, scratch);
                    if (next) {
                        scratch = next->deadIn;
                        scratch &= info.localMask;
                    } else {
                        scratch = VariableSet(info.width);
                    }
                    orGlobalPart(scratch, entry.deadIn, globalCount);
                    changed |= store(s.deadOut, scratch);
                } else if (s.kind == IST::RETURN) {
                    scratch = s.localLiveOut;
                    for (const IST::ASTCall *site : info.function->callSites)
                        orGlobalPart(scratch, site->localLiveIn, globalCount);
                    changed |= store(s.localLiveOut, scratch);
                } else {
                    const std::vector<IST::ASTBase *> &successors = info.successors[i];
                    scratch.resize(info.width);
                    scratch.reset();
                    for (const IST::ASTBase *t : successors)
                        scratch |= t->localLiveIn;
                    changed |= store(s.localLiveOut, scratch);
                    scratch.resize(info.width);
                    if (successors.empty()) {
                        scratch.set();
                    } else {
                        scratch = successors.front()->deadIn;
                        for (std::size_t k = 1; k < successors.size(); ++k)
                            scratch &= successors[k]->deadIn;
                    }
                    changed |= store(s.deadOut, scratch);
                }
            }
        }
    }
    for (const FunctionInfo &info : infos) {
        if (!info.first)
            continue;
        assignGlobalPart(info.function->use, globalCount, info.first->localLiveIn, globalCount);
        assignGlobalPart(info.function->def, globalCount, info.first->deadIn, globalCount);
    }
}

void Sweeps::phase2() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const FunctionInfo &info : infos) {
            const std::vector<IST::ASTBase *> &statements = info.function->statements;
            for (std::size_t i = statements.size(); i-- > 0;) {
                IST::ASTBase &s = *statements[i];
                scratch = s.liveOut;
                scratch -= s.def;
                scratch |= s.use;
                changed |= store(s.liveIn, scratch);

                if (const FunctionInfo *callee = info.callee[i]) {
                    const IST::ASTBase *next = s.getNext();
                    if (next)
                        scratch = next->liveIn;
                    else
                        scratch = VariableSet(info.width);
                    if (const IST::ASTBase *ret = callee->firstReturn)
                        orGlobalPart(scratch, ret->liveOut, globalCount);
                    const IST::ASTFunction &calleeFunction = *callee->function;
                    for (std::size_t bit = calleeFunction.def.find_first(); bit != VariableSet::npos;
                         bit = calleeFunction.def.find_next(bit))
                        if (bit < scratch.size())
                            scratch.reset(bit);
                    orGlobalPart(scratch, calleeFunction.use, globalCount);
                    changed |= store(s.liveOut, scratch);
                } else if (s.kind == IST::RETURN) {
                    scratch = s.liveOut;
                    for (const IST::ASTCall *site : info.function->callSites)
                        orGlobalPart(scratch, site->liveIn, globalCount);
                    changed |= store(s.liveOut, scratch);
                } else {
                    scratch.resize(info.width);
                    scratch.reset();
                    for (const IST::ASTBase *t : info.successors[i])
                        scratch |= t->liveIn;
                    changed |= store(s.liveOut, scratch);
                }
            }
        }
    }
}

void Sweeps::modRef() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const FunctionInfo &info : infos) {
            IST::ASTFunction &function = *info.function;
            const std::vector<IST::ASTBase *> &statements = function.statements;
            for (std::size_t i = 0; i < statements.size(); ++i) {
                IST::ASTBase &s = *statements[i];
                scratch = s.mod;
                scratch2 = s.use;
                for (const IST::ASTBase *q : info.predecessors[i]) {
                    scratch |= q->cumulatedMod;
                    scratch2 |= q->ref;
                    if (q->kind == IST::CALL) {
                        if (const IST::ASTFunction *callee = q->asCall()->callee) {
                            orGlobalPart(scratch, callee->mod, globalCount);
                            orGlobalPart(scratch2, callee->ref, globalCount);
                        }
                    }
                }
                if (s.kind == IST::RETURN) {
                    orGlobalPart(function.mod, scratch, globalCount);
                    orGlobalPart(function.ref, scratch2, globalCount);
                }
                changed |= store(s.cumulatedMod, scratch);
                changed |= store(s.ref, scratch2);
            }
        }
    }
}

// target |= source; answers whether target grew.
static bool unite(VariableSet &target, const VariableSet &source) {
    if (source.size() != target.size() || source.is_subset_of(target))
        return false;
    target |= source;
    return true;
}

void Sweeps::readWrite() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const FunctionInfo &info : infos) {
            const std::vector<IST::ASTBase *> &statements = info.function->statements;
            for (std::size_t i = statements.size(); i-- > 0;) {
                IST::ASTBase &s = *statements[i];
                const IST::ASTBase *calleeEntry = info.callee[i] ? info.callee[i]->first : nullptr;
                const IST::ASTBase *startedEntry = info.started[i] ? info.started[i]->first : nullptr;
                changed |= unite(s.readInfty, s.read);
                changed |= unite(s.writeInfty, s.write);
                for (const IST::ASTBase *entry : {calleeEntry, startedEntry})
                    if (entry) {
                        changed |= unite(s.readInfty, entry->readInfty);
                        changed |= unite(s.writeInfty, entry->writeInfty);
                    }
                for (const IST::ASTBase *t : info.successors[i]) {
                    changed |= unite(s.readInfty, t->readInfty);
                    changed |= unite(s.writeInfty, t->writeInfty);
                }
                if (s.kind == IST::ATOMIC_END)
                    continue;
                changed |= unite(s.atomicRead, s.read);
                changed |= unite(s.atomicWrite, s.write);
                if (calleeEntry) {
                    changed |= unite(s.atomicRead, calleeEntry->atomicRead);
                    changed |= unite(s.atomicWrite, calleeEntry->atomicWrite);
                }
                for (const IST::ASTBase *t : info.successors[i]) {
                    changed |= unite(s.atomicRead, t->atomicRead);
                    changed |= unite(s.atomicWrite, t->atomicWrite);
                }
            }
        }
    }
    for (const FunctionInfo &info : infos)
        for (IST::ASTBase *s : info.function->statements)
            if (s->kind == IST::ATOMIC_BEGIN) {
                s->read = s->atomicRead;
                s->write = s->atomicWrite;
            }
}

} // namespace Internal
