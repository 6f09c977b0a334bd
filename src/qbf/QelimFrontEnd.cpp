// Stand-alone front end of the built-in QBF solver: command line, QDIMACS
// reading (plain or gzip-compressed, read through zlib without any shell),
// formula dump and the answer and value lines of the QDIMACS convention.

#include "qbf/QelimInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

// Reads a QDIMACS formula, checks it against its header and hands it to the solver, then prints
// the verdict, an optional value line or a dump of the simplified formula. Parsing first buffers
// every quantifier and literal as a token, then replays the tokens with variable indices
// renumbered densely; the output functions map those indices back through the same table. The
// command line is read in two passes: the first opens '-o' and applies '-D' before the environment
// is read, and the second handles every other option and the input file. After that, stray QELIM_
// environment names are rejected, and the formula is parsed and either dumped or solved, with a
// final flush check deciding the exit code.
extern char **environ;

// ---------------------------------------------------------------- input

static int nextChar(QelimHandle *h) {
  // Counting here keeps the line number right whichever source is in use, so messages point at the
  // line of the token that failed.
  int c = h->gzInput ? gzgetc(static_cast<gzFile>(h->gzInput)) : getc(h->input);
  if (c == '\n')
    h->lineNumber++;
  return c;
}

static bool isBlank(int c) { return c == ' ' || c == '\t'; }

// Reads a decimal number starting with the look-ahead c; false on overflow.
static bool readNumber(QelimHandle *h, int &c, long long &value) {
  // Digits after an overflow are still consumed, so the look-ahead c stops on the first non-digit
  // even when the number is refused.
  value = 0;
  bool overflow = false;
  while (c != EOF && isdigit(c)) {
    value = value * 10 + (c - '0');
    // The value is pinned to INT_MAX once it passes it, so the next multiplication stays well
    // inside long long however many digits follow.
    if (value > INT_MAX) {
      overflow = true;
      value = INT_MAX;
    }
    c = nextChar(h);
  }
  return !overflow;
}

// Entered with the 'p' as look-ahead. It needs blanks, then "cnf", blanks and two numbers; on
// success c holds the character after the clause count. Newlines are not blanks, so the whole
// header must sit on one line.
static const char *parseHeader(QelimHandle *h, int &c, long long &variables, long long &clauses) {
  const char *malformed = "malformend 'p cnf ...'";
  c = nextChar(h);
  if (!isBlank(c))
    return malformed;
  while (isBlank(c))
    c = nextChar(h);
  for (const char *p = "cnf"; *p; p++) {
    if (c != *p)
      return malformed;
    c = nextChar(h);
  }
  if (!isBlank(c))
    return malformed;
  while (isBlank(c))
    c = nextChar(h);
  if (c == EOF || !isdigit(c) || !readNumber(h, c, variables))
    return malformed;
  if (!isBlank(c))
    return malformed;
  while (isBlank(c))
    c = nextChar(h);
  if (c == EOF || !isdigit(c) || !readNumber(h, c, clauses))
    return malformed;
  return nullptr;
}

namespace {
// A quantifier letter or a number of the input, kept until every index is known.
struct InputToken {
  // True for an 'a' or 'e' letter, false for a number, including the terminating 0.
  bool scope;
  int value; // quantifier for a scope, else the literal
  int line;
};
} // namespace

// Feeds the tokens to the solver with indices renumbered densely in their
// original order, so that memory follows the variables used, not the largest
// index, and the solver sees the same index order as in the input.
static const char *replayTokens(QelimHandle *h, const std::vector<InputToken> &tokens) {
  // Slot 0 is a placeholder, so dense index k sits at original[k]; for example literals 7, -3, 7
  // and 100 give the table [0, 3, 7, 100].
  std::vector<int> &original = h->originalIndices;
  original.assign(1, 0);
  for (const InputToken &t : tokens)
    if (!t.scope && t.value != 0)
      original.push_back(t.value < 0 ? -t.value : t.value);
  std::sort(original.begin() + 1, original.end());
  original.erase(std::unique(original.begin() + 1, original.end()), original.end());
  for (const InputToken &t : tokens) {
    h->lineNumber = t.line;
    const char *error;
    if (t.scope) {
      error = qelim_open_scope(h, t.value);
    } else {
      int literal = t.value;
      if (literal != 0) {
        int index = literal < 0 ? -literal : literal;
        // The position found by binary search is the dense index; with the table above, 7 becomes
        // 2, -3 becomes -1 and 100 becomes 3.
        int dense = static_cast<int>(std::lower_bound(original.begin() + 1, original.end(), index) - original.begin());
        literal = literal < 0 ? -dense : dense;
      }
      error = qelim_add_literal(h, literal);
    }
    if (error)
      return error;
  }
  return nullptr;
}

