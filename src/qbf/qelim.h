#ifndef VORN_QBF_QELIM_H
#define VORN_QBF_QELIM_H

// Built-in QBF solver for prenex quantified CNF: existential variables are
// eliminated by resolution, universal ones by expansion, and the remaining
// propositional part goes to PicoSAT.
//
// Use: qelim_create; per quantifier block qelim_open_scope, the variables with
// qelim_add_literal, then qelim_add_literal(0); per clause its literals and 0;
// qelim_solve once; qelim_destroy (valid in any state after qelim_create).
// Input errors come back as fixed texts (nullptr on success); nothing is thrown
// and nothing is printed for them. Tuning values are read from the QELIM_*
// environment variables once, in qelim_create. Handles are independent.

#include <cstddef>
#include <cstdio>

struct QelimHandle;

enum QelimAnswer {
  QELIM_UNDECIDED = 0,
  QELIM_TRUE = 10,
  QELIM_FALSE = 20,
  QELIM_TIME_LIMIT = 30,
  QELIM_SPACE_LIMIT = 40
};

QelimHandle *qelim_create();
void qelim_destroy(QelimHandle *handle);

// quantifier 1 opens a universal scope, any other value an existential one.
const char *qelim_open_scope(QelimHandle *handle, int quantifier);
const char *qelim_add_literal(QelimHandle *handle, int literal);

// Returns a QelimAnswer code; called once per handle.
int qelim_solve(QelimHandle *handle);

// 1 exported and true, 0 exported and false, -1 otherwise.
int qelim_variable_value(QelimHandle *handle, int index);
// +i / -i for every valued exported variable, 0-terminated; valid until the next call.
const int *qelim_exported_assignment(QelimHandle *handle);
void qelim_redirect_output(QelimHandle *handle, FILE *stream);
void qelim_report_statistics(QelimHandle *handle, FILE *stream);

const char *qelim_version_text();
const char *qelim_notice_text();
const char *qelim_revision_id();

// Bytes counted by the solver's own allocator (the handle record excluded).
size_t qelim_current_bytes(const QelimHandle *handle);
size_t qelim_peak_bytes(const QelimHandle *handle);

// Stand-alone front end on a QDIMACS file; returns the exit code.
int qelim_command_line(int argc, char **argv);

#endif
