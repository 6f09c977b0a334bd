#ifndef VORN_QBF_QELIMINTERNAL_H
#define VORN_QBF_QELIMINTERNAL_H

// Records of the built-in QBF solver shared by its source files (and its unit
// tests). Everything hangs off one QelimHandle; records are plain structs linked
// by intrusive lists, so deletion is deferred and lists can be walked safely.

#include "qbf/qelim.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

struct QelimMemory {
  size_t current = 0;
  size_t peak = 0;
  void add(size_t bytes) {
    current += bytes;
    if (current > peak)
      peak = current;
  }
  void sub(size_t bytes) {
    assert(current >= bytes && "releasing more than was counted");
    current -= bytes;
  }
};

// Vector allocator that counts its bytes in the owning handle.
template <class T> struct QelimAllocator {
  using value_type = T;
  QelimMemory *memory = nullptr;
  QelimAllocator() = default;
  explicit QelimAllocator(QelimMemory *m) : memory(m) {}
  template <class U> QelimAllocator(const QelimAllocator<U> &o) : memory(o.memory) {}
  T *allocate(size_t n) {
    if (memory)
      memory->add(n * sizeof(T));
    void *p = calloc(n ? n : 1, sizeof(T));
    if (!p)
      throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t n) {
    if (memory)
      memory->sub(n * sizeof(T));
    free(p);
  }
  template <class U> bool operator==(const QelimAllocator<U> &o) const { return memory == o.memory; }
  template <class U> bool operator!=(const QelimAllocator<U> &o) const { return memory != o.memory; }
};
template <class T> using QelimVector = std::vector<T, QelimAllocator<T>>;

template <class T> struct QelimLink {
  T *prev = nullptr;
  T *next = nullptr;
  bool in = false;
};

// Doubly linked list without duplicates through the member link L of T.
template <class T, QelimLink<T> T::*L> struct QelimList {
  T *first = nullptr;
  T *last = nullptr;
  int count = 0;
  bool contains(const T *x) const { return (x->*L).in; }
  bool empty() const { return count == 0; }
  void pushBack(T *x) {
    QelimLink<T> &l = x->*L;
    if (l.in)
      return;
    l.in = true;
    l.prev = last;
    l.next = nullptr;
    if (last)
      (last->*L).next = x;
    else
      first = x;
    last = x;
    ++count;
  }
  // Inserts x right after `position` (at the front when it is nullptr).
  void insertAfter(T *position, T *x) {
    if (!position || position == last) {
      if (!position && first) {
        QelimLink<T> &l = x->*L;
        if (l.in)
          return;
        l.in = true;
        l.prev = nullptr;
        l.next = first;
        (first->*L).prev = x;
        first = x;
        ++count;
        return;
      }
      pushBack(x);
      return;
    }
    QelimLink<T> &l = x->*L;
    if (l.in)
      return;
    T *following = (position->*L).next;
    l.in = true;
    l.prev = position;
    l.next = following;
    (position->*L).next = x;
    (following->*L).prev = x;
    ++count;
  }
  void remove(T *x) {
    QelimLink<T> &l = x->*L;
    if (!l.in)
      return;
    if (l.prev)
      (l.prev->*L).next = l.next;
    else
      first = l.next;
    if (l.next)
      (l.next->*L).prev = l.prev;
    else
      last = l.prev;
    l.in = false;
    l.prev = l.next = nullptr;
    --count;
  }
  static T *next(const T *x) { return (x->*L).next; }
  static T *prev(const T *x) { return (x->*L).prev; }
};

struct QelimVariable;
struct QelimLiteral;
struct QelimClause;
struct QelimScope;
struct QelimEquivalenceClass;
struct QelimGate;
struct QelimGateInputs;
struct QelimSatInstance;
struct QelimSatBackend;

enum { QELIM_VALUE_NONE = 0, QELIM_VALUE_FALSE = -1, QELIM_VALUE_TRUE = 1 };
enum { QELIM_EXISTS = 0, QELIM_FORALL = 1 };
enum { QELIM_SCOPE_NONE = 0, QELIM_SCOPE_EXISTS = 1, QELIM_SCOPE_FORALL = 2 };
enum { QELIM_CLAUSE_BUILT = 0, QELIM_CLAUSE_LIVE = 2, QELIM_CLAUSE_DELETED = 3, QELIM_CLAUSE_FREEING = 4 };