// Errors from reading and from the solver calls are collected separately: reading stops at the
// first bad character or number. The tokens read up to that point are still replayed, so a solver
// error on an earlier line is reported ahead of the read error.
const char *qelim_parse(QelimHandle *h) {
  if (!h->defaultScope)
    qelim_create_default_scope(h);
  bool header = false;
  bool quantifierLine = false;
  bool anythingBefore = false;
  long long headerVariables = 0;
  long long headerClauses = 0;
  long long maxIndex = 0;
  std::vector<InputToken> tokens;
  const char *readError = nullptr;
  int readErrorLine = 0;
  // The line is recorded when the error happens, because the replay below overwrites h->lineNumber
  // with token lines.
  auto fail = [&](const char *message) {
    readError = message;
    readErrorLine = h->lineNumber;
  };
  int c = nextChar(h);
  while (!readError) {
    if (c == EOF)
      break;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      c = nextChar(h);
      continue;
    }
    // A comment runs to the end of its line; the newline is left for the blank skip to count.
    if (c == 'c') {
      while (c != EOF && c != '\n')
        c = nextChar(h);
      continue;
    }
    if (c == 'p') {
      if (header)
        fail("multiple 'p' found");
      else if (anythingBefore)
        fail("misplaced 'p'");
      else if (const char *error = parseHeader(h, c, headerVariables, headerClauses))
        fail(error);
      // Set even after a failed header so that the error ends the loop rather than being followed
      // by further messages.
      header = true;
      continue;
    }
    if (c == 'a' || c == 'e') {
      // A quantifier is stored as 1 for 'a' and 0 for 'e'. Its terminating 0 arrives later as an
      // ordinary literal token.
      tokens.push_back({true, c == 'a' ? 1 : 0, h->lineNumber});
      quantifierLine = true;
      anythingBefore = true;
      c = nextChar(h);
      continue;
    }
    if (c == '-' || isdigit(c)) {
      bool negative = c == '-';
      if (negative) {
        c = nextChar(h);
        if (c == EOF || !isdigit(c)) {
          fail("invalid literal");
          continue;
        }
      }
      long long value;
      if (!readNumber(h, c, value)) {
        fail("invalid literal");
        continue;
      }
      // Checked before anything is stored, so a huge index costs nothing.
      if (header && value > headerVariables) {
        fail("more variables found than specified");
        continue;
      }
      // maxIndex is used only after reading, once it is known whether a header was present.
      if (value > maxIndex)
        maxIndex = value;
      anythingBefore = true;
      tokens.push_back({false, static_cast<int>(negative ? -value : value), h->lineNumber});
      continue;
    }
    fail("invalid character");
  }
  // Kept aside because the replay moves h->lineNumber back to token lines.
  const int lastLine = h->lineNumber;
  if (const char *error = replayTokens(h, tokens))
    return error;
  if (readError) {
    h->lineNumber = readErrorLine;
    return readError;
  }
  h->lineNumber = lastLine;
  // Any buffered clause or prefix literals, or a scope still open after the replay, mean the last
  // clause or quantifier line had no terminating 0.
  if (!h->clauseBuffer.empty() || !h->scopeBuffer.empty() || h->scopeState != QELIM_SCOPE_NONE)
    return "'0' missing";
  if (!header)
    return "'p cnf ...' missing";
  if (maxIndex > headerVariables)
    return "more variables found than specified";
  // Only clauses closed by the solver are counted, so clauses the solver drops while adding them
  // do not count toward the header's number.
  if (h->closedClauses != headerClauses)
    return "specified and actual number of clauses differ";
  qelim_collect_garbage(h);
  // After garbage collection, every remaining pure candidate is moved to the list of pure
  // assignments.
  while (QelimVariable *v = h->pureCandidates.first) {
    h->pureCandidates.remove(v);
    h->pureAssignments.pushBack(v);
  }
  // With a prefix present, variables the solver placed in the default scope were never named on an
  // 'a' or 'e' line.
  if (quantifierLine && !h->defaultScope->variables.empty())
    return "unquantified variable in QBF instance";
  // A plain CNF input later makes the answer line read SATISFIABLE or UNSATISFIABLE instead of
  // TRUE or FALSE.
  if (!quantifierLine)
    h->noPrefixMode = true;
  return nullptr;
}

