// SAT back end of the built-in QBF solver: what is left after elimination (or
// the existential part for the trivial-truth test) is handed to PicoSAT with
// dense variable numbers; a model gives the exported variables their values.
// One PicoSAT instance per call, created and reset inside the call.

#include "qbf/QelimInternal.h"

extern "C" {
#include <picosat/picosat.h>
}

// Per-call solver state. map turns qelim variable indices into dense SAT numbers 1..counter, and
// values holds the model by SAT number once fetched is set. backend is filled in by createInstance
// after create returns.
struct QelimSatInstance {
  const QelimSatBackend *backend = nullptr;
  QelimHandle *owner = nullptr;
  PicoSAT *solver = nullptr;
  int counter = 0;
  bool fetched = false;
  QelimVector<int> values; // by SAT variable
  QelimVector<int> map;    // by solver variable index: SAT variable or 0
  explicit QelimSatInstance(QelimMemory *m) : values(QelimAllocator<int>(m)), map(QelimAllocator<int>(m)) {}
};

// Builds the instance in handle memory, with its vectors counted in the handle's memory. At
// verbose above 1 it prints the PicoSAT version and turns on PicoSAT's own output.
static QelimSatInstance *picosatCreate(QelimHandle *h) {
  void *raw = qelim_alloc(h, sizeof(QelimSatInstance));
  QelimSatInstance *instance = new (raw) QelimSatInstance(&h->memory);
  instance->owner = h;
  if (h->opts.verbose > 1) {
    fprintf(h->output, "c PicoSAT Version %s\n", picosat_version());
    fflush(h->output);
  }
  instance->solver = picosat_init();
  picosat_set_output(instance->solver, h->output);
  if (h->opts.verbose > 1)
    picosat_set_verbosity(instance->solver, 1);
  return instance;
}

// Undoes create in reverse. PicoSAT statistics are printed at verbose 1 or more, then the solver
// is reset, and only then is the placement-built instance destroyed and its memory released.
static void picosatDestroy(QelimSatInstance *instance) {
  QelimHandle *h = instance->owner;
  if (h->opts.verbose >= 1)
    picosat_stats(instance->solver);
  picosat_reset(instance->solver);
  instance->~QelimSatInstance();
  qelim_release(h, instance, sizeof(QelimSatInstance));
}

// A 0 literal ends the current clause. Returning 1 means the literal was taken, and feedClauses
// stops at the first 0 result.
static int picosatAdd(QelimSatInstance *instance, int literal) {
  picosat_add(instance->solver, literal);
  return 1;
}

static int picosatSolve(QelimSatInstance *instance) {
  // -1 sets no decision limit. PicoSAT answers 10 for satisfiable and 20 for unsatisfiable, and
  // any other answer becomes 0.
  int result = picosat_sat(instance->solver, -1);
  return result == 10 || result == 20 ? result : 0;
}

static void picosatFetch(QelimSatInstance *instance) {
  // Slot 0 is not a SAT variable and stays QELIM_VALUE_NONE. A variable that PicoSAT does not
  // report as positive is read as false.
  instance->values.assign(instance->counter + 1, QELIM_VALUE_NONE);
  for (int j = 1; j <= instance->counter; j++)
    instance->values[j] = picosat_deref(instance->solver, j) > 0 ? QELIM_VALUE_TRUE : QELIM_VALUE_FALSE;
  instance->fetched = true;
}

static const QelimSatBackend picosatBackend = {"picosat",  picosatCreate, picosatDestroy,
                                               picosatAdd, picosatSolve,  picosatFetch};

// The list is null-terminated, and qelim_register_options takes its first entry as the default.
const QelimSatBackend *const qelim_sat_backends[] = {&picosatBackend, nullptr};

// Grows map to 16 slots, or doubles it, until index fits: index 40 on an empty map gives 16, 32,
// then 64. The first lookup of an index hands out the next counter value, so indices 7, 3, 7 map
// to 1, 2, 1.
static int mapIndex(QelimSatInstance *instance, int index) {
  if (index >= static_cast<int>(instance->map.size())) {
    size_t size = instance->map.empty() ? 16 : instance->map.size();
    while (size <= static_cast<size_t>(index))
      size *= 2;
    instance->map.resize(size, 0);
  }
  if (!instance->map[index])
    instance->map[index] = ++instance->counter;
  return instance->map[index];
}

