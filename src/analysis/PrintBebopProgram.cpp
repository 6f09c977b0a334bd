// Bebop text of the internal program. Every statement line is numbered
// "l<number>:" and every jump names its target by that label, so the text
// reads back as the same control flow.

#include "analysis/PrintBebopProgram.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "frontend/NodeStatement.h"
#include "ir/ExprText.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Example: "x_1" and "$t" pass; "1x", "a.b" and the empty name do not.
static bool isIdentifier(const std::string &name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; });
}

// Needs at least three characters, outer braces, and no closing brace, space or newline before the
// last character: "{a.b}" passes, while "{}", "{a b}" and "{a}b}" do not.
static bool isBraceName(const std::string &name) {
  return name.size() >= 3 && name.front() == '{' && name.back() == '}' && name.find_first_of("} \n") == name.size() - 1;
}

// A variable's name as the scanner reads it back. SSA versions print as the
// variable they stand for. Names that passes composed from a brace name (an
// inlined copy's prefix before it) become one brace name.
static std::string readableName(IST::Symbol *symbol) {
  std::string name = symbol->getSymbol()->getName();
  if (isIdentifier(name) || isBraceName(name))
    return name;
  // Example: "p{x}.y" is neither form, so it loses its braces and prints as "{px.y}".
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '{' || c == '}'; }), name.end());
  return "{" + name + "}";
}

// Appends "_1", "_2", ... (inside the braces of a brace name) until the name
// is free.
static std::string freeName(const std::string &name, const std::set<std::string> &taken) {
  const bool brace = isBraceName(name);
  const std::string stem = brace ? name.substr(0, name.size() - 1) : name;
  // Example: "x" with x and x_1 taken gives "x_2"; "{a.b}" gives "{a.b_1}". Callers call it only
  // on a clash, so the plain name is never tried.
  for (int suffix = 1;; ++suffix) {
    std::string candidate = stem + "_" + std::to_string(suffix) + (brace ? "}" : "");
    if (taken.count(candidate) == 0)
      return candidate;
  }
}

PrintBebopProgram::PrintBebopProgram() = default;

PrintBebopProgram::~PrintBebopProgram() = default;

void PrintBebopProgram::print(IST &program, std::ostream &stream) {
  // out is valid only during print; names and globalNames are cleared on entry and on exit, so
  // nothing carries over between programs.
  out = &stream;
  names.clear();
  globalNames.clear();
  for (IST::Symbol *global : program.globals.symbols) {
    std::string name = readableName(global);
    // Of two globals with the same readable name, the later one is renamed.
    if (globalNames.count(name))
      name = freeName(name, globalNames);
    globalNames.insert(name);
    names[global] = name;
  }
  printDeclarations(program.globals);
  for (IST::ASTFunction *function : program.functions) {
    nameScope(*function);
    printFunction(*function);
    *out << "end\n\n";
  }
  names.clear();
  globalNames.clear();
  out = nullptr;
}

// Passes add variables (result variables of the optimiser, inlined copies)
// whose names may repeat a name of the same function, or, for a variable with
// no source declaration, a global's name; such a variable is renamed, so that
// the text declares each name once and means the same variables when read
// back. Variables earlier in the function's list keep their names.
void PrintBebopProgram::nameScope(const IST::ASTFunction &function) {
  for (const IST::Symbol *symbol : function.symbols)
    names.erase(symbol);
  // taken holds every global name and every readable name of the function, so a fresh name also
  // avoids names that appear later in the list.
  std::set<std::string> taken(globalNames);
  for (IST::Symbol *symbol : function.symbols)
    taken.insert(readableName(symbol));
  std::set<std::string> used;
  for (IST::Symbol *symbol : function.symbols) {
    std::string name = readableName(symbol);
    // A local declared in the source keeps a global's name; only a clash within the function, or a
    // global's name on a variable without a parse symbol, forces a rename. Example: locals x, x
    // and a pass-made y beside global y: the second x becomes x_1 and y becomes y_1.
    const bool clashes = used.count(name) != 0 || (globalNames.count(name) != 0 && symbol->getParseSymbol() == nullptr);
    if (clashes) {
      name = freeName(name, taken);
      taken.insert(name);
    }
    used.insert(name);
    names[symbol] = name;
  }
}

