// Random Boolean programs for the engines' agreement tests: sequential
// programs with calls, threaded ones with thread functions, and programs
// whose only function main is run by identical threads. Options that are
// off draw nothing, so a shape that leaves them off keeps its programs.

#include "support/ProgramGenerator.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

namespace TestSupport {

// With maxStarts at 0, thread statements never start a thread: kinds 0 to 3 open atomic sections
// instead, and inside those only thread ends are drawn. No helper functions are made and every
// function has the same statement count.
ProgramShape threadProgramShape() {
  ProgramShape shape;
  shape.functions = 0;
  shape.fixedLength = true;
  shape.depth = 1;
  shape.mainLocals = 1;
  shape.recursion = false;
  shape.enforce = false;
  shape.assignPercent = 50;
  shape.assertPercent = 12;
  shape.deadStatements = false;
  shape.nondetOperands = false;
  shape.nondetValuePercent = 15;
  shape.nondetConditionPercent = 20;
  shape.threadStatements = true;
  shape.threadPercent = 20;
  shape.maxStarts = 0;
  shape.endByReturn = true;
  shape.atomicThreads = true;
  return shape;
}

// Builds on the thread shape and allows up to three start_thread statements in the whole program.
// Threads end with end_thread, atomic sections hold no starts or ends, and gotos take 6 percent of
// statements.
ProgramShape spawnProgramShape() {
  ProgramShape shape = threadProgramShape();
  shape.statements = 5;
  shape.depth = 2;
  shape.assignPercent = 45;
  shape.assertPercent = 10;
  shape.multiAssignPercent = 0;
  shape.constrainPercent = 0;
  shape.jumpPercent = 6;
  shape.maxStarts = 3;
  shape.endByReturn = false;
  shape.atomicThreads = false;
  return shape;
}

// The seed also picks the shape: seed 14 gives enforce clauses and one thread function, seed 3 no
// enforce and two. Spawning adds a nesting level and thread statements at 25 percent; jumps add
// gotos at 10 percent with up to three targets.
ProgramShape concurrentProgramShape(uint32_t seed, bool jumps, bool spawning) {
  ProgramShape shape;
  shape.globals = 2;
  shape.functions = 1;
  shape.statements = 4;
  shape.depth = spawning ? 2 : 1;
  shape.recursion = false;
  shape.enforce = seed % 7 == 0;
  shape.assertPercent = 14;
  shape.threads = 1 + seed % 2;
  shape.atomicThreads = true;
  shape.callsBeforeStarts = true;
  shape.mixedAssumes = true;
  if (spawning)
    shape.threadPercent = 25;
  if (jumps) {
    shape.jumpPercent = 10;
    shape.jumpTargets = 3;
  }
  return shape;
}

namespace {

// returns selects the result type: 0 gives void, 1 bool, 2 bool<2>.
struct FunctionShape {
  std::string name;
  int parameters = 0;
  int locals = 0;
  int returns = 0;
};

class Generator {
public:
  // Every choice comes from this one seeded engine, so a seed and shape give the same text with a
  // given standard library.
  Generator(uint32_t seed, const ProgramShape &shape) : random(seed), shape(shape) {}

  // main is entry 0, which call() and function() test by index. Helpers f and thread functions w
  // follow and are printed first, main last. A negative mainLocals draws 1 to 3 locals.
  std::string run() {
    functions.push_back({"main", 0, shape.mainLocals >= 0 ? shape.mainLocals : 1 + pick(3), 0});
    for (int f = 0; f < shape.functions; ++f)
      functions.push_back({"f" + std::to_string(f), pick(3), pick(3), pick(3)});
    for (int w = 0; w < shape.threads; ++w)
      functions.push_back({"w" + std::to_string(w), 0, pick(3), 0});
    for (int g = 0; g < shape.globals; ++g)
      out << (g == 0 ? "decl " : ", ") << "g" << g;
    if (shape.globals > 0)
      out << ";\n";
    for (size_t f = 1; f < functions.size(); ++f)
      function(f);
    function(0);
    return out.str();
  }

private:
  // n must be at least 1; callers check a list or count for emptiness before picking from it.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  // Each call draws a number even at 0 or 100 percent, which is why tests such as jumpPercent > 0
  // come before it.
  bool chance(int percent) { return pick(100) < percent; }