// ---------------------------------------------------------------- output

// Index as the input numbered it; the library interface is not renumbered.
static int originalIndex(const QelimHandle *h, int index) {
  // Indices outside the table are returned unchanged, for example 0 or an index created after
  // parsing. With [0, 3, 7, 100], index 2 maps back to 7.
  const std::vector<int> &original = h->originalIndices;
  if (index <= 0 || static_cast<size_t>(index) >= original.size())
    return index;
  return original[index];
}

static int originalLiteral(const QelimHandle *h, int literal) {
  return literal < 0 ? -originalIndex(h, -literal) : originalIndex(h, literal);
}

void qelim_dump(QelimHandle *h) {
  FILE *out = h->output;
  if (h->emptyClause) {
    // Once an empty clause is known, the formula is printed as a single empty clause over no
    // variables.
    fputs("p cnf 0 1\n0\n", out);
    return;
  }
  int last = 0;
  // The header's variable count is the original index of the highest slot still holding a
  // variable, not the size of the table.
  for (int i = static_cast<int>(h->variables.size()) - 1; i > 0; i--)
    if (h->variables[i]) {
      last = i;
      break;
    }
  fprintf(out, "p cnf %d %d\n", originalIndex(h, last), h->liveClauses);
  bool universal = false;
  // The prefix is printed only when some non-empty scope is universal; a purely existential
  // formula is written as plain CNF.
  for (QelimScope *s = h->outermost; s; s = s->inner)
    if (!s->variables.empty() && s->quantifier == QELIM_FORALL)
      universal = true;
  if (universal) {
    int open = -1;
    for (QelimScope *s = h->outermost; s; s = s->inner) {
      if (s->variables.empty())
        continue;
      // Adjacent non-empty scopes with the same quantifier share one line; for example e{1}, e{2},
      // a{3} print "e 1 2 " and then "0", "a 3 0".
      if (open != s->quantifier) {
        if (open >= 0)
          fputs("0\n", out);
        fputs(s->quantifier == QELIM_FORALL ? "a " : "e ", out);
        open = s->quantifier;
      }
      for (QelimVariable *v = s->variables.first; v; v = v->scopeLink.next)
        fprintf(out, "%d ", originalIndex(h, v->index));
    }
    if (open >= 0)
      fputs("0\n", out);
  }
  for (QelimClause *c = h->allClauses.first; c; c = c->allLink.next) {
    if (c->state != QELIM_CLAUSE_LIVE)
      continue;
    for (int i = 0; i < c->size; i++)
      fprintf(out, "%d ", originalLiteral(h, qelim_signed_index(c->entries[i].literal)));
    fputs("0\n", out);
  }
  fflush(out);
}

void qelim_print_assignment(QelimHandle *h) {
  std::string line;
  // Values are gathered into lines of at most 80 characters including the leading 'v'. A value
  // that would push the line past that limit starts a new one, while the first value on a line is
  // always accepted.
  auto emit = [&](int value) {
    char item[24];
    snprintf(item, sizeof item, " %d", value);
    size_t length = strlen(item);
    if (!line.empty() && line.size() + length + 1 > 80) {
      fprintf(h->output, "v%s\n", line.c_str());
      line.clear();
    }
    line += item;
  };
  // Only exported variables with a value are printed, in dense order and under their original
  // numbers; the list always ends with 0.
  for (size_t i = 1; i < h->variables.size(); i++) {
    QelimVariable *v = h->variables[i];
    if (!v || !v->exported || v->value == QELIM_VALUE_NONE)
      continue;
    emit(v->value == QELIM_VALUE_TRUE ? originalIndex(h, v->index) : -originalIndex(h, v->index));
  }
  emit(0);
  fprintf(h->output, "v%s\n", line.c_str());
  fflush(h->output);
}

// ---------------------------------------------------------------- command line