std::string PrintBebopProgram::nameOf(IST::Symbol *symbol) const {
  // Looks up the base symbol, so every SSA version shares one printed name; symbols not named by
  // print or nameScope fall back to their readable name.
  IST::Symbol *base = symbol->getSymbol();
  const auto found = names.find(base);
  return found != names.end() ? found->second : readableName(base);
}

void PrintBebopProgram::printDeclarations(const IST::ASTFunction &scope) {
  // The first formalCount symbols are the formals, written in the header, so declarations start
  // after them; a negative count counts as zero, and no decl line is written when nothing follows.
  const std::size_t first = scope.formalCount > 0 ? static_cast<std::size_t>(scope.formalCount) : 0;
  if (scope.symbols.size() <= first)
    return;
  *out << "decl ";
  for (std::size_t i = first; i < scope.symbols.size(); ++i)
    *out << (i == first ? "" : ", ") << nameOf(scope.symbols[i]);
  *out << ";\n";
}

void PrintBebopProgram::printFunction(IST::ASTFunction &function) {
  // Example: returnCount 2 gives "bool<2> f(a,b) begin"; zero gives void.
  if (function.returnCount > 0)
    *out << "bool<" << function.returnCount << "> ";
  else
    *out << "void ";
  *out << function.getName() << "(";
  for (int i = 0; i < function.formalCount && static_cast<std::size_t>(i) < function.symbols.size(); ++i)
    *out << (i == 0 ? "" : ",") << nameOf(function.symbols[i]);
  *out << ") begin\n";
  printDeclarations(function);
  // enforce is written only when present and not the constant true.
  if (function.enforce && function.enforce->kind != IST::CONST_TRUE) {
    *out << "enforce (";
    printExpression(function.enforce);
    *out << ");\n";
  }
  for (IST::ASTBase *statement : function.statements) {
    printLabel(*statement);
    *out << ": ";
    // Of the source labels only SLIC_ERROR is reproduced, once, after the numbered label.
    if (const NodeStatement *source = statement->getStmt())
      for (const std::string &label : source->labels)
        if (label == "SLIC_ERROR") {
          *out << "SLIC_ERROR:";
          break;
        }
    statement->accept(*this);
  }
}

void PrintBebopProgram::printLabel(const IST::ASTBase &statement) { *out << "l" << statement.number; }

void PrintBebopProgram::printFallThrough(const IST::ASTBase &statement) {
  const IST::ASTBase *next = statement.getNext();
  // Example: statement 7 with next 8 prints nothing, with next 12 prints "goto l12;"; no next
  // prints nothing.
  if (next == nullptr || next->number == statement.number + 1)
    return;
  *out << "\tgoto ";
  printLabel(*next);
  *out << ";\n";
}

void PrintBebopProgram::printExpression(const IST::ExprPtr &expression) { expression->accept(*this); }

void PrintBebopProgram::writeText(const IST::ExprBase &expression) {
  const ExprSyntax syntax{
      " | ", "", " = ", "", " != ", "(", " => ", ")", /*tightEqualityOperands=*/true, [this](IST::Symbol *symbol) {
        return nameOf(symbol);
      }};
  writeExpression(*out, expression, syntax);
}

void PrintBebopProgram::printExpressions(const IST::ExprList &expressions, const char *separator) {
  // The separator goes before every expression but the first.
  const char *current = "";
  for (const IST::ExprPtr &expression : expressions) {
    *out << current;
    printExpression(expression);
    current = separator;
  }
}

// ---------------------------------------------------------------------------
// Statements