  // Globals, then the current function's parameters, then its locals; current must already be set
  // by function().
  std::vector<std::string> variables() const {
    std::vector<std::string> names;
    for (int g = 0; g < shape.globals; ++g)
      names.push_back("g" + std::to_string(g));
    for (int p = 0; p < current->parameters; ++p)
      names.push_back("a" + std::to_string(p));
    for (int l = 0; l < current->locals; ++l)
      names.push_back("x" + std::to_string(l));
    return names;
  }

  std::string variable() {
    const std::vector<std::string> names = variables();
    if (names.empty())
      return chance(50) ? "T" : "F";
    return names[pick(names.size())];
  }

  // depth bounds nesting: at 0 only variables, constants or "*" come out, and above it operators
  // recurse with depth - 1. A choice conditional needs a positive percentage, depth left,
  // nondeterminism allowed, and either nondeterministic operands or an assumption or constrain
  // clause in progress. With primed set, a variable gets a leading ' 40 percent of the time.
  std::string expression(int depth, bool primed = false) {
    if (shape.choiceConditionalPercent > 0 && depth > 0 && allowNondet && (shape.nondetOperands || inFilter) &&
        chance(shape.choiceConditionalPercent)) {
      const std::string test = choiceCondition(depth - 1, primed);
      const std::string then = expression(depth - 1, primed);
      return "(" + test + " ? " + then + " : " + expression(depth - 1, primed) + ")";
    }
    // Choice 10 exists only with nondetOperands and, like choice 9 without them, yields a plain
    // variable.
    const int choice = depth <= 0 ? pick(4) : pick(shape.nondetOperands ? 11 : 10);
    switch (choice) {
    case 0:
    case 1:
      return (primed && chance(40) ? "'" : "") + variable();
    case 2:
      return chance(50) ? "T" : "F";
    case 3:
      return shape.nondetOperands && allowNondet && chance(30) ? "*" : variable();
    case 4:
      return "!(" + expression(depth - 1, primed) + ")";
    case 5:
      return "(" + expression(depth - 1, primed) + " & " + expression(depth - 1, primed) + ")";
    case 6:
      return "(" + expression(depth - 1, primed) + " | " + expression(depth - 1, primed) + ")";
    case 7:
      return "(" + expression(depth - 1, primed) + " = " + expression(depth - 1, primed) + ")";
    case 8:
      return "(" + expression(depth - 1, primed) + " != " + expression(depth - 1, primed) + ")";
    case 9:
      if (shape.nondetOperands)
        return "schoose [" + expression(depth - 1, primed) + ", " + expression(depth - 1, primed) + "]";
      return variable();
    default:
      return variable();
    }
  }

  // A condition that holds a choice, for a conditional expression.
  std::string choiceCondition(int depth, bool primed) {
    // Every form but kind 2 contains a "*"; kind 2 chooses through schoose instead.
    const int kind = pick(8);
    if (kind == 0)
      return "*";
    if (kind == 1)
      return "!*";
    const std::string first = expression(depth, primed);
    switch (kind) {
    case 2:
      return "schoose [" + first + ", " + expression(depth, primed) + "]";
    case 3:
      return "(" + first + " & *)";
    case 4:
      return "(* = " + first + ")";
    case 5:
      return "!(" + first + " | *)";
    case 6:
      return "(* ? " + first + " : " + expression(depth, primed) + ")";
    default:
      return "(" + first + " != schoose [" + expression(depth, primed) + ", *])";
    }
  }

  // A right-hand side, or "*" as a whole.
  std::string value() {
    if (shape.nondetValuePercent > 0 && chance(shape.nondetValuePercent))
      return "*";
    return expression(2);
  }

  // An if or while condition, or "*" as a whole.
  std::string condition() {
    if (shape.nondetConditionPercent > 0 && chance(shape.nondetConditionPercent))
      return "*";
    return expression(1);
  }

  // Labels are numbered across the whole program and never reset, so each is unique, and a
  // function's labels run from its firstLabel up to labels.
  std::string label() { return "L" + std::to_string(labels++) + ": "; }

  void indent(int level) {
    for (int i = 0; i < level; ++i)
      out << "  ";
  }