static const char *const usageLines[] = {
    "usage: qelim [<option> ...] [ <in-file> ]",
    "",
    "where <option> is one of the following",
    "",
    "  -h | --help               print this command line summary",
    "  --version                 print version information",
    "  --copyright               print copyright information",
    "  --configuration           print configuration options",
    "  --id                      print RCS id string",
    "  -v[<inc>]                 increase verbosity level (default <inc>=1)",
    "  -q                        parse only",
    "  -p                        pretty print only",
    "  -n                        do not print assignment",
    "  -d                        dump SAT problem after simplification",
    "  -s                        quit after simplification",
    "  -o <out-file>             set output file",
    "  --<solver>                specify SAT solver for propositional part",
    "  --list-sat-solvers        list valid SAT solver names",
    "  --undocumented            list undocumented command line options",
    "  -D<name>=<val>            set environment variable <name> to <val>",
    "",
    "Default input file is <stdin> and is overwritten with <in-file> if",
    "specified.  The input is expected to be in QDIMACS format.  Default",
    "output file is <stdout> and can be overwritten with '-o <out-file>'.",
};

// Printed by --configuration as name and value pairs, with the name padded to 20 columns.
static const char *const configurationLines[][2] = {
    {"version", "3.0"},
    {"solver", "qelim"},
    {"sat-solvers", "picosat"},
    {"default-sat-solver", "picosat"},
    {"input-format", "qdimacs"},
    {"compressed-input", "zlib"},
    {"time", "process cpu"},
    {"memory-accounting", "yes"},
    {"exists", "resolution"},
    {"forall", "expansion"},
    {"units", "yes"},
    {"pure-literals", "yes"},
    {"subsumption", "yes"},
    {"equivalences", "optional"},
    {"functions", "optional"},
    {"hyper-unary", "optional"},
    {"environment-prefix", "QELIM_"},
    {"log-prefix", "c qel"},
    {"assertions", "yes"},
    {"logging", "no"},
    {"statistics", "no"},
    {"language", "c++17"},
    {"threads", "no"},
    {"reentrant", "yes"},
};

static void printFloat(FILE *out, double value) {
  char text[64];
  snprintf(text, sizeof text, "%f", value);
  size_t length = strlen(text);
  char *point = strchr(text, '.');
  if (point) {
    while (length > static_cast<size_t>(point - text) + 2 && text[length - 1] == '0')
      text[--length] = '\0';
  }
  fputs(text, out);
}

static bool startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Only the value held before the first override of a name is saved, so a name set twice by -D
// still records its value from before the run.
static void setEnvironment(QelimHandle *h, const std::string &name, const std::string &value) {
  const char *previous = getenv(name.c_str());
  bool known = false;
  for (const auto &saved : h->savedEnvironment)
    known = known || saved.first == name;
  if (!known)
    h->savedEnvironment.push_back({name, {previous != nullptr, previous ? previous : ""}});
  setenv(name.c_str(), value.c_str(), 1);
}

static bool openOutput(QelimHandle *h, const char *name) {
  // The new file is opened before the old one is closed, so a failed open leaves the previous
  // output in place for the error message.
  FILE *file = fopen(name, "w");
  if (!file)
    return false;
  if (h->outputOwned && h->output)
    fclose(h->output);
  h->output = file;
  h->outputOwned = true;
  h->outputName = name;
  return true;
}

static bool openInput(QelimHandle *h, const char *name) {
  // Any earlier input is closed and stdin restored first. When several input files are named, the
  // last one wins, and a failed open leaves the input on stdin.
  if (h->gzInput) {
    gzclose(static_cast<gzFile>(h->gzInput));
    h->gzInput = nullptr;
  }
  if (h->inputOwned && h->input)
    fclose(h->input);
  h->inputOwned = false;
  h->input = stdin;
  // A folder opens for reading and would only fail at the first read, as a
  // missing header.
  struct stat status;
  if (stat(name, &status) == 0 && S_ISDIR(status.st_mode)) {
    fprintf(h->output, "*** qelim: could not read '%s': %s\n", name, strerror(EISDIR));
    return false;
  }
  size_t length = strlen(name);
  // Only the ".gz" suffix selects zlib; other names are read with stdio.
  if (length >= 3 && strcmp(name + length - 3, ".gz") == 0) {
    gzFile file = gzopen(name, "rb");
    if (!file) {
      fprintf(h->output, "*** qelim: could not gunzip '%s'\n", name);
      return false;
    }
    h->gzInput = file;
  } else {
    FILE *file = fopen(name, "r");
    if (!file) {
      fprintf(h->output, "*** qelim: could not read '%s'\n", name);
      return false;
    }
    h->input = file;
    h->inputOwned = true;
  }
  h->inputName = name;
  return true;
}

