// Tuning options of the built-in QBF solver: the option table, reading the
// QELIM_* environment variables (strict number syntax, values outside the
// 32-bit range or overflowing doubles rejected) and the dependency rules that
// switch off techniques whose prerequisites are off.

#include "qbf/QelimInternal.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {
// One row of the option table: isInteger decides which of the two member pointers is set while the
// other stays nullptr, and the default is kept as a double for both kinds and cast to int when an
// integer option is registered.
struct OptionSpec {
  const char *name; // lower case with '-'
  bool isInteger;
  double defaultValue;
  int QelimOptions::*intField;
  double QelimOptions::*floatField;
};

// Each macro fills the member pointer that matches the option kind and leaves the other one
// nullptr.
#define QELIM_INT(name, field, def)                                                                                    \
  { name, true, def, &QelimOptions::field, nullptr }
#define QELIM_FLOAT(name, field, def)                                                                                  \
  { name, false, def, nullptr, &QelimOptions::field }

// Rows are registered in this order, so qelim_read_environment checks the variables in this order
// too and reports the first bad one it meets.
const OptionSpec optionSpecs[] = {
    QELIM_INT("backward-processing", backwardProcessing, 1),
    QELIM_INT("backward-subsume", backwardSubsume, 1),
    QELIM_INT("binstrengthen", binstrengthen, 1),
    QELIM_INT("check", check, 0),
    QELIM_INT("equivalences", equivalences, 0),
    QELIM_INT("exists", exists, 1),
    QELIM_INT("forall", forall, 1),
    QELIM_FLOAT("forall-bias", forallBias, 1.1),
    QELIM_INT("forward-processing", forwardProcessing, 1),
    QELIM_INT("forward-strengthen", forwardStrengthen, 1),
    QELIM_INT("forward-subsume", forwardSubsume, 1),
    QELIM_INT("forward-subsume-instead-recalc", forwardSubsumeInsteadRecalc, 0),
    QELIM_INT("functions", functions, 0),
    QELIM_INT("function-resolution", functionResolution, 0),
    QELIM_INT("hard-exists-limit", hardExistsLimit, 1000),
    QELIM_INT("hyper1res", hyper1res, 1),
    QELIM_FLOAT("literals-per-clause-factor", literalsPerClauseFactor, 1.01),
    QELIM_FLOAT("literals-per-clause-limit", literalsPerClauseLimit, 4.0),
    QELIM_INT("log-clauses-of-scopes", logClausesOfScopes, 0),
    QELIM_INT("recalc-sigs", recalcSigs, 2),
    QELIM_INT("recycle-indices", recycleIndices, 1),
    QELIM_INT("reduce-scope", reduceScope, 1),
    QELIM_INT("resolve-exported", resolveExported, 1),
    QELIM_INT("sigref", sigref, 0),
    QELIM_INT("soft-exists-length", softExistsLength, 10),
    QELIM_INT("soft-exists-limit", softExistsLimit, 50),
    QELIM_FLOAT("space-limit", spaceLimit, -1.0),
    QELIM_FLOAT("time-limit", timeLimit, -1.0),
    QELIM_INT("trivial-falsity", trivialFalsity, 0),
    QELIM_INT("trivial-truth", trivialTruth, 0),
    QELIM_INT("verbose", verbose, 0),
};
} // namespace

// Each row becomes a QelimOption in handle memory with names derived from the row name, e.g.
// "forall-bias" gives QELIM_FORALL_BIAS and "--forall-bias=". Its default is written into h->opts
// at once, so the options hold their defaults before any environment variable is read.
void qelim_register_options(QelimHandle *h) {
  for (const OptionSpec &spec : optionSpecs) {
    void *raw = qelim_alloc(h, sizeof(QelimOption));
    QelimOption *option = new (raw) QelimOption();
    std::string upper = "QELIM_";
    for (const char *p = spec.name; *p; p++)
      upper += *p == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    option->environmentName = upper;
    option->optionText = std::string("--") + spec.name + "=";
    // These capacities are subtracted again in qelim_release_options, so the two strings must keep
    // their capacity in between or the memory count drifts.
    h->memory.add(option->environmentName.capacity() + option->optionText.capacity());
    option->isInteger = spec.isInteger;
    if (spec.isInteger) {
      option->intDefault = static_cast<int>(spec.defaultValue);
      // The target points into h->opts, so an option is only usable while its handle lives.
      option->intTarget = &(h->opts.*spec.intField);
      *option->intTarget = option->intDefault;
    } else {
      option->floatDefault = spec.defaultValue;
      option->floatTarget = &(h->opts.*spec.floatField);
      *option->floatTarget = option->floatDefault;
    }
    h->options.push_back(option);
  }
  // A handle with no back end chosen gets the first entry of qelim_sat_backends.
  if (!h->backend)
    h->backend = qelim_sat_backends[0];
}

