#ifndef VORN_SAT_QCNF_H
#define VORN_SAT_QCNF_H

#include "sat/Cnf.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <vector>

namespace Sat {

// A Cnf with a prenex quantifier prefix, outermost first; QDIMACS text.
// Variables without a prefix entry are free (outermost existential).
class QCnf : public Cnf {
public:
  enum Quantifier_t : int32_t { NONE = 0, EXISTS = 1, FORALL = 2 };

  struct PrefixEntry {
    int32_t quantifier; // 1 existential, 2 universal, 0 not set
    uint32_t variable;  // a variable number, not a literal
    bool operator==(const PrefixEntry &o) const { return quantifier == o.quantifier && variable == o.variable; }
  };

  QCnf() = default;
  QCnf(const QCnf &other) = default;
  QCnf &operator=(const QCnf &other) = default;
  QCnf(QCnf &&other) = default;
  QCnf &operator=(QCnf &&other) = default;
  ~QCnf() override;

  // Replaces variable count, prefix and clauses by a QDIMACS text. Throws
  // std::runtime_error("illegal quantifier!") on a prefix line starting with
  // anything but 'a', 'e', a digit or '-'.
  void read(std::istream &is) override;
  void print(std::ostream &os) const override;

  const std::vector<PrefixEntry> &getPrefix() const { return prefix; }
  // One entry at the end; blocks are consecutive entries, never merged.
  void addPrefix(int32_t quantifier, uint32_t variable) { prefix.push_back({quantifier, variable}); }
  void addExists(uint32_t variable) { addPrefix(EXISTS, variable); }
  void addForall(uint32_t variable) { addPrefix(FORALL, variable); }
  void clearPrefix() { prefix.clear(); }

  // Same prefix and same clauses in the same order; variable counts ignored.
  bool operator==(const QCnf &other) const { return prefix == other.prefix && sameClauses(other); }
  bool operator!=(const QCnf &other) const { return !(*this == other); }

private:
  std::vector<PrefixEntry> prefix;
};

// The coverage prefix: the variables of `universalLiterals` universal and
// outermost, every other variable of `query` existential.
void addCoveragePrefix(QCnf &query, const std::set<uint32_t> &universalLiterals);

} // namespace Sat

#endif