  // Every statement is labeled first. With assignPercent 50 and assertPercent 12, kind ranges give
  // assignment 0-49, assume 50-56, assert 57-68, if 69-81, while 82-88, call 89-91, skip 92-95 and
  // dead 96-99. At depth 0 the if and while ranges fall through to a call.
  void statement(int level, int depth) {
    indent(level);
    out << label();
    if (shape.jumpPercent > 0 && chance(shape.jumpPercent)) {
      jump();
      return;
    }
    if ((shape.threads > 0 || shape.threadStatements) && chance(shape.threadPercent)) {
      threadStatement(level);
      return;
    }
    const int assumeEnd = shape.assignPercent + 7;
    const int assertEnd = assumeEnd + shape.assertPercent;
    const int kind = pick(100);
    if (kind < shape.assignPercent && !variables().empty()) {
      // Parallel assignment of distinct targets.
      std::vector<std::string> names = variables();
      std::shuffle(names.begin(), names.end(), random);
      // Two targets need two or more variables and a successful multiAssignPercent draw; the
      // shuffle keeps them distinct.
      const int count = 1 + (names.size() > 1 && chance(shape.multiAssignPercent));
      for (int i = 0; i < count; ++i)
        out << (i ? ", " : "") << names[i];
      out << " := ";
      for (int i = 0; i < count; ++i)
        out << (i ? ", " : "") << value();
      if (chance(shape.constrainPercent)) {
        // inFilter lets expression() draw choice conditionals in the constrain clause even without
        // nondetOperands.
        inFilter = true;
        out << " constrain " << expression(1, /*primed=*/true);
        inFilter = false;
      }
      out << ";\n";
    } else if (kind < shape.assignPercent) {
      out << "skip;\n";
    } else if (kind < assumeEnd) {
      out << "assume(" << assumption() << ");\n";
    } else if (kind < assertEnd) {
      out << "assert(" << expression(2) << ");\n";
    } else if (kind < assertEnd + 13 && depth > 0) {
      out << "if " << condition() << " then\n";
      block(level + 1, depth - 1);
      if (chance(60)) {
        indent(level);
        out << "else\n";
        block(level + 1, depth - 1);
      }
      indent(level);
      out << "fi\n";
    } else if (kind < assertEnd + 20 && depth > 0) {
      if (shape.globalLoopPercent > 0 && shape.globals > 0 && chance(shape.globalLoopPercent)) {
        globalLoop(level, depth);
        return;
      }
      whileLoop(level, depth);
    } else if (kind < 92) {
      call();
    } else if (kind < 96 || !shape.deadStatements || variables().empty()) {
      out << "skip;\n";
    } else {
      out << "dead " << variable() << ";\n";
    }
  }

  // A while loop whose body is a block (after `body`, when given); with
  // `reentryPercent`, sometimes followed by a jump into its body.
  void whileLoop(int level, int depth, const std::string &body = "") {
    out << "while " << condition() << " do\n";
    // Labels from firstBodyLabel up to endBodyLabel are exactly those inside the loop, including
    // the one before body, so a re-entry jump lands inside the loop; the jump itself gets the next
    // label, after od.
    const int firstBodyLabel = labels;
    if (!body.empty()) {
      indent(level + 1);
      out << label() << body;
    }
    block(level + 1, depth - 1);
    const int endBodyLabel = labels;
    indent(level);
    out << "od\n";
    if (shape.reentryPercent > 0 && endBodyLabel > firstBodyLabel && chance(shape.reentryPercent)) {
      const std::string target = "L" + std::to_string(firstBodyLabel + pick(endBodyLabel - firstBodyLabel));
      indent(level);
      out << label();
      if (chance(50))
        out << "goto " << target << ";\n";
      else
        out << "if " << condition() << " then goto " << target << "; fi\n";
    }
  }

  // A condition for an assumption; with mixed assumptions often one that
  // reads a global on one branch and chooses freely on the other.
  std::string assumption() {
    // The plain form is used unless mixed assumptions and globals are both present and the 40
    // percent draw succeeds. The mixed form reads g on the then branch and chooses freely on the
    // else branch, or chooses freely on then and reads !g on else.
    if (!shape.mixedAssumes || shape.globals == 0 || !chance(40)) {
      inFilter = true;
      std::string condition = expression(1);
      inFilter = false;
      return condition;
    }
    const std::string global = "g" + std::to_string(pick(shape.globals));
    const std::string test = chance(70) ? variable() : expression(1);
    return chance(50) ? "(" + test + " ? " + global + " : *)" : "(" + test + " ? * : !" + global + ")";
  }

