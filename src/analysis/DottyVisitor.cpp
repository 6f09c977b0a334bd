// Common part of the Graphviz writers: the file frame, the label text of
// every statement and expression, and the PDF conversion. Names that dot
// would misread (brace names, '$', keywords) are quoted or escaped; every
// other name is written as it is.

#include "analysis/DottyVisitor.h"
#include "support/StandardOutput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "ir/ExprText.h"
#include "support/DottyConversion.h"
#include "frontend/NodeStatement.h"

namespace Internal {

typedef InternalSymbolTable IST;

namespace Dot {

const char *const pageLine = "color=black;orientation=portrait;size=\"7.5,10\";fontsize=20;\n";

// Matching ignores case; for example, "Node" and "GRAPH" count as keywords.
static bool isKeyword(const std::string &name) {
  static const char *const keywords[] = {"node", "edge", "graph", "digraph", "subgraph", "strict"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(std::begin(keywords), std::end(keywords), [&](const char *keyword) { return lower == keyword; });
}

// A plain id is non-empty, does not start with a digit, holds only letters, digits and '_', and is
// no keyword. For example, "x_1" is plain, while "1x" and "a$b" are not.
static bool isPlainId(const std::string &name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return !isKeyword(name);
}

std::string id(const std::string &name) {
  if (isPlainId(name))
    return name;
  return "\"" + quoted(name) + "\"";
}

// Only '"' and '\' are escaped; for example, a"b becomes a\"b.
std::string quoted(const std::string &text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '"' || c == '\\')
      result += '\\';
    result += c;
  }
  return result;
}

// Escapes the characters that record labels treat as structure; for example, {x|y} becomes
// \{x\|y\}.
std::string recordText(const std::string &name) {
  std::string result;
  result.reserve(name.size());
  for (char c : name) {
    switch (c) {
    case '"':
    case '\\':
    case '{':
    case '}':
    case '<':
    case '>':
    case '|':
      result += '\\';
      break;
    default:
      break;
    }
    result += c;
  }
  return result;
}

void openOutput(std::ofstream &out, const std::string &fileName) {
  // errno is cleared first so that a stale value is not reported as the cause. On failure the
  // stream stays failed, and later writes to it do nothing.
  errno = 0;
  out.open(fileName, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << "couldn't write file <" << fileName << ">";
    if (errno != 0)
      std::cerr << ": " << std::strerror(errno);
    std::cerr << endLine;
  }
}

void closeOutput(std::ofstream &out, const std::string &fileName) {
  // A stream that failed to open has been reported already.
  if (!out.is_open())
    return;
  out.close();
  // The state is checked after close so that a failed final flush is reported too.
  if (!out)
    std::cerr << "couldn't write file <" << fileName << ">" << endLine;
}

} // namespace Dot

DottyVisitor::DottyVisitor(IST &program, const std::string &fileName, bool pdf)
    : program(program), fileName(fileName), pdf(pdf) {
  // The file opens on construction, so each visitor writes one file.
  Dot::openOutput(out, fileName);
}

DottyVisitor::~DottyVisitor() = default;

void DottyVisitor::writeDotty() {
  out << "digraph G {\n" << Dot::pageLine;
  for (IST::ASTFunction *function : program.functions)
    writeFunction(*function);
  out << "}\n";
  Dot::closeOutput(out, fileName);
  // Conversion runs after the file is closed, so it reads the complete output.
  if (pdf)
    convertToPdf();
}

// Same frame as writeDotty for one function; it never converts to PDF.
void DottyVisitor::writeSingleFunction(IST::ASTFunction &function) {
  out << "digraph G {\n" << Dot::pageLine;
  writeFunction(function);
  out << "}\n";
  Dot::closeOutput(out, fileName);
}

void DottyVisitor::convertToPdf() { convertDottyFileToPdf(fileName); }

void DottyVisitor::writeSourceLabels(const IST::ASTBase &statement, bool onlyL) {
  const NodeStatement *source = statement.getStmt();
  if (source == nullptr || source->labels.empty())
    return;
  const char *separator = "";
  for (const std::string &label : source->labels) {
    // With onlyL, labels not starting with 'L' are dropped. For example, labels L1 and X write
    // "L1:". The trailing line break is written even if every label was dropped.
    if (onlyL && (label.empty() || label[0] != 'L'))
      continue;
    out << separator << Dot::recordText(label) << ":";
    separator = " ";
  }
  out << "\\n";
}

// ---------------------------------------------------------------------------
// Statements