constexpr int QELIM_DEFAULT_ORDER = INT_MAX;
constexpr int QELIM_COST_INF = 2147483642;
constexpr int QELIM_COST_NOT_REPRESENTATIVE = 2147483644;
constexpr int QELIM_COST_VALUED = 2147483645;
constexpr int QELIM_COST_UNAVAILABLE = 2147483646;
constexpr int QELIM_COST_INITIAL = 2147483647;

struct QelimOccurrence {
  QelimLiteral *literal;
  QelimClause *clause;
  QelimLink<QelimOccurrence> occurrenceLink;
  QelimLink<QelimOccurrence> binaryLink;
};
using QelimOccurrenceList = QelimList<QelimOccurrence, &QelimOccurrence::occurrenceLink>;
using QelimBinaryList = QelimList<QelimOccurrence, &QelimOccurrence::binaryLink>;

struct QelimLiteral {
  QelimVariable *variable = nullptr; // nullptr for the constants FALSE and TRUE
  int negative = 0;                  // 0 positive, 1 negative
  QelimOccurrenceList occurrences;
  QelimBinaryList binaryOccurrences;
  QelimLink<QelimLiteral> forwardLink;
  int mark = 0;
  bool hashKnown = false;
  bool signatureBitKnown = false;
  uint32_t hash = 0;
  int signatureBit = 0;
  uint32_t occurrenceSignature = 0; // over-approximates the signatures of its clauses
  long sizeSum = 0;
};

struct QelimGate {
  QelimLiteral *output = nullptr;
  QelimGateInputs *inputs = nullptr;
  QelimClause *definition = nullptr;
  QelimLink<QelimGate> variableLink;
  QelimLink<QelimGate> userLink;
  QelimLink<QelimGate> allLink;
  QelimLink<QelimGate> clauseLink;
  QelimLink<QelimGate> deleteLink;
};
using QelimGateList = QelimList<QelimGate, &QelimGate::variableLink>;

struct QelimGateInputs {
  QelimVector<QelimLiteral *> literals;
  QelimList<QelimGate, &QelimGate::userLink> users;
  QelimGateInputs *hashNext = nullptr;
  uint32_t hash = 0;
  explicit QelimGateInputs(QelimMemory *m) : literals(QelimAllocator<QelimLiteral *>(m)) {}
};

struct QelimVariable {
  int index = 0;
  bool exported = false;
  bool eliminating = false;
  bool removed = false;
  bool freed = false;
  bool expansionMark = false;
  int mark = 0;
  int cost = QELIM_COST_INITIAL;
  int heapPosition = -1;
  QelimScope *scope = nullptr;
  QelimLiteral literals[2];
  QelimLink<QelimVariable> unitLink, pureAssignmentLink, pureCandidateLink, exportedRemovedLink, garbageLink, scopeLink,
      dirtyLink, classLink;
  int value = QELIM_VALUE_NONE;
  int unitValue = QELIM_VALUE_NONE;
  int pureValue = QELIM_VALUE_NONE;
  QelimVariable *copy = nullptr;
  QelimEquivalenceClass *equivalenceClass = nullptr;
  int parity = 0;
  QelimGateList gates;
  QelimGate *chosenGate = nullptr;
  QelimVariable *poolNext = nullptr;
};

struct QelimEquivalenceClass {
  QelimList<QelimVariable, &QelimVariable::classLink> members;
  QelimVariable *representative = nullptr;
  QelimLink<QelimEquivalenceClass> allLink, queueLink, freeLink;
  int removedCount = 0;
  int eliminatingCount = 0;
  bool inProcessing = false;
};

struct QelimClause {
  int index = 0;
  int size = 0;
  int mark = 0;
  bool input = false;
  bool expansionMark = false;
  bool definitionMark = false;
  int backwardMark = 0;
  uint32_t signature = 0;
  int state = QELIM_CLAUSE_BUILT;
  QelimScope *scope = nullptr;
  QelimClause *hashNext = nullptr;
  bool inHash = false;
  QelimLink<QelimClause> scopeLink, deletedLink, backwardLink, allLink;
  QelimList<QelimGate, &QelimGate::clauseLink> gates;
  QelimOccurrence *entries = nullptr; // size records, literals by increasing variable index
};