  void threadStart() {
    ++starts;
    // The goto form writes a placeholder that function() later resolves to a label of the current
    // function; with no thread functions it is the only form.
    if (shape.threads == 0 || chance(15))
      out << "start_thread goto " << targetMark << ";\n";
    else
      out << "start_thread w" << pick(shape.threads) << "();\n";
  }

  void threadEnd() {
    if (shape.endByReturn)
      returnValues();
    else
      out << "end_thread;\n";
  }

  // A thread start, a thread end or an atomic section of one or two
  // assignments, assumptions or assertions (with atomic threads also thread
  // starts and ends).
  void threadStatement(int level) {
    // Once maxStarts (above 0) has been reached, kinds 0 to 4 all end a thread; with maxStarts 0
    // only kind 4 does, and kinds 0 to 3 open an atomic section.
    const int kind = pick(10);
    if (kind < 4 && starts < shape.maxStarts) {
      threadStart();
    } else if (kind == 4 || (kind < 4 && shape.maxStarts > 0)) {
      threadEnd();
    } else {
      // atomic_begin shares the statement's label; each inner statement and atomic_end get labels
      // of their own.
      out << "atomic_begin;\n";
      const int count = 1 + pick(2);
      for (int i = 0; i < count; ++i) {
        indent(level);
        out << label();
        if (shape.atomicThreads && chance(30)) {
          if (starts < shape.maxStarts && chance(70))
            threadStart();
          else
            threadEnd();
          continue;
        }
        const int inner = pick(10);
        if (inner < 6 && variables().empty())
          out << "skip;\n";
        else if (inner < 6)
          out << variable() << " := " << value() << ";\n";
        else if (inner < 8)
          out << "assume(" << assumption() << ");\n";
        else
          out << "assert(" << expression(2) << ");\n";
      }
      indent(level);
      out << label() << "atomic_end;\n";
    }
  }

  // A goto with one or two targets (placeholders until the function's labels
  // are known) or a return before the end of the function.
  void jump() {
    // A goto 70 percent of the time; 40 percent of those get a second target, and a third only
    // when jumpTargets exceeds 2.
    if (chance(70)) {
      out << "goto " << targetMark;
      if (chance(40)) {
        out << ", " << targetMark;
        if (shape.jumpTargets > 2 && chance(40))
          out << ", " << targetMark;
      }
      out << ";\n";
      return;
    }
    returnValues();
  }

  void returnValues() {
    out << "return";
    for (int r = 0; r < current->returns; ++r)
      out << (r ? ", " : " ") << expression(1);
    out << ";\n";
  }

  void call() {
    // Callees: later functions only without recursion, so the call graph is
    // acyclic; main is called only with recursion.
    std::vector<size_t> callees;
    // main qualifies only with recursion on and a 5 percent draw. Without recursion only later
    // functions qualify, so the last function has no callees and writes skip.
    for (size_t f = 0; f < functions.size(); ++f) {
      if (f == 0 && (!shape.recursion || !chance(5)))
        continue;
      if (!shape.recursion && f <= static_cast<size_t>(current - functions.data()))
        continue;
      callees.push_back(f);
    }
    if (callees.empty()) {
      out << "skip;\n";
      return;
    }
    callOf(functions[callees[pick(callees.size())]]);
  }

  void callOf(const FunctionShape &callee) {
    if (callee.returns > 0) {
      std::vector<std::string> names = variables();
      std::shuffle(names.begin(), names.end(), random);
      for (int r = 0; r < callee.returns; ++r)
        out << (r ? ", " : "") << (r >= static_cast<int>(names.size()) || chance(15) ? "_" : names[r]);
      out << " := ";
    }
    out << callee.name << "(";
    for (int p = 0; p < callee.parameters; ++p)
      out << (p ? ", " : "") << expression(1);
    out << ");\n";
  }

  // A loop on a global that its body writes, which other threads change
  // as well: "while g do ... g := e; od" (or on !g).
  void globalLoop(int level, int depth) {
    const std::string global = "g" + std::to_string(pick(shape.globals));
    out << "while " << (chance(50) ? global : "!" + global) << " do\n";
    block(level + 1, depth - 1);
    indent(level + 1);
    out << label() << global << " := " << value() << ";\n";
    indent(level);
    out << "od\n";
  }

