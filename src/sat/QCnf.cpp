// QDIMACS text of a quantified CNF. Every prefix entry is its own line, so a
// printed instance reads back with the same entries in the same order.
#include "sat/QCnf.h"
#include "support/StandardOutput.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace Sat {

// Out-of-line destructor.
QCnf::~QCnf() = default;

void QCnf::print(std::ostream &os) const {
  os << "p cnf " << getNumVars() << ' ' << numClauses() << endLine;
  for (const PrefixEntry &entry : prefix) {
    if (entry.quantifier == EXISTS)
      os << "e";
    else if (entry.quantifier == FORALL)
      os << "a";
    os << ' ' << entry.variable << " 0" << endLine;
  }
  printClauses(os);
}

void QCnf::read(std::istream &is) {
  std::string word;
  uint32_t variableCount = 0;
  size_t clauseCount = 0;
  is >> word >> word >> variableCount >> clauseCount;
  setNumVars(variableCount);
  prefix.clear();
  // Reads prefix lines until a token starting with a digit or '-' is pushed back as the start of
  // the first clause. For "a 1 2 0", variables 1 and 2 each become their own FORALL entry.
  for (;;) {
    char c = 0;
    // End of input ends the prefix, and readClauses gets whatever is left.
    if (!(is >> c))
      break;
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      is.putback(c);
      break;
    }
    int32_t quantifier;
    if (c == 'a')
      quantifier = FORALL;
    else if (c == 'e')
      quantifier = EXISTS;
    else
      throw std::runtime_error("illegal quantifier!");
    long long v = 0;
    while (is >> v && v != 0)
      prefix.push_back({quantifier, static_cast<uint32_t>(v < 0 ? -v : v)});
  }
  readClauses(is, clauseCount);
}

void addCoveragePrefix(QCnf &query, const std::set<uint32_t> &universalLiterals) {
  std::set<uint32_t> universal;
  // A literal shifted right once is its variable: literals 4 and 5 both give variable 2, so it
  // gets a single FORALL entry.
  for (uint32_t literal : universalLiterals)
    universal.insert(literal >> 1);
  // Universals go first in ascending order, then existentials for every other variable from 1 to
  // getNumVars(). They are appended after any prefix already present.
  for (uint32_t variable : universal)
    query.addForall(variable);
  for (uint32_t variable = 1; variable <= query.getNumVars(); ++variable)
    if (!universal.count(variable))
      query.addExists(variable);
}

} // namespace Sat