struct QelimScope {
  int order = 0;
  int quantifier = QELIM_EXISTS;
  QelimList<QelimVariable, &QelimVariable::scopeLink> variables;
  QelimList<QelimVariable, &QelimVariable::dirtyLink> dirty;
  QelimVector<QelimVariable *> heap; // min-heap on (cost, index)
  long literalSum = 0;
  QelimList<QelimClause, &QelimClause::scopeLink> clauses;
  QelimScope *outer = nullptr;
  QelimScope *inner = nullptr;
  int sequence = 0; // position in the prefix chain, growing inwards
  QelimLink<QelimScope> occupiedLink;
  QelimLink<QelimScope> universalLink; // in the occupied universal scopes
  QelimLink<QelimScope> staleLink;     // candidate to be read again
  int candidatePosition = -1;          // in the handle's candidate heap, -1 when not in it
  int candidateCost = INT_MAX;         // cost of its candidate when last read; INT_MAX: none
  explicit QelimScope(QelimMemory *m) : heap(QelimAllocator<QelimVariable *>(m)) {}
};

struct QelimOption {
  std::string environmentName;
  std::string optionText;
  bool isInteger = true;
  int intDefault = 0;
  double floatDefault = 0.0;
  int *intTarget = nullptr;
  double *floatTarget = nullptr;
};

struct QelimOptions {
  int backwardProcessing, backwardSubsume, binstrengthen, check, equivalences, exists, forall;
  double forallBias;
  int forwardProcessing, forwardStrengthen, forwardSubsume, forwardSubsumeInsteadRecalc, functions, functionResolution,
      hardExistsLimit, hyper1res;
  double literalsPerClauseFactor, literalsPerClauseLimit;
  int logClausesOfScopes, recalcSigs, recycleIndices, reduceScope, resolveExported, sigref, softExistsLength,
      softExistsLimit;
  double spaceLimit, timeLimit;
  int trivialFalsity, trivialTruth, verbose;
};

// A stream of signed integers handed to the SAT back end.
struct QelimClauseSource {
  int kind = 0; // 0 all clauses, 1 recorded input clauses, 2 assignment
  bool existentialOnly = false;
  QelimClause *clause = nullptr;
  int position = 0;
  size_t recordPosition = 0;
  int index = 0;
  bool pendingZero = false;
};

struct QelimHandle {
  QelimMemory memory;

  FILE *input = stdin;
  std::string inputName = "<stdin>";
  bool inputOwned = false;
  bool inputIsPipe = false;
  void *gzInput = nullptr; // gzFile when reading a compressed input
  FILE *output = stdout;
  std::string outputName = "<stdout>";
  bool outputOwned = false;

  QelimOptions opts{};
  std::vector<QelimOption *> options;

  int scopeState = QELIM_SCOPE_NONE;
  QelimVector<int> scopeBuffer;
  QelimScope *outermost = nullptr;
  QelimScope *innermost = nullptr;
  QelimScope *defaultScope = nullptr;
  int scopeCount = 0;
  int scopeSequence = 0;
  // The scopes holding variables, outermost first: the engines open one scope
  // per variable, and walking the emptied ones at every step cost a third of
  // the solving time. Counts its universal members.
  QelimList<QelimScope, &QelimScope::occupiedLink> occupiedScopes;
  int occupiedUniversalScopes = 0;
  // Inner bookkeeping for choosing the next step without walking the scopes:
  // the occupied universal scopes in prefix order (the last bounds the
  // innermost existential block), literal and clause sums of the scopes inside
  // it, and a heap of those scopes on their candidate's cost (ties: innermost).
  QelimList<QelimScope, &QelimScope::universalLink> occupiedUniversals;
  int innerSequence = 0; // sums and heap cover the scopes whose sequence is above it
  long innerLiterals = 0;
  long innerClauses = 0;
  bool candidatesBuilt = false;
  QelimList<QelimScope, &QelimScope::staleLink> staleScopes;
  int lastGivenOrder = -1;
  int leadingExistentialOrder = -1;

  QelimVector<int> clauseBuffer;
  QelimVector<QelimLiteral *> literalBuffer;