void PrintBebopProgram::visit(IST::ASTAssert &statement) {
  *out << "\tassert (";
  printExpression(statement.condition);
  *out << ");\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTAssign &statement) {
  // Example: two targets print "a, b := e1, e2 constrain (c);"; the constraint is left out when it
  // is the constant true.
  const bool constrained = statement.constrain && statement.constrain->kind != IST::CONST_TRUE;
  if (statement.assignments.empty() && !constrained) {
    // Inlining leaves one for a call whose values all go to "_"; the
    // language has no assignment without targets.
    *out << "\tskip;\n";
    printFallThrough(statement);
    return;
  }
  *out << "\t";
  const char *separator = "";
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    *out << separator << nameOf(assignment.first);
    separator = ", ";
  }
  *out << " := ";
  separator = "";
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    *out << separator;
    printExpression(assignment.second);
    separator = ", ";
  }
  if (constrained) {
    *out << " constrain (";
    printExpression(statement.constrain);
    *out << ")";
  }
  *out << ";\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTAssume &statement) {
  *out << "\tassume (";
  printExpression(statement.condition);
  *out << ");\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTCall &statement) {
  *out << "\t";
  if (!statement.returnTargets.empty()) {
    const char *separator = "";
    for (IST::Symbol *target : statement.returnTargets) {
      *out << separator << (target ? nameOf(target) : std::string("_"));
      separator = ", ";
    }
    *out << " := ";
  }
  *out << statement.callee->getName() << "(";
  printExpressions(statement.arguments, ", ");
  *out << ");\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTDead &statement) {
  *out << "\tdead ";
  const char *separator = "";
  for (IST::Symbol *variable : statement.variables) {
    *out << separator << (variable ? nameOf(variable) : std::string("_"));
    separator = ", ";
  }
  *out << ";\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTGoto &statement) {
  // Example: guard g with targets l3, l4, l5 prints "if (g) then goto l3; else goto l4, l5;fi". No
  // fall-through goto follows either form, since a goto's next is not printed.
  if (statement.guard && !statement.targets.empty()) {
    // Internal guarded gotos have two targets; a further one would be a
    // nondeterministic choice on the false branch.
    *out << "\tif (";
    printExpression(statement.guard);
    *out << ") then goto ";
    printLabel(*statement.targets.front());
    *out << ";";
    if (statement.targets.size() > 1) {
      *out << " else goto ";
      for (std::size_t i = 1; i < statement.targets.size(); ++i) {
        if (i > 1)
          *out << ", ";
        printLabel(*statement.targets[i]);
      }
      *out << ";";
    }
    *out << "fi\n";
    return;
  }
  *out << "\tgoto ";
  for (std::size_t i = 0; i < statement.targets.size(); ++i) {
    if (i > 0)
      *out << ", ";
    printLabel(*statement.targets[i]);
  }
  *out << ";\n";
}

// No fall-through goto follows a return.
void PrintBebopProgram::visit(IST::ASTReturn &statement) {
  *out << "\treturn ";
  printExpressions(statement.values, ", ");
  *out << ";\n";
}

void PrintBebopProgram::visit(IST::ASTSkip &statement) {
  *out << "\tskip;\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTAtomicBegin &statement) {
  *out << "\tatomic_begin;\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTAtomicEnd &statement) {
  *out << "\tatomic_end;\n";
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTThreadStart &statement) {
  // A thread start with a target jumps to that label; otherwise it names the function, written
  // empty when there is none.
  if (statement.target) {
    *out << "\tstart_thread goto ";
    printLabel(*statement.target);
    *out << ";\n";
  } else {
    *out << "\tstart_thread " << (statement.function ? statement.function->getName() : std::string()) << "();\n";
  }
  printFallThrough(statement);
}

void PrintBebopProgram::visit(IST::ASTThreadEnd &statement) {
  *out << "\tend_thread;\n";
  printFallThrough(statement);
}

// ---------------------------------------------------------------------------
// Expressions

// Every expression visit writes the whole expression; the writer walks the
// operands itself.
void PrintBebopProgram::visit(IST::ExprNondet &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprConstTrue &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprConstFalse &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprAnd &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprOr &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprNot &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprEq &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprNeq &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprVar &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprSchoose &expr) { writeText(expr); }
void PrintBebopProgram::visit(IST::ExprImplies &expr) { writeText(expr); }

} // namespace Internal