void DottyVisitor::visit(IST::ASTAssert &statement) {
  writeNode(statement);
  out << "assert ";
  writeExpression(statement.condition);
  // Attributes are gathered in pendingAttributes for the subclass to write after the label; blue
  // marks the statement.
  pendingAttributes += ",fontcolor=blue";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTAssign &statement) {
  writeNode(statement);
  bool first = true;
  for (const IST::ASTAssign::Assignment &assignment : statement.assignments) {
    // Each assignment goes on its own label line.
    if (!first)
      out << "\\n";
    first = false;
    out << Dot::recordText(assignment.first->getName()) << " = ";
    writeExpression(assignment.second);
  }
  // A constant-true constrain is left out.
  if (statement.constrain && statement.constrain->kind != IST::CONST_TRUE) {
    out << "\\n constrain ";
    writeExpression(statement.constrain);
  }
  if (statement.constrainValid)
    pendingAttributes += ",fontcolor=blue";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTAssume &statement) {
  writeNode(statement);
  out << "assume ";
  writeExpression(statement.condition);
  if (statement.fromEnforce)
    pendingAttributes += ",fontcolor=blue";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTCall &statement) {
  writeNode(statement);
  const char *separator = "";
  for (IST::Symbol *target : statement.returnTargets) {
    // A null return target prints as "_", and " = " appears only when there are targets.
    out << separator << (target ? Dot::recordText(target->getName()) : std::string("_"));
    separator = ",";
  }
  if (!statement.returnTargets.empty())
    out << " = ";
  // The callee name comes from the source call node when there is one, otherwise from the callee
  // symbol.
  const auto *source = dynamic_cast<const NodeCall *>(statement.getStmt());
  out << Dot::recordText(source ? source->name : statement.callee->getName()) << "(";
  separator = "";
  for (const IST::ExprPtr &argument : statement.arguments) {
    out << separator;
    writeExpression(argument);
    separator = ",";
  }
  out << ")";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTDead &statement) {
  writeNode(statement);
  out << "dead ";
  const char *separator = "";
  for (IST::Symbol *variable : statement.variables) {
    out << separator << (variable ? Dot::recordText(variable->getName()) : std::string("_"));
    separator = ",";
  }
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTGoto &statement) {
  writeNode(statement);
  if (statement.guard) {
    out << "on ";
    writeExpression(statement.guard);
    out << " goto ";
  } else {
    out << "goto ";
  }
  const char *separator = "";
  // Each target is shown by every label of its source statement that starts with 'L'. Targets
  // without a source statement are skipped.
  for (const IST::ASTBase *target : statement.targets) {
    const NodeStatement *source = target ? target->getStmt() : nullptr;
    if (source == nullptr)
      continue;
    for (const std::string &label : source->labels) {
      if (label.empty() || label[0] != 'L')
        continue;
      out << separator << Dot::recordText(label);
      separator = ",";
    }
  }
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTReturn &statement) {
  writeNode(statement);
  out << "return ";
  const char *separator = "";
  for (const IST::ExprPtr &value : statement.values) {
    out << separator;
    writeExpression(value);
    separator = ",";
  }
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTSkip &statement) {
  writeNode(statement);
  out << "skip";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTAtomicBegin &statement) {
  writeNode(statement);
  out << "atomic_begin";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTAtomicEnd &statement) {
  writeNode(statement);
  out << "atomic_end";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTThreadStart &statement) {
  writeNode(statement);
  out << "thread_start";
  writeEdges(statement);
}

void DottyVisitor::visit(IST::ASTThreadEnd &statement) {
  writeNode(statement);
  out << "thread_end";
  writeEdges(statement);
}

// ---------------------------------------------------------------------------
// Expressions

// Every expression visit writes the whole expression; the writer walks the
// operands itself.

static const ExprSyntax &labelSyntax() {
  // Built once. The operator strings carry the backslashes that record labels need, and variable
  // names pass through recordText.
  static const ExprSyntax syntax{" \\| ",
                                 "(",
                                 " = ",
                                 ")",
                                 " != ",
                                 "(",
                                 " \\=\\> ",
                                 ")",
                                 /*tightEqualityOperands=*/false,
                                 [](IST::Symbol *symbol) { return Dot::recordText(symbol->getName()); }};
  return syntax;
}

void DottyVisitor::writeExpression(const IST::ExprPtr &expression) {
  // The expression is dereferenced, so callers pass non-null expressions.
  Internal::writeExpression(out, *expression, labelSyntax());
}

// Each expression visit writes the whole subtree in one call, so visiting a node directly writes
// its full text.
void DottyVisitor::visit(IST::ExprNondet &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprConstTrue &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprConstFalse &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprAnd &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprOr &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprNot &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprEq &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprNeq &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprVar &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprSchoose &expr) { Internal::writeExpression(out, expr, labelSyntax()); }
void DottyVisitor::visit(IST::ExprImplies &expr) { Internal::writeExpression(out, expr, labelSyntax()); }

} // namespace Internal