void qelim_release_options(QelimHandle *h) {
  for (QelimOption *option : h->options) {
    h->memory.sub(option->environmentName.capacity() + option->optionText.capacity());
    option->~QelimOption();
    qelim_release(h, option, sizeof(QelimOption));
  }
  h->options.clear();
}

// Moves p past a run of decimal digits and returns true. With no digit at p it returns false and
// leaves p where it was, so empty text or a lone '-' fails.
static bool isDigits(const char *&p) {
  if (!isdigit(static_cast<unsigned char>(*p)))
    return false;
  while (isdigit(static_cast<unsigned char>(*p)))
    p++;
  return true;
}

// Accepted syntax is an optional '-' and digits, plus for float options only a '.' followed by at
// least one digit. '+', exponents, spaces, "1." and ".5" are all rejected, and "2.5" fails for an
// integer option at the check below.
bool qelim_parse_option_value(const QelimOption *option, const char *text, int *intValue, double *floatValue) {
  const char *p = text;
  if (*p == '-')
    p++;
  if (!isDigits(p))
    return false;
  if (option->isInteger) {
    if (*p)
      return false;
    errno = 0;
    // The whole text is converted because its syntax is already checked. ERANGE catches long
    // overflow, and the bounds catch values such as 3000000000 that fit a 64-bit long but not an
    // int.
    long value = strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
      return false;
    *intValue = static_cast<int>(value);
    return true;
  }
  if (*p == '.') {
    p++;
    if (!isDigits(p))
      return false;
  }
  if (*p)
    return false;
  // A digit string too long for a double converts to infinity and is rejected here instead of
  // being stored.
  double value = strtod(text, nullptr);
  if (!std::isfinite(value))
    return false;
  *floatValue = value;
  return true;
}

// An unset variable is not an error and keeps the current value. A malformed one is reported on
// h->output and leaves the target unchanged.
bool qelim_read_environment_option(QelimHandle *h, const QelimOption *option) {
  const char *text = getenv(option->environmentName.c_str());
  if (!text)
    return true;
  int intValue = 0;
  double floatValue = 0;
  if (!qelim_parse_option_value(option, text, &intValue, &floatValue)) {
    fprintf(h->output, "*** qelim: %s=%s but expected <%s>\n", option->environmentName.c_str(), text,
            option->isInteger ? "int" : "float");
    fflush(h->output);
    return false;
  }
  if (option->isInteger)
    *option->intTarget = intValue;
  else
    *option->floatTarget = floatValue;
  return true;
}

// Stops at the first malformed variable, but options read before it keep their new values.
bool qelim_read_environment(QelimHandle *h) {
  for (const QelimOption *option : h->options)
    if (!qelim_read_environment_option(h, option))
      return false;
  return true;
}

// Order matters here. Turning off equivalences clears functions before the functions rule runs, so
// equivalences=0 ends with functions, hyper1res, binstrengthen, functionResolution,
// forwardProcessing and backwardProcessing all 0.
void qelim_apply_option_dependencies(QelimHandle *h) {
  QelimOptions &o = h->opts;
  if (!o.equivalences)
    o.functions = o.hyper1res = o.binstrengthen = 0;
  if (!o.functions)
    o.functionResolution = 0;
  if (!o.forwardSubsume)
    o.forwardSubsumeInsteadRecalc = 0;
  if (!o.backwardProcessing)
    o.forwardProcessing = o.functions = o.hyper1res = 0;
  if (!o.functions && !o.hyper1res)
    o.forwardProcessing = o.backwardProcessing = 0;
  // Tables are set up only for the techniques still on. The gate table starts with one bucket and
  // is doubled in insertGateInputs, and its index mask needs a power-of-two size.
  if (o.equivalences && h->binaryTable.empty())
    h->binaryTable.assign(1024, nullptr);
  if (o.functions && h->gateTable.empty())
    h->gateTable.assign(1, nullptr);
  // A negative length is clamped to 0 so the history vector gets a valid size.
  if (o.softExistsLength < 0)
    o.softExistsLength = 0;
  h->history.assign(o.softExistsLength, 0);
  h->literalsPerClauseLimit = o.literalsPerClauseLimit;
}