namespace {
// Settings collected by the second argument pass for runSolver and commandLine.
struct RunFlags {
  bool prettyPrint = false;
  bool simplifyOnly = false;
  bool noAssignment = false;
  bool dump = false;
  bool parseOnly = false;
  bool fastExit = false;
};
} // namespace

static bool isNumber(const char *p) {
  // The empty string is not a number, so a bare "-v" is matched by its own test.
  if (!*p)
    return false;
  for (; *p; p++)
    if (!isdigit(static_cast<unsigned char>(*p)))
      return false;
  return true;
}

// Second pass over the arguments; returns false on an error, sets stop for
// options that end the run without reading input.
static bool processArguments(QelimHandle *h, int argc, char **argv, RunFlags &flags, bool &stop) {
  FILE *out = h->output;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      for (const char *line : usageLines)
        fprintf(out, "%s\n", line);
      stop = true;
      return true;
    }
    const QelimOption *matched = nullptr;
    // Options are matched by prefix and the loop does not stop early, so the last matching entry
    // in h->options wins.
    for (const QelimOption *option : h->options)
      if (startsWith(a, option->optionText.c_str()))
        matched = option;
    if (matched) {
      int intValue = 0;
      double floatValue = 0;
      // The text after the option prefix is parsed as its value and stored into the integer or
      // float target, depending on the option's kind.
      if (!qelim_parse_option_value(matched, a + matched->optionText.size(), &intValue, &floatValue)) {
        fprintf(out, "*** qelim: invalid argument to '%s' (try '-h')\n", matched->optionText.c_str());
        return false;
      }
      if (matched->isInteger)
        *matched->intTarget = intValue;
      else
        *matched->floatTarget = floatValue;
      continue;
    }
    if (!strcmp(a, "--undocumented")) {
      for (const QelimOption *option : h->options) {
        fputs(option->optionText.c_str(), out);
        if (option->isInteger)
          fprintf(out, "%d", *option->intTarget);
        else
          printFloat(out, *option->floatTarget);
        fputc('\n', out);
      }
      stop = true;
      return true;
    }
    if (!strcmp(a, "--version")) {
      fprintf(out, "%s\n", qelim_version_text());
      stop = true;
      return true;
    }
    if (!strcmp(a, "--configuration")) {
      for (const auto &line : configurationLines)
        fprintf(out, "%-20s%s\n", line[0], line[1]);
      stop = true;
      return true;
    }
    if (!strcmp(a, "--id")) {
      fprintf(out, "%s\n", qelim_revision_id());
      stop = true;
      return true;
    }
    if (!strcmp(a, "--copyright")) {
      fprintf(out, "%s\n", qelim_notice_text());
      stop = true;
      return true;
    }
    if (!strcmp(a, "--white") || startsWith(a, "--api"))
      continue;
    if (!strcmp(a, "-v") || (startsWith(a, "-v") && isNumber(a + 2))) {
      // The verbosity is an int: an increment that would overflow it is refused.
      errno = 0;
      // Without digits the increment is 1; for example "-v3" with verbosity 0 gives 3.
      long increment = a[2] ? strtol(a + 2, nullptr, 10) : 1;
      if (errno == ERANGE || increment > static_cast<long>(INT_MAX) - h->opts.verbose) {
        fprintf(out, "*** qelim: invalid argument to '-v' (try '-h')\n");
        return false;
      }
      h->opts.verbose += static_cast<int>(increment);
      continue;
    }
    if (!strcmp(a, "-p")) {
      flags.prettyPrint = true;
      continue;
    }
    if (!strcmp(a, "-s")) {
      flags.simplifyOnly = true;
      continue;
    }
    if (!strcmp(a, "-n")) {
      flags.noAssignment = true;
      continue;
    }
    if (!strcmp(a, "-d")) {
      flags.dump = flags.simplifyOnly = true;
      continue;
    }
    // Parse-only returns at once, so arguments after -q, including an input file, are not looked
    // at.
    if (!strcmp(a, "-q")) {
      flags.parseOnly = true;
      return true;
    }
    if (!strcmp(a, "--fast-exit")) {
      flags.fastExit = true;
      continue;
    }
    if (!strcmp(a, "--list-sat-solvers")) {
      for (int k = 0; qelim_sat_backends[k]; k++)
        fprintf(out, "%s\n", qelim_sat_backends[k]->name);
      stop = true;
      return true;
    }
    // -D and -o were applied by the first pass; here -o only has its argument skipped, and a
    // missing argument is reported.
    if (startsWith(a, "-D"))
      continue;
    if (!strcmp(a, "-o")) {
      if (i + 1 >= argc) {
        fprintf(out, "*** qelim: argument to '-o' missing (try '-h')\n");
        return false;
      }
      i++;
      continue;
    }
    // Any other "--name" must exactly name a SAT backend; a bare "--" falls through to the
    // invalid-option case.
    if (startsWith(a, "--") && a[2]) {
      const QelimSatBackend *selected = nullptr;
      for (int k = 0; qelim_sat_backends[k]; k++)
        if (!strcmp(qelim_sat_backends[k]->name, a + 2))
          selected = qelim_sat_backends[k];
      if (!selected) {
        fprintf(out, "*** qelim: invalid option '%s' (try '-h')\n", a);
        return false;
      }
      h->backend = selected;
      continue;
    }
    if (a[0] == '-') {
      fprintf(out, "*** qelim: invalid option '%s' (try '-h')\n", a);
      return false;
    }
    // Any argument not starting with '-' is taken as the input file.
    if (!openInput(h, a))
      return false;
  }
  return true;
}

