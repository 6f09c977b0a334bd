#ifndef VORN_SAT_CNF_H
#define VORN_SAT_CNF_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <vector>

namespace Sat {

// A clause set over numbered variables 1..numVars. Variable 1 is the constant
// true. A literal is 2 * variable + sign (sign 1 = negative), so literal 2 is
// TRUE, 3 is FALSE and negation is `literal ^ 1`.
//
// Clauses are kept in one flat literal array; `clause(i)` is a view of
// clause i that stays valid until the next clause is added.
class Cnf {
public:
  class ClauseView {
  public:
    ClauseView(const uint32_t *first, const uint32_t *last) : first(first), last(last) {}
    const uint32_t *begin() const { return first; }
    const uint32_t *end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
    uint32_t operator[](size_t i) const { return first[i]; }
    std::vector<uint32_t> toVector() const { return std::vector<uint32_t>(first, last); }

  private:
    const uint32_t *first;
    const uint32_t *last;
  };

  // Iterates the clauses in insertion order: `for (auto clause : cnf.clauses())`.
  class ClauseRange {
  public:
    class iterator {
    public:
      iterator(const Cnf &cnf, size_t position) : cnf(&cnf), position(position) {}
      ClauseView operator*() const { return cnf->clause(position); }
      iterator &operator++() {
        ++position;
        return *this;
      }
      bool operator!=(const iterator &other) const { return position != other.position; }
      bool operator==(const iterator &other) const { return position == other.position; }

    private:
      const Cnf *cnf;
      size_t position;
    };
    explicit ClauseRange(const Cnf &cnf) : cnf(cnf) {}
    iterator begin() const { return iterator(cnf, 0); }
    iterator end() const { return iterator(cnf, cnf.numClauses()); }
    size_t size() const { return cnf.numClauses(); }

  private:
    const Cnf &cnf;
  };

  // One variable (the constant true) and the clause [2].
  Cnf();
  Cnf(const Cnf &other) = default;
  Cnf &operator=(const Cnf &other) = default;
  Cnf(Cnf &&other) = default;
  Cnf &operator=(Cnf &&other) = default;
  virtual ~Cnf();

  // Replaces variable count and clauses by a DIMACS text (no comment lines).
  virtual void read(std::istream &is);
  // Writes the DIMACS text.
  virtual void print(std::ostream &os) const;

  uint32_t getNumVars() const { return numVars; }
  uint32_t getTrueLiteral() const { return trueLiteral; }
  uint32_t getFalseLiteral() const { return falseLiteral; }
  size_t numClauses() const { return clauseStart.size(); }
  size_t numLiterals() const { return literalStore.size(); }
  ClauseView clause(size_t i) const {
    const uint32_t *base = literalStore.data();
    const size_t last = i + 1 < clauseStart.size() ? clauseStart[i + 1] : literalStore.size();
    return ClauseView(base + clauseStart[i], base + last);
  }
  ClauseRange clauses() const { return ClauseRange(*this); }

  // Positive literal of a new variable.
  uint32_t newVar() { return 2 * ++numVars; }
  static uint32_t negate(uint32_t literal) { return literal ^ 1u; }

  // Stores the clause with repeated literals dropped (first occurrences kept,
  // in order); stores nothing for an empty clause or a tautology.
  void addClause(const std::vector<uint32_t> &clause);
  void addClause(std::initializer_list<uint32_t> clause);
  // Asserts `literal` (polarity true) or its negation as a unit clause; a
  // constant already satisfied adds nothing.
  void addUnit(uint32_t literal, bool polarity);

  // Gate outputs; each folds constants first and otherwise defines a new
  // variable by clauses.
  uint32_t andGate(uint32_t a, uint32_t b);
  uint32_t orGate(uint32_t a, uint32_t b);
  uint32_t xorGate(uint32_t a, uint32_t b);
  uint32_t equivGate(uint32_t a, uint32_t b) { return xorGate(a, b) ^ 1u; }
  uint32_t andGateList(const std::vector<uint32_t> &inputs);
  uint32_t orGateList(const std::vector<uint32_t> &inputs);

  // Replaces the clause list by nothing / appends a clause exactly as given
  // (not normalised), as read from a file.
  void clearClauses();
  void appendRawClause(const std::vector<uint32_t> &clause);
  // Raises the variable count (never lowers it).
  void setNumVars(uint32_t count) { numVars = count; }

  // Same clauses, same literals, same order (variable counts not compared).
  bool sameClauses(const Cnf &other) const {
    return clauseStart == other.clauseStart && literalStore == other.literalStore;
  }

protected:
  void readClauses(std::istream &is, size_t count);
  void printClauses(std::ostream &os) const;

private:
  void addNormalised(const uint32_t *first, const uint32_t *last);
  // Writes the distinct literals of [first, last) into gateBuffer.
  void collectDistinct(const uint32_t *first, const uint32_t *last);
  void markSize(uint32_t literal);

  uint32_t numVars;
  uint32_t falseLiteral;
  uint32_t trueLiteral;
  std::vector<uint32_t> literalStore;
  std::vector<size_t> clauseStart; // offset of each clause in literalStore

  // Scratch state reused across calls: seen marks indexed by literal (all
  // zero between calls) and the distinct inputs of a list gate.
  std::vector<uint8_t> seenMark;
  std::vector<uint32_t> gateBuffer;
};

} // namespace Sat

#endif
