// Call interface of the built-in QBF solver: handle life cycle, prefix and
// clause input, the decision call and the small query functions. The formula
// store, simplification, elimination and the SAT back end live in the
// Qelim*.cpp files next to this one.

#include "qbf/qelim.h"

#include "qbf/QelimInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <zlib.h>

// Implements the solver's public interface: handle creation and destruction, the streamed input
// protocol and the solve call. Input arrives one integer at a time through qelim_add_literal.
// While a scope is open, nonzero values are buffered as quantified variables; otherwise they are
// buffered as clause literals. A 0 closes the open scope or clause, and every scope must be closed
// before any clause is given. qelim_solve first runs elimination, then, if needed, the SAT back
// end on a purely existential remainder, and may lift a full assignment afterwards. Memory
// exhaustion is caught at the interface functions and returned as text or a result code, and the
// value queries read the final state of the exported variables.
QelimHandle::QelimHandle()
    : scopeBuffer(QelimAllocator<int>(&memory)), clauseBuffer(QelimAllocator<int>(&memory)),
      literalBuffer(QelimAllocator<QelimLiteral *>(&memory)), variables(QelimAllocator<QelimVariable *>(&memory)),
      freeVariableIndices(QelimAllocator<int>(&memory)), clauses(QelimAllocator<QelimClause *>(&memory)),
      freeClauseIndices(QelimAllocator<int>(&memory)), gateTable(QelimAllocator<QelimGateInputs *>(&memory)),
      binaryTable(QelimAllocator<QelimClause *>(&memory)), poolBlocks(QelimAllocator<void *>(&memory)),
      history(QelimAllocator<long>(&memory)), assignmentArray(QelimAllocator<int>(&memory)),
      recordedInput(QelimAllocator<int>(&memory)), candidateHeap(QelimAllocator<QelimScope *>(&memory)) {}

void *qelim_alloc(QelimHandle *h, size_t bytes) {
  // calloc returns zeroed memory. A zero-byte request still gets a real 1-byte block, while the
  // counter records 0.
  void *p = calloc(1, bytes ? bytes : 1);
  if (!p)
    throw std::bad_alloc(); // exhausted memory is not handled further
  h->memory.add(bytes);
  return p;
}

void *qelim_alloc_raw(QelimHandle *h, size_t bytes) {
  void *p = malloc(bytes ? bytes : 1);
  if (!p)
    throw std::bad_alloc();
  h->memory.add(bytes);
  return p;
}

void qelim_release(QelimHandle *h, void *p, size_t bytes) {
  if (!p)
    return;
  h->memory.sub(bytes);
  free(p);
}

double qelim_process_time() {
  struct rusage u;
  if (getrusage(RUSAGE_SELF, &u))
    return 0;
  return u.ru_utime.tv_sec + 1e-6 * u.ru_utime.tv_usec + u.ru_stime.tv_sec + 1e-6 * u.ru_stime.tv_usec;
}

void qelim_log(QelimHandle *h, const char *message) {
  // The default prefix is set lazily on first use unless one was configured.
  if (h->logPrefix.empty())
    h->logPrefix = "c qel ";
  fprintf(h->output, "%s%s\n", h->logPrefix.c_str(), message);
  fflush(h->output);
}

QelimHandle *qelim_create() {
  QelimHandle *h = nullptr;
  try {
    h = new QelimHandle();
    h->startTime = qelim_process_time();
    qelim_register_options(h);
    qelim_read_environment(h);
    qelim_apply_option_dependencies(h);
  } catch (const std::bad_alloc &) {
    delete h;
    return nullptr;
  }
  return h;
}

