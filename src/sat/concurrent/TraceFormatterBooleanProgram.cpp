/*
 * Adds the dead, print and skip statements to the straight-line Boolean program of the base
 * formatter. Each is written after its step, with its kept labels, into the current frame's text,
 * so it lands inside the function instance it ran in.
 */
#include "sat/concurrent/TraceFormatterBooleanProgram.h"

#include "frontend/NodeExpr.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

#include <ostream>

namespace Sat {

TraceFormatterBooleanProgram::~TraceFormatterBooleanProgram() = default;

void TraceFormatterBooleanProgram::afterDead(NodeDead &node) {
  std::ostream &stream = text();
  printLabels(stream, node) << "\tdead ";
  for (size_t i = 0; i < node.variables.size(); ++i)
    stream << (i > 0 ? ", " : "") << (node.variables[i] ? node.variables[i]->name : "_");
  stream << ";\n";
}

void TraceFormatterBooleanProgram::afterPrint(NodePrint &node) {
  std::ostream &stream = text();
  printLabels(stream, node) << "\tprint (";
  for (size_t i = 0; i < node.expressions.size(); ++i)
    node.expressions[i]->print(stream << (i > 0 ? ", " : ""));
  stream << ");\n";
}

void TraceFormatterBooleanProgram::afterSkip(NodeSkip &node) { printLabels(text(), node) << "\tskip;\n"; }

void TraceFormatterBooleanProgram::printGotoAsSkip(NodeStatement &node) {
  printLabels(text(), node) << "\tskip; // was: goto \n";
}

} // namespace Sat