  void block(int level, int depth) {
    // 1 to max(1, statements / 2) statements: with statements 5, one or two; with statements 1,
    // always one.
    const int count = 1 + pick(std::max(1, shape.statements / 2));
    for (int i = 0; i < count; ++i)
      statement(level, depth);
  }

  void function(size_t index) {
    // Swapping in an empty stream collects this function alone, so its goto placeholders can be
    // resolved before it is appended after the earlier text.
    std::ostringstream before;
    before.swap(out);
    const int firstLabel = labels;
    current = &functions[index];
    const FunctionShape &shapeOf = *current;
    out << "\n"
        << (shapeOf.returns == 0   ? "void"
            : shapeOf.returns == 1 ? "bool"
                                   : "bool<2>")
        << " " << shapeOf.name << "(";
    for (int p = 0; p < shapeOf.parameters; ++p)
      out << (p ? ", " : "") << "a" << p;
    out << ")\nbegin\n";
    if (shapeOf.locals > 0) {
      out << "  decl ";
      for (int l = 0; l < shapeOf.locals; ++l)
        out << (l ? ", " : "") << "x" << l;
      out << ";\n";
    }
    // Only functions other than main get enforce clauses; with allowNondet off, the condition
    // holds no "*" operand and no choice conditional.
    if (shape.enforce && index != 0 && chance(8)) {
      allowNondet = false;
      out << "  enforce " << expression(1) << ";\n";
      allowNondet = true;
    }
    if (index == 0 && shape.threads > 0 && shape.callsBeforeStarts && chance(60)) {
      const int count = 1 + pick(2);
      for (int i = 0; i < count; ++i) {
        out << "  " << label();
        if (chance(50))
          call();
        else
          out << "assume(" << assumption() << ");\n";
      }
    }
    // The start before main's body counts against maxStarts like any other.
    if (index == 0 && shape.threads > 0 && chance(85)) {
      ++starts;
      out << "  " << label() << "start_thread w" << pick(shape.threads) << "();\n";
    }
    if (shape.mutualRecursion && functions.size() > 2 && index <= 2) {
      // main calls f0; f0 and f1 call each other in a loop.
      std::ostringstream callText;
      callText.swap(out);
      // main calls entry 1, and entries 1 and 2 call each other (3 - 1 = 2, 3 - 2 = 1). The call
      // text is captured by swapping streams, and in the callees it becomes the first statement of
      // a while loop.
      callOf(functions[index == 0 ? 1 : 3 - index]);
      callText.swap(out);
      out << "  " << label();
      if (index == 0)
        out << callText.str();
      else
        whileLoop(1, std::max(1, shape.depth), callText.str());
    }
    // The function always ends with a labeled return, so labels - firstLabel is at least 1 when
    // the placeholders are replaced.
    const int count = shape.fixedLength ? shape.statements : 1 + pick(shape.statements);
    for (int i = 0; i < count; ++i)
      statement(1, shape.depth);
    out << "  " << label();
    returnValues();
    out << "end\n";
    std::string text = out.str();
    // Each search resumes at the replaced position, which now holds L; no other generated text
    // contains the mark.
    for (size_t mark = text.find(targetMark); mark != std::string::npos; mark = text.find(targetMark, mark))
      text.replace(mark, 1, "L" + std::to_string(firstLabel + pick(labels - firstLabel)));
    before << text;
    out.swap(before);
  }

  static constexpr char targetMark = '@';

  std::mt19937 random;
  ProgramShape shape;
  std::vector<FunctionShape> functions;
  // Points into functions, which is not resized after run() fills it; its distance from
  // functions.data() is the current index used by call().
  FunctionShape *current = nullptr;
  std::ostringstream out;
  int labels = 0;
  // Counts thread starts across the whole program, checked against maxStarts.
  int starts = 0;
  // Off only while an enforce clause is written.
  bool allowNondet = true;
  bool inFilter = false; // writing an assumption or a constrain clause
};

} // namespace

std::string generateProgram(uint32_t seed, const ProgramShape &shape) { return Generator(seed, shape).run(); }

// An unset variable gives fallback; a set one is read with atoi, so non-numeric text gives 0.
int choiceConditionalPercent(int fallback) {
  const char *text = std::getenv("VORN_CHOICE_CONDITIONALS");
  return text ? std::atoi(text) : fallback;
}

} // namespace TestSupport
