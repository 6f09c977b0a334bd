// The straight-line Boolean program of a replay. Each entered function gets a
// frame whose text is written out when the replay leaves it; the instance
// number that makes every function copy's name unique is the count of
// functions entered before it (the entry function keeps its plain name).
#include "sat/concurrent/TraceFormatterShortBooleanProgram.h"

#include "frontend/NodeExpr.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"
#include "sat/concurrent/TraceGeneratorBase.h"

#include <ostream>
#include <utility>
#include <vector>

namespace Sat {

typedef Internal::InternalSymbolTable IST;

TraceFormatterShortBooleanProgram::TraceFormatterShortBooleanProgram(std::ostream &out, std::string extraLabel)
    : out(out), extraLabel(std::move(extraLabel)) {}

TraceFormatterShortBooleanProgram::~TraceFormatterShortBooleanProgram() = default;

std::ostream &TraceFormatterShortBooleanProgram::text() {
  // Because out receives a frame's buffer only in leaveFunction, a caller's text written before a
  // call still ends up after the callee's whole text in out.
  return frames.empty() ? out : static_cast<std::ostream &>(*frames.back().text);
}

std::ostream &TraceFormatterShortBooleanProgram::printLabels(std::ostream &stream,
                                                             const NodeStatement &statement) const {
  for (const std::string &label : statement.labels)
    if ((!label.empty() && label[0] == 'L') || (!extraLabel.empty() && label == extraLabel))
      stream << label << ":";
  return stream;
}

IST::ASTFunction *TraceFormatterShortBooleanProgram::internalFunction(NodeFunction *function) const {
  // Also null when there is no generator or no internal program.
  if (!generator || !generator->getProgram().program)
    return nullptr;
  const auto &map = generator->getProgram().program->functionMap;
  auto found = map.find(function);
  return found == map.end() ? nullptr : found->second;
}

// A missing variable prints as "_".
static std::string variableName(const ParseVariable *variable) { return variable ? variable->name : "_"; }

template <typename List> static void printExpressions(std::ostream &stream, const List &expressions) {
  for (size_t i = 0; i < expressions.size(); ++i)
    expressions[i]->print(stream << (i > 0 ? ", " : ""));
}

void TraceFormatterShortBooleanProgram::printDeclarations(const IST::ASTFunction &scope, std::ostream &stream) {
  // The first formalCount symbols are the parameters and are left out; a negative count leaves
  // none out. Example: formalCount 2 over a, b, c, d writes "decl c, d;\n", and over a, b alone
  // writes nothing.
  const size_t first = scope.formalCount > 0 ? static_cast<size_t>(scope.formalCount) : 0;
  if (first >= scope.symbols.size())
    return;
  stream << "decl ";
  for (size_t i = first; i < scope.symbols.size(); ++i)
    stream << (i > first ? ", " : "") << scope.symbols[i]->getName();
  stream << ";\n";
}

void TraceFormatterShortBooleanProgram::beginTrace() {
  // Written straight to out before any frame exists, so the global declarations head the output.
  if (generator && generator->getProgram().program)
    printDeclarations(generator->getProgram().program->globals, out);
}

void TraceFormatterShortBooleanProgram::enterFunction(NodeFunction &function) {
  // The frame is pushed first so that text() already points at its buffer for the header below.
  frames.push_back(Frame{std::make_shared<std::ostringstream>(), &function});
  std::ostream &stream = text();
  if (function.returnCount > 0)
    stream << "bool<" << function.returnCount << "> ";
  else
    stream << "void ";
  stream << function.name;
  // instanceCount counts earlier instances, so the first entered function keeps its plain name
  // and, say, the third gets "_2". afterCall writes the same suffix because it runs before the
  // callee is entered.
  if (instanceCount != 0)
    stream << "_" << instanceCount;
  stream << "(";
  for (size_t i = 0; i < function.parameters.size(); ++i)
    stream << (i > 0 ? "," : "") << function.parameters[i]->name;
  stream << ") begin\n";
  IST::ASTFunction *internal = internalFunction(&function);
  if (internal)
    printDeclarations(*internal, stream);
  stream << "enforce ";
  if (function.enforce)
    function.enforce->print(stream);
  else
    stream << "T";
  stream << ";\n";
  if (internal)
    assumeValues(*internal);
  ++instanceCount;
}

void TraceFormatterShortBooleanProgram::assumeValues(IST::ASTFunction &function) {
  if (!generator || !generator->getProgram().program)
    return;
  std::vector<const IST::Symbol *> variables(generator->getProgram().program->globals.symbols.begin(),
                                             generator->getProgram().program->globals.symbols.end());
  variables.insert(variables.end(), function.symbols.begin(), function.symbols.end());
  if (variables.empty())
    return;
  std::ostream &stream = text();
  for (size_t i = 0; i < variables.size(); ++i) {
    stream << (i == 0 ? "\tassume (" : " & ");
    // Only value 2, true, is written plain; false and unknown alike are negated. Example: global g
    // true and local x false in f give "\tassume (g & !x); // local initial values for f".
    if (generator->value(variables[i]->getVariableIndex(), 0) != 2)
      stream << "!";
    stream << variables[i]->getName();
  }
  // With no locals the assumption covers only the globals and is labelled as their initial values.
  stream << (function.symbols.empty() ? "); // global initial values for " : "); // local initial values for ")
         << function.getName() << "\n";
}

void TraceFormatterShortBooleanProgram::leaveFunction() {
  if (frames.empty())
    return;
  // The closing "end" goes into the frame's buffer before the whole buffer is copied to out and
  // the frame is dropped.
  text() << "end\n\n";
  out << frames.back().text->str();
  frames.pop_back();
}

void TraceFormatterShortBooleanProgram::afterAssert(NodeAssert &node) {
  std::ostream &stream = text();
  // The condition is kept as an assertion only when the generator stands at its end; otherwise it
  // is written as an assumption.
  printLabels(stream, node) << (generator && generator->atEnd() ? "\tassert (" : "\tassume (");
  node.condition->print(stream) << "); // was: assert\n";
}

void TraceFormatterShortBooleanProgram::afterAssign(NodeAssign &node) {
  std::ostream &stream = text();
  printLabels(stream, node) << "\t";
  for (size_t i = 0; i < node.assignments.size(); ++i)
    stream << (i > 0 ? ", " : "") << variableName(node.assignments[i].variable);
  stream << " := ";
  for (size_t i = 0; i < node.assignments.size(); ++i)
    node.assignments[i].value->print(stream << (i > 0 ? ", " : ""));
  // As in the source text, a constant-true constraint is no clause.
  auto *constant = dynamic_cast<const NodeExprConst *>(node.constrain.get());
  // So a constraint is written when it is not a constant, or when it is a false constant.
  if (node.constrain && (!constant || !constant->value))
    node.constrain->print(stream << " constrain (") << ")";
  stream << ";\n";
  // The after hook runs once advance has moved past the assignment, so these assumptions pin the
  // variables to their values after it.
  if (!frames.empty())
    if (IST::ASTFunction *function = internalFunction(frames.back().function))
      assumeValues(*function);
}

void TraceFormatterShortBooleanProgram::afterAssume(NodeAssume &node) {
  std::ostream &stream = text();
  printLabels(stream, node) << "\tassume (";
  node.condition->print(stream) << "); // was: assume \n";
}

void TraceFormatterShortBooleanProgram::afterCall(NodeCall &node) {
  std::ostream &stream = text();
  printLabels(stream, node) << "\t";
  if (!node.returnTargets.empty()) {
    for (size_t i = 0; i < node.returnTargets.size(); ++i)
      stream << (i > 0 ? ", " : "") << variableName(node.returnTargets[i].variable);
    stream << " := ";
  }
  stream << node.name << "_" << instanceCount << "(";
  printExpressions(stream, node.arguments);
  stream << ");\n";
}

void TraceFormatterShortBooleanProgram::afterIf(NodeIf &node, int branch) {
  std::ostream &stream = text();
  printLabels(stream, node);
  // Branch 1 is the then-branch; any other value is written as the negated condition of the
  // else-branch.
  if (branch == 1)
    node.condition->print(stream << "\tassume (") << "); // was: if-branch \n";
  else
    node.condition->print(stream << "\tassume (!") << "); // was: if-else-branch \n";
}

void TraceFormatterShortBooleanProgram::afterReturn(NodeReturn &node) {
  std::ostream &stream = text();
  printLabels(stream, node) << "\treturn ";
  printExpressions(stream, node.values);
  stream << ";\n";
}

} // namespace Sat
