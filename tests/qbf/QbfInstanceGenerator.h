#ifndef VORN_TESTS_QBF_QBFINSTANCEGENERATOR_H
#define VORN_TESTS_QBF_QBFINSTANCEGENERATOR_H

// Deterministic generator of fully quantified QDIMACS instances for comparing
// the built-in QBF solver with DepQBF: random k-CNF over an alternating prefix
// of varied depth, plus crafted families (equivalence chains, parity, gates,
// copies of the same clause, units, all-universal clauses).

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace QbfTest {

struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }
};

struct QbfInstance {
  int family = 0; // which branch of randomInstance made it
  int variables = 0;
  std::vector<std::pair<char, std::vector<int>>> prefix; // 'a' or 'e', variables
  std::vector<std::vector<int>> clauses;
  std::string qdimacs() const {
    std::ostringstream out;
    out << "p cnf " << variables << " " << clauses.size() << "\n";
    for (const auto &block : prefix) {
      if (block.second.empty())
        continue;
      out << block.first;
      for (int v : block.second)
        out << " " << v;
      out << " 0\n";
    }
    for (const auto &c : clauses) {
      for (int l : c)
        out << l << " ";
      out << "0\n";
    }
    return out.str();
  }
};

// Spreads variables 1..n over `blocks` alternating blocks in a random order.
inline void makePrefix(Rng &rng, QbfInstance &q, int n, int blocks, bool startUniversal) {
  std::vector<int> vars(n);
  for (int i = 0; i < n; i++)
    vars[i] = i + 1;
  for (int i = n - 1; i > 0; i--)
    std::swap(vars[i], vars[rng.below(i + 1)]);
  q.variables = n;
  q.prefix.clear();
  if (blocks > n)
    blocks = n;
  for (int b = 0; b < blocks; b++)
    q.prefix.push_back({(b % 2 == 0) == startUniversal ? 'a' : 'e', {}});
  for (int i = 0; i < n; i++) {
    int b = i < blocks ? i : rng.below(blocks);
    q.prefix[b].second.push_back(vars[i]);
  }
  // the innermost block is existential so that most clauses keep a literal
  if (q.prefix.back().first == 'a' && q.prefix.back().second.size() > 1) {
    int moved = q.prefix.back().second.back();
    q.prefix.back().second.pop_back();
    q.prefix.push_back({'e', {moved}});
  }
}

inline int randomLiteral(Rng &rng, int n) {
  int v = rng.range(1, n);
  return rng.below(2) ? v : -v;
}

inline QbfInstance randomInstance(uint64_t seed, int maxVariables = 40) {
  Rng rng(seed);
  QbfInstance q;
  int family = rng.below(10);
  q.family = family;
  int n = rng.range(2, maxVariables);
  int blocks = rng.range(1, 6);
  makePrefix(rng, q, n, blocks, rng.below(2) == 1);
  std::vector<int> existentials; // of the innermost existential block
  if (q.prefix.back().first == 'e')
    existentials = q.prefix.back().second;
  if (family <= 5) {
    // random clauses of mixed length around the interesting density
    int k = rng.range(2, 4);
    double ratio = (k == 2 ? 0.5 : k == 3 ? 1.0 : 2.0) * (0.2 + rng.below(100) / 70.0);
    int m = static_cast<int>(n * ratio) + rng.below(3);
    for (int i = 0; i < m; i++) {
      int len = rng.below(8) == 0 ? rng.range(1, k + 2) : k;
      std::vector<int> c;
      for (int j = 0; j < len; j++)
        c.push_back(randomLiteral(rng, n));
      // mostly keep an existential literal quantified inside the clause's universals
      if (!existentials.empty() && rng.below(10) < 8) {
        int v = existentials[rng.below(static_cast<int>(existentials.size()))];
        c[0] = rng.below(2) ? v : -v;
      }
      q.clauses.push_back(c);
    }
  } else if (family == 6) {
    // equivalence chain with a few extra constraints
    for (int v = 1; v < n; v++) {
      int s = rng.below(2) ? 1 : -1;
      q.clauses.push_back({v, s * (v + 1)});
      q.clauses.push_back({-v, -s * (v + 1)});
    }
    int extra = rng.range(0, 3);
    for (int i = 0; i < extra; i++)
      q.clauses.push_back({randomLiteral(rng, n), randomLiteral(rng, n)});
  } else if (family == 7) {
    // OR gates, some sharing inputs, with random side clauses
    int gates = rng.range(1, n / 2 + 1);
    for (int g = 0; g < gates; g++) {
      int out = rng.range(1, n);
      int a = randomLiteral(rng, n), b = randomLiteral(rng, n);
      q.clauses.push_back({-out, a, b});
      q.clauses.push_back({out, -a});
      q.clauses.push_back({out, -b});
    }
    int extra = rng.range(1, n);
    for (int i = 0; i < extra; i++)
      q.clauses.push_back({randomLiteral(rng, n), randomLiteral(rng, n), randomLiteral(rng, n)});
  } else if (family == 8) {
    // xor chain: x1 ^ ... ^ xk = parity, via ternary constraints
    int k = std::min(n, rng.range(2, 8));
    int parity = rng.below(2);
    for (int i = 0; i < (1 << k); i++) {
      int ones = __builtin_popcount(static_cast<unsigned>(i));
      if (ones % 2 == parity)
        continue;
      std::vector<int> c;
      for (int j = 0; j < k; j++)
        c.push_back((i >> j) & 1 ? -(j + 1) : (j + 1));
      q.clauses.push_back(c);
    }
    int extra = rng.range(0, n);
    for (int i = 0; i < extra; i++)
      q.clauses.push_back({randomLiteral(rng, n), randomLiteral(rng, n), randomLiteral(rng, n)});
  } else {
    // duplicates, tautologies, units and repeated literals
    int m = rng.range(1, 3 * n);
    for (int i = 0; i < m; i++) {
      std::vector<int> c;
      int len = rng.range(1, 4);
      for (int j = 0; j < len; j++)
        c.push_back(randomLiteral(rng, n));
      if (rng.below(6) == 0)
        c.push_back(-c[0]);
      if (rng.below(6) == 0)
        c.push_back(c[0]);
      q.clauses.push_back(c);
      if (rng.below(5) == 0)
        q.clauses.push_back(c);
    }
  }
  return q;
}

// Random 3-CNF over exists X, forall U, exists Y with 9 to 12 universals in
// one block: expansion-heavy for an eliminating solver.
inline QbfInstance manyUniversalsInstance(uint64_t seed) {
  Rng rng(seed);
  QbfInstance q;
  q.family = 10;
  int nx = rng.range(5, 15), nu = rng.range(9, 12), ny = rng.range(30, 60);
  int n = nx + nu + ny;
  q.variables = n;
  q.prefix = {{'e', {}}, {'a', {}}, {'e', {}}};
  for (int v = 1; v <= n; v++)
    q.prefix[v <= nx ? 0 : v <= nx + nu ? 1 : 2].second.push_back(v);
  int m = n * rng.range(15, 25) / 10;
  for (int i = 0; i < m; i++) {
    std::vector<int> c;
    for (int j = 0; j < 3; j++)
      c.push_back(randomLiteral(rng, n));
    int y = rng.range(nx + nu + 1, n); // every clause keeps an inner existential
    c[0] = rng.below(2) ? y : -y;
    q.clauses.push_back(c);
  }
  return q;
}

} // namespace QbfTest

#endif