void qelim_destroy(QelimHandle *h) {
  if (!h)
    return;
  qelim_release_store(h);
  qelim_release_options(h);
  // Saved variables are restored in reverse order, so if one name was saved twice, its earliest
  // saved state is the one left in place. An entry whose flag is unset was absent before, so it is
  // removed.
  for (auto it = h->savedEnvironment.rbegin(); it != h->savedEnvironment.rend(); ++it) {
    if (it->second.first)
      setenv(it->first.c_str(), it->second.second.c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  if (h->gzInput)
    gzclose(static_cast<gzFile>(h->gzInput));
  if (h->inputOwned && h->input)
    fclose(h->input);
  if (h->outputOwned && h->output)
    fclose(h->output);
  delete h;
}

const char *qelim_open_scope(QelimHandle *h, int quantifier) {
  // A prefix is allowed only before any clause input. If a scope is still open, the missing
  // terminator is the more specific error.
  if (h->closedClauses > 0 || !h->clauseBuffer.empty() || !h->scopeBuffer.empty())
    return h->scopeState != QELIM_SCOPE_NONE ? "'0' missing" : "misplaced quantifier prefix";
  if (h->scopeState != QELIM_SCOPE_NONE)
    return "'0' missing";
  h->scopeState = quantifier == 1 ? QELIM_SCOPE_FORALL : QELIM_SCOPE_EXISTS;
  return nullptr;
}

static bool variableExists(QelimHandle *h, int index) {
  return static_cast<size_t>(index) < h->variables.size() && h->variables[index];
}

static const char *closeScope(QelimHandle *h) {
  int quantifier = h->scopeState == QELIM_SCOPE_FORALL ? QELIM_FORALL : QELIM_EXISTS;
  int previousOrder = h->lastGivenOrder;
  // Scope orders rise by one per closed scope. leadingExistentialOrder follows while every scope
  // so far was existential. For example, if both counters start at 0, exists, exists and then
  // forall leave it at 2.
  int order = previousOrder + 1;
  h->lastGivenOrder = order;
  QelimScope *scope = qelim_new_scope(h, quantifier, order);
  if (previousOrder == h->leadingExistentialOrder && quantifier == QELIM_EXISTS)
    h->leadingExistentialOrder = order;
  for (int index : h->scopeBuffer) {
    // A variable may be quantified only once. This includes a repeat within the same scope,
    // because earlier indices of the buffer have already been created.
    if (variableExists(h, index)) {
      h->scopeBuffer.clear();
      return "variable already quantified earlier";
    }
    qelim_find_or_create_variable(h, index, scope);
  }
  h->closedScopes++;
  h->scopeState = QELIM_SCOPE_NONE;
  h->scopeBuffer.clear();
  return nullptr;
}

static void closeClause(QelimHandle *h) {
  for (int literal : h->clauseBuffer) {
    // Variables that appear in no prefix are created in the default scope.
    QelimVariable *v = qelim_find_or_create_variable(h, literal < 0 ? -literal : literal, nullptr);
    h->literalBuffer.push_back(&v->literals[literal < 0 ? 1 : 0]);
  }
  h->clauseBuffer.clear();
  if (h->literalBuffer.empty())
    h->emptyClause = true;
  // A null result means the clause was dropped as satisfied, a tautology or a duplicate, so only a
  // clause that was actually stored is flagged as input.
  QelimClause *c = qelim_add_clause(h, "ORIGINAL");
  if (c)
    c->input = true;
  h->closedClauses++;
}

static const char *addLiteral(QelimHandle *h, int literal);

// Exhausted memory must not unwind through the C-style interface: an
// impossible request (e.g. a huge variable index) comes back as text or as the
// space-limit answer.
const char *qelim_add_literal(QelimHandle *h, int literal) {
  try {
    return addLiteral(h, literal);
  } catch (const std::bad_alloc &) {
    return "out of memory";
  }
}

static const char *addLiteral(QelimHandle *h, int literal) {
  if (!h->defaultScope)
    qelim_create_default_scope(h);
  if (literal != 0) {
    // INT_MIN has no positive counterpart, so it cannot be negated into an index.
    if (literal == INT_MIN)
      return "invalid literal";
    int index = literal < 0 ? -literal : literal;
    if (h->scopeState != QELIM_SCOPE_NONE) {
      if (literal < 0)
        return "negative quantified variable";
      h->scopeBuffer.push_back(index);
    } else {
      h->clauseBuffer.push_back(literal);
      h->literalsGiven++;
    }
    // Counts the literals whose variable does not exist yet, including repeats of the same new
    // index before its clause closes.
    if (!variableExists(h, index))
      h->literalsOfNewVariables++;
    return nullptr;
  }
  if (h->scopeState == QELIM_SCOPE_NONE) {
    closeClause(h);
    return nullptr;
  }
  return closeScope(h);
}

static int solve(QelimHandle *h);

int qelim_solve(QelimHandle *h) {
  try {
    return solve(h);
  } catch (const std::bad_alloc &) {
    return QELIM_SPACE_LIMIT;
  }
}

static int solve(QelimHandle *h) {
  if (!h->defaultScope)
    qelim_create_default_scope(h);
  int result = qelim_eliminate(h);
  if (result == QELIM_UNDECIDED) {
    // Without a back end, an open formula stays undecided.
    if (!h->backend) {
      qelim_log(h, "(no sat solver available)");
      return QELIM_UNDECIDED;
    }
    // A formula known to be false needs no SAT call.
    if (h->emptyClause)
      return QELIM_FALSE;
    // The SAT back end handles only existential formulas, so remaining universals leave the answer
    // undecided.
    if (qelim_has_universal_variables(h))
      return QELIM_UNDECIDED;
    result = qelim_solve_propositional(h);
  }
  // Lifting happens only when the formula is true, some exported variables are still unvalued, and
  // the input clauses were recorded.
  if (result == QELIM_TRUE && h->exportedUnvalued > 0 && h->recordInput) {
    int lifted = qelim_lift_assignment(h);
    if (lifted != QELIM_TRUE) {
      qelim_log(h, "(failed to lift assignment)");
      return lifted;
    }
  }
  return result;
}

int qelim_variable_value(QelimHandle *h, int index) {
  // -1 means no value: the index is unknown, the variable is not exported, or it has no value of
  // its own.
  if (index <= 0 || !variableExists(h, index))
    return -1;
  QelimVariable *v = h->variables[index];
  if (!v->exported || v->value == QELIM_VALUE_NONE)
    return -1;
  // For a member that is not its class's representative, its own value is reported only when the
  // class resolves to a constant.
  if (v->equivalenceClass && v->equivalenceClass->representative != v) {
    QelimLiteral *l = qelim_deref(h, &v->literals[0]);
    if (!qelim_is_constant(l))
      return -1;
  }
  return v->value == QELIM_VALUE_TRUE ? 1 : 0;
}

const int *qelim_exported_assignment(QelimHandle *h) {
  h->assignmentArray.clear();
  // The array is zero-terminated, owned by the handle and overwritten by the next call. Unvalued
  // variables are left out, so for values x1 true and x3 false the result is 1, -3, 0.
  const size_t last =
      h->variables.empty() ? 0 : std::min(h->variables.size() - 1, static_cast<size_t>(h->maxExportedIndex));
  for (size_t k = 1; k <= last; k++) {
    const int i = static_cast<int>(k);
    int value = qelim_variable_value(h, i);
    if (value == 1)
      h->assignmentArray.push_back(i);
    else if (value == 0)
      h->assignmentArray.push_back(-i);
  }
  h->assignmentArray.push_back(0);
  return h->assignmentArray.data();
}

void qelim_redirect_output(QelimHandle *h, FILE *stream) {
  // A stream the handle opened itself is closed before the new one replaces it. A redirected
  // stream is never closed by the handle.
  if (h->outputOwned && h->output)
    fclose(h->output);
  h->outputOwned = false;
  h->output = stream;
}

void qelim_report_statistics(QelimHandle *h, FILE *stream) {
  FILE *saved = h->output;
  h->output = stream;
  (void)qelim_process_time();
  h->output = saved;
}

const char *qelim_version_text() { return "3.0"; }

const char *qelim_notice_text() { return "qelim 3.0, built-in QBF solver of the Vorn model checker"; }

const char *qelim_revision_id() { return "qelim 3.0 vorn"; }

size_t qelim_current_bytes(const QelimHandle *h) { return h->memory.current; }

size_t qelim_peak_bytes(const QelimHandle *h) { return h->memory.peak; }