  QelimVector<QelimVariable *> variables; // by index, index 0 unused
  QelimVector<int> freeVariableIndices;
  QelimVector<QelimClause *> clauses; // by clause index
  QelimVector<int> freeClauseIndices;
  QelimList<QelimClause, &QelimClause::allLink> allClauses;
  QelimList<QelimClause, &QelimClause::deletedLink> deletedClauses;
  QelimList<QelimClause, &QelimClause::backwardLink> backwardQueue;
  QelimList<QelimVariable, &QelimVariable::garbageLink> garbage;
  QelimList<QelimVariable, &QelimVariable::exportedRemovedLink> exportedRemoved;
  QelimList<QelimVariable, &QelimVariable::unitLink> unitQueue;
  QelimList<QelimVariable, &QelimVariable::pureCandidateLink> pureCandidates;
  QelimList<QelimVariable, &QelimVariable::pureAssignmentLink> pureAssignments;
  QelimList<QelimLiteral, &QelimLiteral::forwardLink> forwardQueue;

  QelimList<QelimEquivalenceClass, &QelimEquivalenceClass::allLink> allClasses;
  QelimList<QelimEquivalenceClass, &QelimEquivalenceClass::queueLink> classQueue;
  QelimList<QelimEquivalenceClass, &QelimEquivalenceClass::freeLink> classesToFree;

  QelimList<QelimGate, &QelimGate::allLink> allGates;
  QelimList<QelimGate, &QelimGate::deleteLink> gatesToDelete;
  QelimVector<QelimGateInputs *> gateTable;
  int gateTableCount = 0;

  QelimVector<QelimClause *> binaryTable;
  int binaryTableCount = 0;

  // Released clause blocks by literal count, reused before asking malloc:
  // expansion makes and drops clauses by the thousand, and malloc on the
  // fragmented heap was its largest cost. Cached blocks count as released.
  std::vector<std::vector<void *>> clauseBlockCache;

  QelimVariable *variablePool = nullptr; // returned records
  QelimVariable *poolFresh = nullptr;    // never used records of the newest block
  QelimVariable *poolFreshEnd = nullptr;
  QelimVector<void *> poolBlocks;

  QelimLiteral falseLiteral;
  QelimLiteral trueLiteral;

  bool emptyClause = false;
  int valuedVariables = 0;
  int liveClauses = 0;
  int recalcCountdown = 100;
  int maxExportedIndex = 0;
  int exportedCreated = 0;
  int exportedUnvalued = 0;
  long stepLiteralDelta = 0;
  QelimVector<long> history;
  double literalsPerClauseLimit = 0;
  bool noPrefixMode = false;
  bool guidedExpansionTried = false;

  int closedClauses = 0;
  int closedScopes = 0;
  int literalsGiven = 0;
  int literalsOfNewVariables = 0;

  double startTime = 0;

  const QelimSatBackend *backend = nullptr;
  QelimVector<int> assignmentArray;
  bool recordInput = false;
  QelimVector<int> recordedInput;

  std::string logPrefix;

  // Front-end state.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> savedEnvironment;
  int lineNumber = 1;
  // Stand-alone front end only: input index of each dense solver index.
  std::vector<int> originalIndices;

  QelimVector<QelimScope *> candidateHeap; // see occupiedUniversals

  explicit QelimHandle();
};

// Memory (qelim.cpp).
void *qelim_alloc(QelimHandle *h, size_t bytes);     // zero-filled
void *qelim_alloc_raw(QelimHandle *h, size_t bytes); // for records initialised on use
void qelim_release(QelimHandle *h, void *p, size_t bytes);
double qelim_process_time();
void qelim_log(QelimHandle *h, const char *message);

// Options (QelimOptions.cpp).
void qelim_register_options(QelimHandle *h);
bool qelim_read_environment_option(QelimHandle *h, const QelimOption *option);
bool qelim_read_environment(QelimHandle *h);
bool qelim_parse_option_value(const QelimOption *option, const char *text, int *intValue, double *floatValue);
void qelim_apply_option_dependencies(QelimHandle *h);
void qelim_release_options(QelimHandle *h);

