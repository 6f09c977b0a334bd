// Random single-function programs for the agreement runs of the N-thread
// engines. Nondeterminism appears only as a whole right-hand side "*" or a
// whole condition "*", which every engine encodes.

#include "support/ThreadProgramGenerator.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

namespace TestSupport {

namespace {

// Writes directly into `out` as it recurses. `shape` is held by reference, so it must outlive the
// generator.
class Generator {
public:
  Generator(uint32_t seed, const ThreadProgramShape &shape) : random(seed), shape(shape) {}

  std::string run() {
    for (int g = 0; g < shape.globals; ++g)
      out << (g == 0 ? "decl " : ", ") << "g" << g;
    if (shape.globals > 0)
      out << ";\n";
    out << "\nvoid main()\nbegin\n";
    for (int l = 0; l < shape.locals; ++l)
      out << (l == 0 ? "  decl " : ", ") << "l" << l;
    if (shape.locals > 0)
      out << ";\n";
    for (int i = 0; i < shape.statements; ++i)
      statement(1, shape.depth, false);
    out << "end\n";
    return out.str();
  }

private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent) { return pick(100) < percent; }

  std::vector<std::string> variables() const {
    std::vector<std::string> names;
    for (int g = 0; g < shape.globals; ++g)
      names.push_back("g" + std::to_string(g));
    for (int l = 0; l < shape.locals; ++l)
      names.push_back("l" + std::to_string(l));
    return names;
  }

  // When primed, 40% of variables get the "'" prefix, which reads the value after the step.
  std::string variable(bool primed = false) {
    const std::vector<std::string> names = variables();
    if (names.empty())
      return chance(50) ? "T" : "F";
    return (primed && chance(40) ? "'" : "") + names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))];
  }

  std::string expression(int depth, bool primed = false) {
    // At depth 0 or below only leaves are chosen; otherwise inequality is added as an eighth case.
    switch (depth <= 0 ? pick(3) : pick(8)) {
    case 0:
    case 1:
      return variable(primed);
    case 2:
      return chance(50) ? "T" : "F";
    case 3:
      return "!(" + expression(depth - 1, primed) + ")";
    case 4:
      return "(" + expression(depth - 1, primed) + " & " + expression(depth - 1, primed) + ")";
    case 5:
      return "(" + expression(depth - 1, primed) + " | " + expression(depth - 1, primed) + ")";
    case 6:
      return "(" + expression(depth - 1, primed) + " = " + expression(depth - 1, primed) + ")";
    default:
      return "(" + expression(depth - 1, primed) + " != " + expression(depth - 1, primed) + ")";
    }
  }

  // A whole "*" condition in 20% of cases; otherwise a shallow expression.
  std::string condition() { return chance(20) ? "*" : expression(1); }

  void indent(int level) {
    for (int i = 0; i < level; ++i)
      out << "  ";
  }

  void block(int level, int depth, bool inAtomic) {
    const int count = 1 + pick(2);
    for (int i = 0; i < count; ++i)
      statement(level, depth, inAtomic);
  }

  void statement(int level, int depth, bool inAtomic) {
    const int kind = pick(100);
    const std::vector<std::string> names = variables();
    // The atomic test comes first, so outside atomics values below atomicPercent are taken by it.
    // The body gets depth 0 (no if or while) and no nested atomic.
    if (!inAtomic && kind < shape.atomicPercent) {
      indent(level);
      out << "atomic_begin;\n";
      block(level, 0, true);
      indent(level);
      out << "atomic_end;\n";
      return;
    }
    indent(level);
    if (kind < 45 && !names.empty()) {
      std::vector<std::string> targets = names;
      std::shuffle(targets.begin(), targets.end(), random);
      // Shuffling keeps the targets distinct. Two targets appear in 25% of cases when more than
      // one variable exists.
      const int count = 1 + (targets.size() > 1 && chance(25));
      for (int i = 0; i < count; ++i)
        out << (i ? ", " : "") << targets[static_cast<std::size_t>(i)];
      out << " := ";
      for (int i = 0; i < count; ++i)
        out << (i ? ", " : "") << (chance(15) ? std::string("*") : expression(2));
      // constrain may read primed variables, so it can relate new values to old ones.
      if (chance(10))
        out << " constrain " << expression(1, /*primed=*/true);
      out << ";\n";
    } else if (kind < 55) {
      out << "assume(" << expression(1) << ");\n";
    } else if (kind < 55 + shape.assertPercent) {
      out << "assert(" << expression(2) << ");\n";
    } else if (kind < 80 && depth > 0) {
      out << "if " << condition() << " then\n";
      block(level + 1, depth - 1, inAtomic);
      if (chance(50)) {
        indent(level);
        out << "else\n";
        block(level + 1, depth - 1, inAtomic);
      }
      indent(level);
      out << "fi\n";
    } else if (kind < 88 && depth > 0) {
      out << "while " << condition() << " do\n";
      block(level + 1, depth - 1, inAtomic);
      indent(level);
      out << "od\n";
    } else if (kind < 88 + shape.returnPercent) {
      out << "return;\n";
    } else {
      out << "skip;\n";
    }
  }

  std::mt19937 random;
  const ThreadProgramShape &shape;
  std::ostringstream out;
};

} // namespace

std::string generateThreadProgram(uint32_t seed, const ThreadProgramShape &shape) {
  return Generator(seed, shape).run();
}

} // namespace TestSupport
