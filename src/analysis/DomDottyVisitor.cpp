// Dominator-tree writer. The children and phi functions are those the last
// SSA construction left on the blocks; blocks built afterwards have neither.

#include "analysis/DomDottyVisitor.h"

#include <sstream>
#include <string>

#include "analysis/ControlFlowGraph.h"

namespace Internal {

typedef InternalSymbolTable IST;

// Dominator trees are never converted to PDF.
DomDottyVisitor::DomDottyVisitor(IST &program, const std::string &fileName)
    : DottyVisitor(program, fileName, /*pdf=*/false) {}

DomDottyVisitor::~DomDottyVisitor() { nodeNames.clear(); }

void DomDottyVisitor::writeFunction(IST::ASTFunction &function) {
  const std::string name = function.getName();
  out << "subgraph \"cluster_" << Dot::quoted(name) << "\" {\n";
  out << "label=\"" << Dot::quoted(name) << "\";\n";
  // Names are rebuilt per function, and every block is named before any tree is written, so an
  // edge can reach a child listed later. For example, block 3 of main gets the id main_3, which is
  // quoted when it is not a plain id.
  nodeNames.clear();
  if (ControlFlowGraph *graph = function.controlFlowGraph) {
    for (const Block *block : graph->blocks)
      nodeNames[block] = Dot::id(name + "_" + std::to_string(block->num));
    for (Block *block : graph->blocks)
      writeTree(*block);
  }
  out << "}\n";
}

void DomDottyVisitor::writeTree(Block &block) {
  out << nodeNames[&block] << " [shape=Mrecord,fontsize=22,label=\"";
  // The statement visit writes only label text here, because writeNode and writeEdges are empty in
  // this class. The entry and exit blocks carry no statement and show only their phi lines.
  if (block.statement) {
    writeSourceLabels(*block.statement, /*onlyL=*/false);
    block.statement->accept(*this);
  }
  for (const auto &entry : block.phi) {
    std::ostringstream text;
    entry.second->print(text);
    out << "\\n" << Dot::recordText(text.str());
  }
  // The attributes gathered by the statement visit go after the label and are cleared, so they do
  // not leak into the next block.
  out << "\"" << pendingAttributes << "];\n";
  pendingAttributes.clear();
  for (const Block *child : block.domChildren)
    out << nodeNames[&block] << " -> " << nodeNames[child] << ";\n";
}

void DomDottyVisitor::writeNode(IST::ASTBase &) {}

void DomDottyVisitor::writeEdges(IST::ASTBase &) {}

} // namespace Internal
