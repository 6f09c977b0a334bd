// Statement graph writer: nodes are named after the function and the
// statement number (main_0, main_1, ...); gotos get one labelled edge per
// target, every other statement one edge to its fall-through successor.

#include "analysis/StmtDottyVisitor.h"

#include <string>

namespace Internal {

// Node ids are built before any statement is visited because a goto may jump to a statement later
// in the list, and writeEdges needs that target's id already. For example, statement 3 of a
// function named main gets the text main_3 passed through Dot::id.
typedef InternalSymbolTable IST;

StmtDottyVisitor::StmtDottyVisitor(IST &program, const std::string &fileName, bool pdf)
    : DottyVisitor(program, fileName, pdf) {}

StmtDottyVisitor::~StmtDottyVisitor() { nodeNames.clear(); }

void StmtDottyVisitor::writeDotty(IST::ASTFunction &function) { writeSingleFunction(function); }

void StmtDottyVisitor::writeFunction(IST::ASTFunction &function) {
  currentFunction = &function;
  const std::string name = function.getName();
  // Graphviz draws a subgraph whose name begins with cluster as its own box, so each function
  // appears boxed with its name as the label.
  out << "subgraph \"cluster_" << Dot::quoted(name) << "\" {\n";
  out << "label=\"" << Dot::quoted(name) << "\";\n";
  // The map is cleared so that ids left over from a function written earlier are not reused.
  nodeNames.clear();
  for (const IST::ASTBase *statement : function.statements)
    nodeNames[statement] = Dot::id(name + "_" + std::to_string(statement->number));
  for (IST::ASTBase *statement : function.statements)
    statement->accept(*this);
  out << "}\n";
}

void StmtDottyVisitor::writeNode(IST::ASTBase &statement) {
  // The label and the attribute list are left open here. writeSourceLabels adds text to them, and
  // writeEdges closes both, so writeEdges must follow writeNode for the same statement.
  out << nodeNames[&statement] << " [shape=Mrecord,fontsize=22,label=\"#" << statement.number << ": ";
  writeSourceLabels(statement, /*onlyL=*/false);
}

void StmtDottyVisitor::writeEdges(IST::ASTBase &statement) {
  // This closes the label quote, then adds any attributes gathered since writeNode, then the
  // bracket. The attributes are cleared so the next node does not repeat them.
  out << "\"" << pendingAttributes << "];\n";
  pendingAttributes.clear();
  const std::string &source = nodeNames[&statement];
  if (const IST::ASTGoto *jump = statement.asGoto()) {
    for (std::size_t i = 0; i < jump->targets.size(); ++i) {
      std::string edgeLabel;
      // A guarded goto labels its first target T and every later one F. An unguarded goto numbers
      // its targets 0, 1, 2 and so on.
      if (jump->guard)
        edgeLabel = i == 0 ? "T" : "F";
      else
        edgeLabel = std::to_string(i);
      out << source << " -> " << nodeNames[jump->targets[i]] << " [label=\"" << edgeLabel << "\"];\n";
    }
    // Gotos return early, so they never also get a fall-through edge.
    return;
  }
  if (const IST::ASTBase *next = statement.getNext())
    out << source << " -> " << nodeNames[next] << ";\n";
}

} // namespace Internal
