// Printing and gate helpers over CNFs and quantified CNFs that no check needs
// on its hot path.
#include "sat/CnfUtilities.h"

#include <ostream>
#include <unordered_map>
#include <vector>

namespace Sat {

// Example: literal 7 has variable 3 and odd sign, giving -3.
static long long dimacsLiteral(uint32_t literal) {
  const long long variable = literal >> 1;
  return (literal & 1u) ? -variable : variable;
}

std::ostream &printRunning(std::ostream &os, const std::string &solver, const Cnf &problem) {
  return os << "Running " << solver << ", " << problem.getNumVars() << " variables, " << problem.numClauses()
            << " clauses";
}

// Separators start empty and become a blank after the first item, so there is no leading blank:
// clauses [2] and [5, 6] print as "(1) (-2 3)".
std::ostream &printClausesInline(std::ostream &os, const Cnf &cnf) {
  const char *clauseSeparator = "";
  for (Cnf::ClauseView clause : cnf.clauses()) {
    os << clauseSeparator << "(";
    const char *literalSeparator = "";
    for (uint32_t literal : clause) {
      os << literalSeparator << dimacsLiteral(literal);
      literalSeparator = " ";
    }
    os << ")";
    clauseSeparator = " ";
  }
  return os;
}

uint32_t iteGate(Cnf &cnf, uint32_t a, uint32_t b, uint32_t c) {
  if (a == cnf.getTrueLiteral())
    return b;
  if (a == cnf.getFalseLiteral())
    return c;
  if (b == c)
    return b;
  // The two branches go through andGate and orGateList, whose folding can still return an existing
  // literal instead of a new gate, e.g. when b is the false literal.
  const uint32_t whenTrue = cnf.andGate(a, b);
  const uint32_t whenFalse = cnf.andGate(Cnf::negate(a), c);
  return cnf.orGateList({whenTrue, whenFalse});
}

size_t countExistentials(const QCnf &qcnf) {
  size_t count = 0;
  // Quantifier 1 marks an existential entry; a variable listed twice is counted twice.
  for (const QCnf::PrefixEntry &entry : qcnf.getPrefix())
    if (entry.quantifier == 1)
      ++count;
  return count;
}

QCnf::PrefixEntry quantifierOf(const QCnf &qcnf, uint32_t literal) {
  const uint32_t variable = literal >> 1;
  // Linear scan over the prefix, so the first entry of the variable wins.
  for (const QCnf::PrefixEntry &entry : qcnf.getPrefix())
    if (entry.variable == variable)
      return entry;
  QCnf::PrefixEntry none;
  none.quantifier = 0;
  none.variable = variable;
  return none;
}

std::ostream &printExistentialDimacs(std::ostream &os, const QCnf &qcnf) {
  std::unordered_map<uint32_t, bool> existential; // first entry decides
  for (const QCnf::PrefixEntry &entry : qcnf.getPrefix())
    existential.emplace(entry.variable, entry.quantifier == 1);
  auto isExistential = [&existential](uint32_t literal) {
    auto found = existential.find(literal >> 1);
    return found != existential.end() && found->second;
  };
  // One fresh variable per occurrence, not per variable, so extra counts occurrences. Example: 4
  // variables, clause [7, 8] with variable 3 universal and 4 existential: header says 5 variables
  // and the clause prints as "5 4 0".
  uint32_t extra = 0;
  for (Cnf::ClauseView clause : qcnf.clauses())
    for (uint32_t literal : clause)
      if (!isExistential(literal))
        ++extra;
  os << "p cnf " << qcnf.getNumVars() + extra << " " << qcnf.numClauses() << "\n";
  uint32_t nextVariable = qcnf.getNumVars();
  for (Cnf::ClauseView clause : qcnf.clauses()) {
    for (uint32_t literal : clause) {
      // A literal whose variable has no prefix entry counts as not existential; the replacement is
      // always printed positive, so the sign of the original occurrence is lost.
      if (isExistential(literal))
        os << dimacsLiteral(literal) << " ";
      else
        os << ++nextVariable << " ";
    }
    os << "0\n";
  }
  return os;
}

} // namespace Sat
