// Random programs for identical threads, for the counter engines' agreement tests.
#include "support/SpawnProgramGenerator.h"

#include <random>
#include <sstream>
#include <vector>

namespace {

using TestSupport::SpawnProgramShape;

// Writes the statements into a body stream first, recording each label as it goes. It then writes
// the declarations and the body, resolving jump placeholders once all labels are known.
class Generator {
public:
  Generator(uint32_t seed, const SpawnProgramShape &shape) : random(seed), shape(shape) {}

  // The body must be generated before placeholders are resolved, because a jump may name a label
  // written after it.
  std::string run() {
    std::ostringstream body;
    for (int s = 0; s < shape.statements; ++s)
      statement(body, 1, 2, /*inAtomic=*/false);
    // Labels exist up to `label`; jumps may name any of them.
    std::ostringstream out;
    for (int g = 0; g < shape.globals; ++g)
      out << (g == 0 ? "decl " : ", ") << "g" << g;
    if (shape.globals > 0)
      out << ";\n";
    out << "\nvoid main()\nbegin\n";
    for (int l = 0; l < shape.locals; ++l)
      out << (l == 0 ? "  decl " : ", ") << "x" << l;
    if (shape.locals > 0)
      out << ";\n";
    std::string text = body.str();
    // Jump targets were written as placeholders "@<n>"; resolve to existing labels.
    std::string resolved;
    // Copies the text and replaces each "@<n>" with a label. For example, with five recorded
    // labels 0..4, "@7" becomes L2 (7 % 5).
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '@') {
        resolved += text[i];
        continue;
      }
      size_t end = i + 1;
      while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
        ++end;
      // pick(1000) always writes at least one digit after '@'.
      int wanted = std::stoi(text.substr(i + 1, end - i - 1));
      resolved += "L" + std::to_string(labelTargets[wanted % labelTargets.size()]);
      i = end - 1;
    }
    // The closing return gets a fresh label that is not in labelTargets, so no jump or thread
    // start targets it.
    out << resolved << "  L" << label++ << ": return;\nend\n";
    return out.str();
  }

private:
  // Draws uniformly from [0, n-1]; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent) { return pick(100) < percent; }

  // Variable indices run over the globals first, then the locals. With 2 globals and 1 local, v =
  // 2 gives "x0". A constant stands in when there are no variables.
  std::string variable(bool globalOnly = false) {
    int count = shape.globals + (globalOnly ? 0 : shape.locals);
    if (count == 0)
      return chance(50) ? "T" : "F";
    int v = pick(count);
    return v < shape.globals ? "g" + std::to_string(v) : "x" + std::to_string(v - shape.globals);
  }

  std::string expression(int depth) {
    // At depth 0 or below only leaves are chosen; a variable is twice as likely as a constant.
    switch (depth <= 0 ? pick(3) : pick(7)) {
    case 0:
    case 1:
      return variable();
    case 2:
      return chance(50) ? "T" : "F";
    case 3:
      return "!(" + expression(depth - 1) + ")";
    case 4:
      return "(" + expression(depth - 1) + " & " + expression(depth - 1) + ")";
    case 5:
      return "(" + expression(depth - 1) + " | " + expression(depth - 1) + ")";
    default:
      return "(" + expression(depth - 1) + " = " + expression(depth - 1) + ")";
    }
  }

  // Empty when no variable exists, so the caller writes skip instead of an assignment.
  std::string target() {
    std::string name = variable();
    return name == "T" || name == "F" ? "" : name;
  }

  void indent(std::ostringstream &out, int level) { out << std::string(2 * level, ' '); }

  // Every labelled statement, including if and while heads and atomic brackets, is recorded as a
  // jump target.
  void labelled(std::ostringstream &out, int level) {
    indent(out, level);
    labelTargets.push_back(label);
    out << "L" << label++ << ": ";
  }

  // The choice ranges fall through: when a branch's condition fails, later branches take the
  // value. For example, 65 with loops off reaches the thread start test, and anything left ends as
  // skip.
  void statement(std::ostringstream &out, int level, int depth, bool inAtomic) {
    int choice = pick(100);
    if (choice < 30) {
      std::string lhs = target();
      if (lhs.empty()) {
        labelled(out, level);
        out << "skip;\n";
        return;
      }
      labelled(out, level);
      // In 15% of cases the whole right-hand side is "*".
      out << lhs << " := " << (chance(15) ? "*" : expression(2)) << ";\n";
    } else if (choice < 40) {
      labelled(out, level);
      out << "assert " << expression(2) << ";\n";
    } else if (choice < 46) {
      labelled(out, level);
      out << "assume " << expression(1) << ";\n";
    } else if (choice < 60 && depth > 0) {
      labelled(out, level);
      out << "if " << (chance(20) ? "*" : expression(2)) << " then\n";
      for (int i = 0, n = 1 + pick(2); i < n; ++i)
        statement(out, level + 1, depth - 1, inAtomic);
      if (chance(50)) {
        indent(out, level);
        out << "else\n";
        for (int i = 0, n = 1 + pick(2); i < n; ++i)
          statement(out, level + 1, depth - 1, inAtomic);
      }
      indent(out, level);
      out << "fi\n";
    } else if (choice < 68 && depth > 0 && shape.loops && !inAtomic) {
      labelled(out, level);
      out << "while " << (chance(20) ? "*" : expression(1)) << " do\n";
      for (int i = 0, n = 1 + pick(2); i < n; ++i)
        statement(out, level + 1, depth - 1, inAtomic);
      indent(out, level);
      out << "od\n";
    } else if (choice < 78 && shape.threadStarts && (!inAtomic || shape.threadsInAtomic)) {
      labelled(out, level);
      out << "start_thread goto @" << pick(1000) << ";\n";
    } else if (choice < 86 && shape.atomics && !inAtomic) {
      labelled(out, level);
      out << "atomic_begin;\n";
      // The body stays at the same indent with depth at most 1. inAtomic rules out nested atomics,
      // loops and gotos.
      for (int i = 0, n = 1 + pick(3); i < n; ++i)
        statement(out, level, depth > 0 ? 1 : 0, /*inAtomic=*/true);
      labelled(out, level);
      out << "atomic_end;\n";
    } else if (choice < 90 && shape.loops && !inAtomic) {
      labelled(out, level);
      out << "goto @" << pick(1000) << ";\n";
    } else if (choice < 93 && (!inAtomic || shape.threadsInAtomic)) {
      labelled(out, level);
      out << (shape.threadStarts && chance(50) ? "end_thread;\n" : "return;\n");
    } else {
      labelled(out, level);
      out << "skip;\n";
    }
  }

  std::mt19937 random;
  SpawnProgramShape shape;
  // Next label number; it keeps counting across nesting, so labels are unique within the program.
  int label = 0;
  std::vector<int> labelTargets;
};

} // namespace

std::string TestSupport::generateSpawnProgram(uint32_t seed, const SpawnProgramShape &shape) {
  return Generator(seed, shape).run();
}
