// Stand-in for an external QBF solver (sKizzo or QuBE): decides a QDIMACS file
// with DepQBF's library and prints the verdict line the real solver prints.
// Built once per solver; STAND_IN_NAME, STAND_IN_TRUE and STAND_IN_FALSE give
// its name and verdict lines. Exit codes follow QBF solvers: 10 true, 20
// false, 1 for a usage error, an unreadable or malformed file or no answer.
//
// Consecutive prefix lines of one quantifier are joined into one block: the
// checker lists one variable per line, and DepQBF treats every scope as a
// block of its own, which can make it orders of magnitude slower on the same
// formula. The whole file is read in one go and parsed by hand; a check costs
// little more than DepQBF's own work.

extern "C" { // the header has no C++ guard
#include <qdpll/qdpll.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef STAND_IN_NAME
#error "STAND_IN_NAME must name the solver"
#endif

namespace {

// Larger variable numbers are refused rather than handed to DepQBF, which
// allocates per variable up to the largest number.
constexpr long long maxVariable = 1LL << 26;

struct Block {
  QDPLLQuantifierType quantifier;
  std::vector<int> variables;
};

struct Formula {
  long long declaredVariables = 0;
  std::vector<Block> prefix;
  std::vector<int> clauseLiterals; // every clause ends with 0
  long long largestVariable = 0;
};

[[noreturn]] void failWith(const std::string &message) {
  std::fprintf(stderr, "%s stand-in: %s\n", STAND_IN_NAME, message.c_str());
  std::exit(1);
}

bool readWhole(const char *path, std::string &text) {
  std::FILE *file = std::fopen(path, "rb");
  if (!file)
    return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

class Parser {
public:
  explicit Parser(const std::string &text) : at(text.c_str()), end(text.c_str() + text.size()) {}

  Formula parse() {
    Formula formula;
    bool inClause = false;
    while (skipBlanks()) {
      const char c = *at;
      if (c == '\n') {
        ++at;
        ++line;
      } else if (c == 'c' && !inClause) {
        skipLine();
      } else if (c == 'p') {
        if (seenHeader || !formula.prefix.empty() || !formula.clauseLiterals.empty() || inClause)
          fail("misplaced header");
        parseHeader(formula);
      } else if (c == 'a' || c == 'e') {
        if (!formula.clauseLiterals.empty() || inClause)
          fail("quantifier after clauses");
        ++at;
        parseBlock(formula, c == 'a' ? QDPLL_QTYPE_FORALL : QDPLL_QTYPE_EXISTS);
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const long long literal = number();
        formula.clauseLiterals.push_back(static_cast<int>(literal));
        inClause = literal != 0;
        noteVariable(formula, literal < 0 ? -literal : literal);
      } else {
        fail("unexpected character");
      }
    }
    if (inClause)
      formula.clauseLiterals.push_back(0); // the last clause may lack its 0
    return formula;
  }

private:
  [[noreturn]] void fail(const char *what) {
    failWith(std::string(what) + " in line " + std::to_string(line));
  }

  // Skips blanks other than line ends; false at the end of the text.
  bool skipBlanks() {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r'))
      ++at;
    return at < end;
  }

  void skipLine() {
    while (at < end && *at != '\n')
      ++at;
  }

  long long number() {
    bool negative = false;
    if (at < end && *at == '-') {
      negative = true;
      ++at;
    }
    if (at == end || *at < '0' || *at > '9')
      fail("number expected");
    long long value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
      value = value * 10 + (*at++ - '0');
      if (value > maxVariable)
        fail("variable number too large");
    }
    if (at < end && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n')
      fail("number expected");
    return negative ? -value : value;
  }

  void parseHeader(Formula &formula) {
    ++at;
    skipBlanks();
    if (end - at < 3 || std::strncmp(at, "cnf", 3) != 0)
      fail("malformed header");
    at += 3;
    skipBlanks();
    formula.declaredVariables = number();
    skipBlanks();
    if (number() < 0 || formula.declaredVariables < 0)
      fail("malformed header");
    seenHeader = true;
  }

  void parseBlock(Formula &formula, QDPLLQuantifierType quantifier) {
    if (formula.prefix.empty() || formula.prefix.back().quantifier != quantifier)
      formula.prefix.push_back({quantifier, {}});
    std::vector<int> &variables = formula.prefix.back().variables;
    for (;;) {
      skipBlanks();
      if (at == end || *at == '\n')
        fail("'0' missing");
      const long long variable = number();
      if (variable == 0)
        return;
      if (variable < 0)
        fail("negative quantified variable");
      if (static_cast<size_t>(variable) >= quantified.size())
        quantified.resize(static_cast<size_t>(variable) + 1, false);
      if (quantified[variable])
        fail("variable quantified twice");
      quantified[variable] = true;
      variables.push_back(static_cast<int>(variable));
      noteVariable(formula, variable);
    }
  }

  static void noteVariable(Formula &formula, long long variable) {
    if (variable > formula.largestVariable)
      formula.largestVariable = variable;
  }

  const char *at;
  const char *end;
  unsigned line = 1;
  bool seenHeader = false;
  std::vector<bool> quantified;
};

int decide(const Formula &formula) {
  QDPLL *solver = qdpll_create();
  const long long variables = std::max(formula.declaredVariables, formula.largestVariable);
  if (variables > maxVariable)
    failWith("too many variables");
  qdpll_adjust_vars(solver, static_cast<VarID>(variables));
  for (const Block &block : formula.prefix) {
    qdpll_new_scope(solver, block.quantifier);
    for (int variable : block.variables)
      qdpll_add(solver, variable);
    qdpll_add(solver, 0);
  }
  for (int literal : formula.clauseLiterals)
    qdpll_add(solver, literal);
  const QDPLLResult result = qdpll_sat(solver);
  qdpll_delete(solver);
  return result;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.qdimacs\n", STAND_IN_NAME);
    return 1;
  }
  // Like the real solvers, options may come first; the file is the last argument.
  const char *path = argv[argc - 1];
  std::string text;
  if (!readWhole(path, text))
    failWith(std::string("couldn't read ") + path + ": " + std::strerror(errno));
  const Formula formula = Parser(text).parse();
  switch (decide(formula)) {
  case QDPLL_RESULT_SAT:
    std::puts(STAND_IN_TRUE);
    return 10;
  case QDPLL_RESULT_UNSAT:
    std::puts(STAND_IN_FALSE);
    return 20;
  default:
    failWith("depqbf gave no answer");
  }
}