static bool firstPass(QelimHandle *h, int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // The output file is opened before anything else, so every later message goes to it. A
    // trailing -o without a file is left for the second pass to report.
    if (!strcmp(a, "-o")) {
      if (i + 1 < argc) {
        if (!openOutput(h, argv[i + 1])) {
          fprintf(h->output, "*** qelim: could not write to '%s'\n", argv[i + 1]);
          return false;
        }
        i++;
      }
      continue;
    }
    if (startsWith(a, "-D")) {
      const char *text = a + 2;
      const char *equals = strchr(text, '=');
      const char *error = nullptr;
      // The name before '=' and the value after it must both be non-empty, so "-DQELIM_X=1" sets
      // QELIM_X to "1".
      if (!equals || equals == text)
        error = "'=' missing";
      else if (!equals[1])
        error = "value missing after '='";
      if (error) {
        fprintf(h->output, "*** qelim: %s in '%s'\n", error, a);
        return false;
      }
      // Set before qelim_read_environment runs, so a -D value is read exactly like one from the
      // environment.
      setEnvironment(h, std::string(text, equals), equals + 1);
    }
  }
  return true;
}

static bool checkEnvironment(QelimHandle *h) {
  // Every QELIM_ variable must be the environment name of some registered option; the first
  // unknown one ends the run with an error.
  for (char **e = environ; e && *e; e++) {
    if (!startsWith(*e, "QELIM_"))
      continue;
    const char *equals = strchr(*e, '=');
    std::string name = equals ? std::string(*e, static_cast<size_t>(equals - *e)) : std::string(*e);
    bool known = false;
    for (const QelimOption *option : h->options)
      known = known || option->environmentName == name;
    if (!known) {
      fprintf(h->output, "*** qelim: invalid environment '%s'\n", *e);
      return false;
    }
  }
  return true;
}