// Store (QelimStore.cpp).
inline QelimLiteral *qelim_complement(QelimHandle *h, QelimLiteral *l) {
  if (l == &h->falseLiteral)
    return &h->trueLiteral;
  if (l == &h->trueLiteral)
    return &h->falseLiteral;
  return &l->variable->literals[1 - l->negative];
}
inline bool qelim_is_constant(const QelimLiteral *l) { return l->variable == nullptr; }
inline int qelim_signed_index(const QelimLiteral *l) { return l->negative ? -l->variable->index : l->variable->index; }
inline QelimLiteral *qelim_literal_of_value(QelimVariable *v, int value) {
  // the literal that the value makes true
  return &v->literals[value == QELIM_VALUE_TRUE ? 0 : 1];
}
QelimScope *qelim_create_default_scope(QelimHandle *h);
QelimScope *qelim_new_scope(QelimHandle *h, int quantifier, int order);
QelimVariable *qelim_create_variable(QelimHandle *h, int index, QelimScope *scope);
QelimVariable *qelim_find_or_create_variable(QelimHandle *h, int index, QelimScope *scope);
QelimClause *qelim_add_clause(QelimHandle *h, const char *origin);
void qelim_mark_clause_deleted(QelimHandle *h, QelimClause *c);
void qelim_collect_garbage(QelimHandle *h);
void qelim_delete_variable(QelimHandle *h, QelimVariable *v);
void qelim_push_unit(QelimHandle *h, QelimLiteral *l);
QelimClause *qelim_find_binary_clause(QelimHandle *h, QelimLiteral *a, QelimLiteral *b);
QelimLiteral *qelim_deref(QelimHandle *h, QelimLiteral *l);
uint32_t qelim_literal_hash(QelimLiteral *l);
int qelim_signature_bit(QelimLiteral *l);
uint32_t qelim_sequence_hash(QelimLiteral *const *literals, int n);
void qelim_heap_update(QelimScope *s, QelimVariable *v);
void qelim_heap_remove(QelimScope *s, QelimVariable *v);
void qelim_release_store(QelimHandle *h);
void qelim_note_dirty(QelimHandle *h, QelimVariable *v);
void qelim_note_scope_sums(QelimHandle *h, QelimScope *s, long literals, long clauses);
void qelim_note_heap_changed(QelimHandle *h, QelimScope *s);
bool qelim_source_next(QelimHandle *h, QelimClauseSource *source, int *value);

// Simplification (QelimSimplify.cpp).
void qelim_simplify(QelimHandle *h);
void qelim_subsume_all(QelimHandle *h);
void qelim_forward_subsumption_step(QelimHandle *h);
int qelim_assign_constant(QelimHandle *h, QelimVariable *x, int value);
void qelim_substitute(QelimHandle *h, QelimVariable *x, QelimLiteral *v);
void qelim_merge_equivalent(QelimHandle *h, QelimVariable *x, QelimLiteral *y);
void qelim_release_gate(QelimHandle *h, QelimGate *g);
void qelim_release_class(QelimHandle *h, QelimEquivalenceClass *e);

// Elimination (QelimEliminate.cpp).
int qelim_eliminate(QelimHandle *h);
int qelim_existential_cost(QelimHandle *h, QelimVariable *v);
int qelim_universal_cost(QelimHandle *h, QelimVariable *v);
void qelim_resolve_variable(QelimHandle *h, QelimVariable *x);
void qelim_expand_universal(QelimHandle *h, QelimVariable *x);
int qelim_cost_add(int a, int b);
int qelim_cost_mul(int a, int b);
int qelim_cost_sub(int a, int b);
bool qelim_has_universal_variables(QelimHandle *h);
QelimVariable *qelim_best_existential(QelimHandle *h);
void qelim_innermost_block_sums(QelimHandle *h, long *literals, long *clauses);
void qelim_finish_exported(QelimHandle *h);

// SAT back end (QelimSat.cpp).
struct QelimSatBackend {
  const char *name;
  QelimSatInstance *(*create)(QelimHandle *h);
  void (*destroy)(QelimSatInstance *instance);
  int (*add)(QelimSatInstance *instance, int literal);
  int (*solve)(QelimSatInstance *instance);
  void (*fetch)(QelimSatInstance *instance);
};
extern const QelimSatBackend *const qelim_sat_backends[];
int qelim_solve_propositional(QelimHandle *h);
int qelim_trivial_truth(QelimHandle *h);
// Decides an exists-forall-exists formula with at least that many universals
// by counterexample-guided expansion, or returns 0 (QelimGuidedExpansion.cpp).
int qelim_guided_expansion(QelimHandle *h, int minimumUniversals);
int qelim_lift_assignment(QelimHandle *h);

// Front end (QelimFrontEnd.cpp).
const char *qelim_parse(QelimHandle *h);
void qelim_dump(QelimHandle *h);
void qelim_print_assignment(QelimHandle *h);

#endif