// Each nonzero value is mapped by its absolute index and keeps its sign, and a 0 passes through as
// the clause end. The result is 0 if the back end refused a literal.
static int feedClauses(QelimSatInstance *instance, QelimClauseSource *source) {
  QelimHandle *h = instance->owner;
  (void)qelim_process_time();
  int accepted = 1;
  int value;
  while (accepted && qelim_source_next(h, source, &value)) {
    int literal = 0;
    if (value) {
      int sat = mapIndex(instance, value < 0 ? -value : value);
      literal = value < 0 ? -sat : sat;
    }
    accepted = instance->backend->add(instance, literal);
  }
  return accepted;
}

static QelimSatInstance *createInstance(QelimHandle *h) {
  // The back end is copied into the instance so that solve, fetch and destroy use the one that
  // created it.
  QelimSatInstance *instance = h->backend->create(h);
  instance->backend = h->backend;
  return instance;
}

// The model is read from the solver once, on first use. An index that was never fed occurs in no
// clause, so false serves as well as any value.
static int modelValue(QelimSatInstance *instance, int index) {
  if (!instance->fetched)
    instance->backend->fetch(instance);
  if (index >= static_cast<int>(instance->map.size()) || !instance->map[index])
    return QELIM_VALUE_FALSE; // never fed: unconstrained
  return instance->values[instance->map[index]];
}

static void assignModel(QelimHandle *h, QelimSatInstance *instance) {
  // Only exported variables that are not removed, not being eliminated and not already constant
  // get a model value. The loop stops as soon as a substitution derives the empty clause.
  for (int i = 1; i <= h->maxExportedIndex && !h->emptyClause; i++) {
    if (i >= static_cast<int>(h->variables.size()))
      break;
    QelimVariable *v = h->variables[i];
    if (!v || !v->exported || v->eliminating || v->removed)
      continue;
    if (qelim_is_constant(qelim_deref(h, &v->literals[0])))
      continue;
    int value = modelValue(instance, i);
    qelim_substitute(h, v, value == QELIM_VALUE_TRUE ? &h->trueLiteral : &h->falseLiteral);
  }
}

// Source kind 0, starting at the first clause, feeds every clause. Only a satisfiable answer
// assigns the model and finishes the exported variables, and the instance is destroyed on every
// path.
int qelim_solve_propositional(QelimHandle *h) {
  QelimSatInstance *instance = createInstance(h);
  QelimClauseSource source;
  source.kind = 0;
  source.clause = h->allClauses.first;
  int result = 0;
  if (feedClauses(instance, &source)) {
    result = instance->backend->solve(instance);
    if (result == QELIM_TRUE) {
      assignModel(h, instance);
      qelim_finish_exported(h);
    }
  }
  instance->backend->destroy(instance);
  return result;
}

// Works like qelim_solve_propositional but feeds only the existential part, and assigns a model
// without calling qelim_finish_exported.
int qelim_trivial_truth(QelimHandle *h) {
  QelimSatInstance *instance = createInstance(h);
  QelimClauseSource source;
  source.kind = 0;
  source.existentialOnly = true;
  source.clause = h->allClauses.first;
  int result = 0;
  if (feedClauses(instance, &source)) {
    result = instance->backend->solve(instance);
    if (result == QELIM_TRUE)
      assignModel(h, instance);
  }
  instance->backend->destroy(instance);
  return result;
}

// Feeds the recorded clauses (kind 1) and then the assignment (kind 2), but only acceptance of the
// recorded clauses decides whether to solve. The model then goes to every non-null variable up to
// maxExportedIndex that is not yet constant, without assignModel's exported, eliminating and
// removed tests.
int qelim_lift_assignment(QelimHandle *h) {
  QelimSatInstance *instance = createInstance(h);
  QelimClauseSource recorded;
  recorded.kind = 1;
  int accepted = feedClauses(instance, &recorded);
  QelimClauseSource assignment;
  assignment.kind = 2;
  (void)feedClauses(instance, &assignment);
  int result = 0;
  if (accepted) {
    result = instance->backend->solve(instance);
    if (result == QELIM_TRUE) {
      for (int i = 1; i <= h->maxExportedIndex && i < static_cast<int>(h->variables.size()); i++) {
        QelimVariable *v = h->variables[i];
        if (!v || qelim_is_constant(qelim_deref(h, &v->literals[0])))
          continue;
        int value = modelValue(instance, i);
        qelim_substitute(h, v, value == QELIM_VALUE_TRUE ? &h->trueLiteral : &h->falseLiteral);
      }
    }
  }
  instance->backend->destroy(instance);
  return result;
}
