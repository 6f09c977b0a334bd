#ifndef VORN_TESTS_QBF_QELIMTESTSUPPORT_H
#define VORN_TESTS_QBF_QELIMTESTSUPPORT_H

// Small helpers for the built-in QBF solver's unit tests: building a handle
// from a prefix and clauses, setting QELIM_* variables for one handle, and
// reading the store back as sorted signed-index clauses.

#include "qbf/QelimInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace QelimTest {

using Clause = std::vector<int>;
using Prefix = std::vector<std::pair<char, std::vector<int>>>; // 'a'/'e', variables

// Sets environment variables for its lifetime (handles read them at creation).
class Environment {
public:
  Environment(std::initializer_list<std::pair<const char *, const char *>> settings) {
    for (const auto &s : settings) {
      names.push_back(s.first);
      setenv(s.first, s.second, 1);
    }
  }
  ~Environment() {
    for (const std::string &n : names)
      unsetenv(n.c_str());
  }

private:
  std::vector<std::string> names;
};

struct Handle {
  QelimHandle *h = qelim_create();
  ~Handle() { qelim_destroy(h); }
  QelimHandle *operator->() const { return h; }
  operator QelimHandle *() const { return h; }
};

// One scope per prefix block; returns the first error text or nullptr.
inline const char *feed(QelimHandle *h, const Prefix &prefix, const std::vector<Clause> &clauses) {
  for (const auto &block : prefix) {
    if (const char *e = qelim_open_scope(h, block.first == 'a' ? 1 : 0))
      return e;
    for (int v : block.second)
      if (const char *e = qelim_add_literal(h, v))
        return e;
    if (const char *e = qelim_add_literal(h, 0))
      return e;
  }
  for (const Clause &c : clauses) {
    for (int l : c)
      if (const char *e = qelim_add_literal(h, l))
        return e;
    if (const char *e = qelim_add_literal(h, 0))
      return e;
  }
  return nullptr;
}

inline Clause literalsOf(const QelimClause *c) {
  Clause out;
  for (int i = 0; i < c->size; i++)
    out.push_back(qelim_signed_index(c->entries[i].literal));
  return out;
}

// Live clauses in list order, literals as stored.
inline std::vector<Clause> liveClauses(QelimHandle *h) {
  std::vector<Clause> out;
  for (QelimClause *c = h->allClauses.first; c; c = c->allLink.next)
    if (c->state == QELIM_CLAUSE_LIVE)
      out.push_back(literalsOf(c));
  return out;
}

inline std::vector<Clause> sortedLiveClauses(QelimHandle *h) {
  std::vector<Clause> out = liveClauses(h);
  std::sort(out.begin(), out.end());
  return out;
}

inline QelimVariable *variable(QelimHandle *h, int index) {
  return index < static_cast<int>(h->variables.size()) ? h->variables[index] : nullptr;
}

inline QelimLiteral *literal(QelimHandle *h, int signedIndex) {
  QelimVariable *v = variable(h, signedIndex < 0 ? -signedIndex : signedIndex);
  return v ? &v->literals[signedIndex < 0 ? 1 : 0] : nullptr;
}

inline QelimClause *addClause(QelimHandle *h, const Clause &c) {
  for (int l : c)
    h->literalBuffer.push_back(literal(h, l));
  return qelim_add_clause(h, "ORIGINAL");
}

} // namespace QelimTest

#endif
