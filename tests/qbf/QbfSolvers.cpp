// The built-in QBF solver and DepQBF's library behind one instance type, for
// the differential tests and the QBF bench program.
#include "qbf/QbfSolvers.h"

#include "qbf/qelim.h"

#include <dlfcn.h>

namespace QbfTest {

int solveWithQelim(const QbfInstance &q, size_t *peak) {
  QelimHandle *h = qelim_create();
  int answer = -1;
  bool ok = true;
  for (const auto &block : q.prefix) {
    for (int v : block.second) {
      ok = ok && !qelim_open_scope(h, block.first == 'a' ? 1 : 0);
      ok = ok && !qelim_add_literal(h, v);
      ok = ok && !qelim_add_literal(h, 0);
    }
  }
  for (const auto &c : q.clauses) {
    for (int l : c)
      ok = ok && !qelim_add_literal(h, l);
    ok = ok && !qelim_add_literal(h, 0);
  }
  if (ok)
    answer = qelim_solve(h);
  if (peak)
    *peak = qelim_peak_bytes(h);
  qelim_destroy(h);
  return answer;
}

Qdpll::Qdpll() : library(dlopen("libqdpll.so.1.0", RTLD_NOW)) {
  if (!library)
    return;
  create = reinterpret_cast<void *(*)()>(dlsym(library, "qdpll_create"));
  destroy = reinterpret_cast<void (*)(void *)>(dlsym(library, "qdpll_delete"));
  newScope = reinterpret_cast<unsigned (*)(void *, int)>(dlsym(library, "qdpll_new_scope"));
  add = reinterpret_cast<void (*)(void *, int)>(dlsym(library, "qdpll_add"));
  sat = reinterpret_cast<int (*)(void *)>(dlsym(library, "qdpll_sat"));
}

int Qdpll::solve(const QbfInstance &q) const {
  void *d = create();
  // Consecutive blocks of one quantifier form one block, as in the solver
  // stand-ins: DepQBF is much slower when every variable has a block of its own.
  for (size_t i = 0; i < q.prefix.size(); ++i) {
    if (i == 0 || q.prefix[i].first != q.prefix[i - 1].first) {
      if (i > 0)
        add(d, 0);
      newScope(d, q.prefix[i].first == 'a' ? 1 : -1);
    }
    for (int v : q.prefix[i].second)
      add(d, v);
  }
  if (!q.prefix.empty())
    add(d, 0);
  for (const auto &c : q.clauses) {
    for (int l : c)
      add(d, l);
    add(d, 0);
  }
  int answer = sat(d);
  destroy(d);
  return answer;
}

} // namespace QbfTest
