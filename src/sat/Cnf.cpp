// Clause store and Tseitin gates. Clauses are normalised on entry (repeated
// literals dropped, tautologies skipped); each gate folds constant inputs
// before it spends a new variable, so constant-heavy formulas stay small.
// Normalisation marks literals in a dense array instead of a set per clause.
#include "sat/Cnf.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <cassert>
#include <istream>
#include <ostream>
#include <string>

namespace Sat {

// numVars starts at 1 for the constant variable, so the first newVar returns literal 4; the unit
// clause [2] forces variable 1 true, which lets every gate treat 2 and 3 as constants.
Cnf::Cnf() : numVars(1), falseLiteral(0), trueLiteral(2) {
  addClause({trueLiteral});
  falseLiteral = trueLiteral ^ 1u;
}

Cnf::~Cnf() = default;

// Grows to cover index literal | 1, the odd one of the literal's pair, so the complement's mark
// can also be read; growth at least doubles. Example: literal 9 with size 4 gives max(10, 8) = 10.
void Cnf::markSize(uint32_t literal) {
  if ((literal | 1u) >= seenMark.size())
    seenMark.resize(std::max<size_t>(static_cast<size_t>(literal | 1u) + 1, seenMark.size() * 2), 0);
}

// Example: [4, 6, 4] stores 4, 6; [4, 5] meets 5 with 4 already marked and is dropped. The marks
// must all be zero again on return, whichever path is taken.
void Cnf::addNormalised(const uint32_t *first, const uint32_t *last) {
  // Literals go straight to the end of the store; a tautology or an empty
  // clause is rolled back.
  const size_t start = literalStore.size();
  bool tautology = false;
  for (const uint32_t *it = first; it != last; ++it) {
    const uint32_t literal = *it;
    if ((literal | 1u) >= seenMark.size())
      markSize(literal);
    if (!seenMark[literal]) {
      seenMark[literal] = 1;
      literalStore.push_back(literal);
    }
    // Checked after marking, so the offending literal is already in the store and gets its mark
    // reset below.
    if (seenMark[literal ^ 1u]) {
      tautology = true;
      break;
    }
  }
  // Every literal that was marked was also pushed, so resetting the stored ones restores all marks
  // to zero.
  for (size_t i = start; i < literalStore.size(); ++i)
    seenMark[literalStore[i]] = 0;
  if (tautology || literalStore.size() == start) {
    literalStore.resize(start);
    return;
  }
  clauseStart.push_back(start);
}

void Cnf::addClause(const std::vector<uint32_t> &clause) {
  addNormalised(clause.data(), clause.data() + clause.size());
}

void Cnf::addClause(std::initializer_list<uint32_t> clause) { addNormalised(clause.begin(), clause.end()); }

// addUnit(3, true) does add clause [3], which together with [2] makes the set unsatisfiable.
void Cnf::addUnit(uint32_t literal, bool polarity) {
  if (literal == trueLiteral && polarity)
    return;
  if (literal == falseLiteral && !polarity)
    return;
  addClause({polarity ? literal : literal ^ 1u});
}

// True inputs are identity, false ones absorb; otherwise the three clauses make x equivalent to a
// and b.
uint32_t Cnf::andGate(uint32_t a, uint32_t b) {
  if (a == trueLiteral)
    return b;
  if (b == trueLiteral)
    return a;
  if (a == falseLiteral)
    return a;
  if (b == falseLiteral)
    return b;
  if (a == b)
    return a;
  const uint32_t x = newVar();
  addClause({a, x ^ 1u});
  addClause({b, x ^ 1u});
  addClause({a ^ 1u, b ^ 1u, x});
  return x;
}

uint32_t Cnf::orGate(uint32_t a, uint32_t b) {
  if (a == falseLiteral)
    return b;
  if (b == falseLiteral)
    return a;
  if (a == trueLiteral)
    return a;
  if (b == trueLiteral)
    return b;
  if (a == b)
    return a;
  const uint32_t x = newVar();
  addClause({a ^ 1u, x});
  addClause({b ^ 1u, x});
  addClause({a, b, x ^ 1u});
  return x;
}

// A true input negates the other. Each of the four clauses excludes one wrong row, e.g. the first
// forbids a = b = x = 1.
uint32_t Cnf::xorGate(uint32_t a, uint32_t b) {
  if (a == falseLiteral)
    return b;
  if (b == falseLiteral)
    return a;
  if (a == trueLiteral)
    return b ^ 1u;
  if (b == trueLiteral)
    return a ^ 1u;
  const uint32_t x = newVar();
  addClause({a ^ 1u, b ^ 1u, x ^ 1u});
  addClause({a, b, x ^ 1u});
  addClause({a ^ 1u, b, x});
  addClause({a, b ^ 1u, x});
  return x;
}

void Cnf::collectDistinct(const uint32_t *first, const uint32_t *last) {
  gateBuffer.clear();
  for (const uint32_t *it = first; it != last; ++it) {
    markSize(*it);
    if (!seenMark[*it]) {
      seenMark[*it] = 1;
      gateBuffer.push_back(*it);
    }
  }
  for (uint32_t literal : gateBuffer)
    seenMark[literal] = 0;
}

// Only a false input short-circuits a long list; collectDistinct removes repeats so each binary
// clause x implies literal is added once.
uint32_t Cnf::andGateList(const std::vector<uint32_t> &inputs) {
  if (inputs.empty())
    return trueLiteral;
  if (inputs.size() == 1)
    return inputs[0];
  if (inputs.size() == 2)
    return andGate(inputs[0], inputs[1]);
  for (uint32_t literal : inputs)
    if (literal == falseLiteral)
      return falseLiteral;
  collectDistinct(inputs.data(), inputs.data() + inputs.size());
  const uint32_t x = newVar();
  for (uint32_t literal : gateBuffer)
    addClause({literal, x ^ 1u});
  // The long clause reuses gateBuffer in place: negate every input, add x.
  for (uint32_t &literal : gateBuffer)
    literal ^= 1u;
  gateBuffer.push_back(x);
  addNormalised(gateBuffer.data(), gateBuffer.data() + gateBuffer.size());
  return x;
}

// The binary clauses make each input imply x; the long clause makes x imply some input.
uint32_t Cnf::orGateList(const std::vector<uint32_t> &inputs) {
  if (inputs.empty())
    return falseLiteral;
  if (inputs.size() == 1)
    return inputs[0];
  if (inputs.size() == 2)
    return orGate(inputs[0], inputs[1]);
  for (uint32_t literal : inputs)
    if (literal == trueLiteral)
      return trueLiteral;
  collectDistinct(inputs.data(), inputs.data() + inputs.size());
  const uint32_t x = newVar();
  for (uint32_t literal : gateBuffer)
    addClause({literal ^ 1u, x});
  gateBuffer.push_back(x ^ 1u);
  addNormalised(gateBuffer.data(), gateBuffer.data() + gateBuffer.size());
  return x;
}

void Cnf::clearClauses() {
  literalStore.clear();
  clauseStart.clear();
}

// The variable count is not updated here.
void Cnf::appendRawClause(const std::vector<uint32_t> &clause) {
  clauseStart.push_back(literalStore.size());
  literalStore.insert(literalStore.end(), clause.begin(), clause.end());
}

// A DIMACS value d becomes 2d when positive and 2|d| + 1 when negative, e.g. -3 becomes 7. Reading
// stops at the first failed extraction.
void Cnf::readClauses(std::istream &is, size_t count) {
  clearClauses();
  for (size_t i = 0; i < count; ++i) {
    clauseStart.push_back(literalStore.size());
    long long d = 0;
    while (is >> d && d != 0)
      literalStore.push_back(d > 0 ? static_cast<uint32_t>(2 * d) : static_cast<uint32_t>(2 * -d + 1));
    if (!is)
      break;
  }
}

void Cnf::read(std::istream &is) {
  std::string word;
  size_t count = 0;
  is >> word >> word >> numVars >> count;
  readClauses(is, count);
}

static void printLiteral(std::ostream &os, uint32_t literal) {
  if (literal & 1u)
    os << '-';
  os << (literal >> 1);
}

void Cnf::printClauses(std::ostream &os) const {
  for (auto clause : clauses()) {
    for (uint32_t literal : clause) {
      printLiteral(os, literal);
      os << ' ';
    }
    os << "0" << endLine;
  }
}

void Cnf::print(std::ostream &os) const {
  // The variable count includes the constant variable 1 and the clause count its unit clause.
  os << "p cnf " << numVars << ' ' << numClauses() << endLine;
  printClauses(os);
}

} // namespace Sat