static int runSolver(QelimHandle *h, const RunFlags &flags) {
  FILE *out = h->output;
  // The dump and simplify-only results come straight from elimination, before any SAT backend is
  // tried.
  int result = qelim_eliminate(h);
  if (flags.dump)
    qelim_dump(h);
  if (flags.simplifyOnly)
    return result;
  // An undecided formula goes to the SAT backend only when there is one and no universal variables
  // remain; an empty clause settles it as false without a call.
  if (result == QELIM_UNDECIDED) {
    if (!h->backend) {
      qelim_log(h, "(no sat solver available)");
      fputs("c UNKNOWN\n", out);
      return 0;
    }
    if (h->emptyClause) {
      result = QELIM_FALSE;
    } else if (qelim_has_universal_variables(h)) {
      fputs("c UNKNOWN\n", out);
      return 0;
    } else {
      result = qelim_solve_propositional(h);
    }
  }
  // When the solver reports true, exported variables that were eliminated without a value have
  // their values lifted, but only when the input was recorded for that. A failed lift replaces the
  // verdict.
  if (result == QELIM_TRUE && h->exportedUnvalued > 0 && h->recordInput) {
    int lifted = qelim_lift_assignment(h);
    if (lifted != QELIM_TRUE) {
      qelim_log(h, "(failed to lift assignment)");
      result = lifted;
    }
  }
  switch (result) {
  case QELIM_TRUE:
    fprintf(out, "s %s\n", h->noPrefixMode ? "SATISFIABLE" : "TRUE");
    if (!flags.noAssignment) {
      if (h->exportedCreated > 0) {
        qelim_log(h, h->exportedUnvalued > 0 ? "(assignment to exported and not eliminated variables follows)"
                                             : "(assignment to exported variables follows)");
        qelim_print_assignment(h);
      } else {
        qelim_log(h, "(no variables exported)");
      }
    }
    return result;
  case QELIM_FALSE:
    fprintf(out, "s %s\n", h->noPrefixMode ? "UNSATISFIABLE" : "FALSE");
    return result;
  case QELIM_TIME_LIMIT:
    fputs("c TIMEOUT\n", out);
    return result;
  case QELIM_SPACE_LIMIT:
    fputs("c SPACEOUT\n", out);
    return result;
  default:
    fputs("c UNKNOWN\n", out);
    // An unknown result gives exit code 0, and so do the two UNKNOWN cases above.
    return 0;
  }
}

static int commandLine(int argc, char **argv);

int qelim_command_line(int argc, char **argv) {
  try {
    return commandLine(argc, argv);
  } catch (const std::bad_alloc &) {
    fprintf(stdout, "*** qelim: out of memory\n");
    fflush(stdout);
    return 1;
  }
}

static int commandLine(int argc, char **argv) {
  QelimHandle *h = new QelimHandle();
  h->startTime = qelim_process_time();
  qelim_register_options(h);
  RunFlags flags;
  bool stop = false;
  // With no arguments, the first pass is skipped.
  bool error = argc > 1 && !firstPass(h, argc, argv);
  if (!error)
    error = !qelim_read_environment(h);
  if (!error)
    error = !processArguments(h, argc, argv, flags, stop);
  if (!error && !stop)
    error = !checkEnvironment(h);
  // Runs even after an error or an early stop, so the options stay consistent for the rest of the
  // run.
  qelim_apply_option_dependencies(h);
  int exitCode = 0;
  if (error) {
    exitCode = 1;
  } else if (!stop && !flags.parseOnly) {
    // A fresh default scope is created before parsing, and line counting starts at 1.
    qelim_create_default_scope(h);
    h->lineNumber = 1;
    if (const char *message = qelim_parse(h)) {
      // Parse errors are reported as "<input name>:<line>: <message>".
      fprintf(h->output, "%s:%d: %s\n", h->inputName.c_str(), h->lineNumber, message);
      exitCode = 1;
    } else {
      // Input recording is turned on only for plain CNF with exported-variable resolution;
      // runSolver's lifting step depends on it.
      if (h->noPrefixMode && h->opts.resolveExported)
        h->recordInput = true;
      if (flags.prettyPrint)
        qelim_dump(h);
      else
        exitCode = runSolver(h, flags);
    }
  }
  errno = 0;
  // errno is cleared first so that only a reason from this final flush, or one left by an earlier
  // failing write, is printed.
  if (fflush(h->output) != 0 || ferror(h->output)) {
    // The answer is lost: that is a failure, whatever the verdict.
    // An earlier flush may have failed already and taken errno's reason.
    const int writeError = errno;
    fprintf(stderr, "*** qelim: could not write to '%s'%s%s\n", h->outputName.c_str(), writeError ? ": " : "",
            writeError ? strerror(writeError) : "");
    exitCode = 1;
  }
  // With --fast-exit the handle is never destroyed.
  if (!flags.fastExit)
    qelim_destroy(h);
  return exitCode;
}
