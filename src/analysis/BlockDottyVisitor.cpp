// Block-graph writer. Clusters and node ids carry the function's position in
// the program's function list, so that two functions of one name cannot
// share ids and the file is the same from run to run.

#include "analysis/BlockDottyVisitor.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>

#include "analysis/ControlFlowGraph.h"
#include "frontend/NodeStatement.h"

namespace Internal {

typedef InternalSymbolTable IST;

BlockDottyVisitor::BlockDottyVisitor(IST &program, const std::string &fileName, bool control, bool pdf)
    : DottyVisitor(program, fileName, pdf), control(control) {}

BlockDottyVisitor::~BlockDottyVisitor() { nodeNames.clear(); }

void BlockDottyVisitor::writeDotty(IST::ASTFunction &function) { writeSingleFunction(function); }

void BlockDottyVisitor::writeFunction(IST::ASTFunction &function) {
  currentFunction = &function;
  const std::string name = function.getName();
  // Zero-based index of the function in the program list; e.g. the third function gives token "2".
  // A function missing from the list gets the list size.
  const auto position = std::find(program.functions.begin(), program.functions.end(), &function);
  const std::string token = std::to_string(position - program.functions.begin());
  out << "subgraph \"cluster_" << Dot::quoted(name) << "_" << token << "\" {\n";
  // Functions whose entry may reach an assertion get a blue label.
  if (function.assertionUse)
    out << "fontcolor=blue;\n";
  out << "label=\"" << Dot::quoted(name) << "\";\n";
  // Ids are per function; successor and control-dependence edges stay inside one function's graph.
  nodeNames.clear();
  if (ControlFlowGraph *graph = function.controlFlowGraph) {
    for (const Block *block : graph->blocks) {
      // E.g. function f at position 2 and block 5 give "f_2_5", with any '$' turned into '_'
      // before quoting.
      std::string id = name + "_" + token + "_" + std::to_string(block->num);
      std::replace(id.begin(), id.end(), '$', '_');
      nodeNames[block] = Dot::id(id);
    }
    // All ids are assigned before any block is written, because edges name successors that are
    // written later.
    for (Block *block : graph->blocks)
      writeBlock(*block);
  }
  out << "}\n";
}

void BlockDottyVisitor::writeBlock(Block &block) {
  const std::string &id = nodeNames[&block];
  out << id << " [shape=Mrecord,fontsize=22,";
  // Inner loops come first in the list, so a block takes its innermost colour.
  for (const Loops::Loop *loop : currentFunction->controlFlowGraph->loops.loopList) {
    if (loop->head == &block) {
      out << "color=orangered,";
      break;
    }
    const std::size_t number = static_cast<std::size_t>(block.num);
    // A loop body bitset narrower than the block number counts as not containing the block.
    if (number < loop->body.size() && loop->body.test(number)) {
      out << "color=greenyellow,";
      break;
    }
  }
  out << "label=\"#" << block.num << ": ";
  if (IST::ASTBase *statement = block.statement) {
    writeSourceLabels(*statement, /*onlyL=*/true);
    // Statements whose assertionLiveIn is false are shown in square brackets.
    if (!statement->assertionLiveIn)
      out << "[";
    statement->accept(*this);
    if (!statement->assertionLiveIn)
      out << "]";
  }
  // Each phi function goes on its own line of the record label.
  for (const auto &entry : block.phi) {
    std::ostringstream text;
    entry.second->print(text);
    out << "\\n" << Dot::recordText(text.str());
  }
  // Whatever pendingAttributes holds goes onto this node and is then cleared, so it does not carry
  // over to the next node.
  out << "\"" << pendingAttributes << "];\n";
  pendingAttributes.clear();
  for (const Block *successor : block.succ)
    out << id << " -> " << nodeNames[successor] << ";\n";
  // Dashed edges run from the controlling block to the dependent one.
  if (control)
    for (const Block *controlling : block.cd)
      out << nodeNames[controlling] << " -> " << id << " [color=orangered,style=dashed];\n";
}

// Per-statement nodes and edges produce nothing here, because writeBlock draws the whole graph.
void BlockDottyVisitor::writeNode(IST::ASTBase &) {}

void BlockDottyVisitor::writeEdges(IST::ASTBase &) {}

// E.g. first 3, last 7 and variables {1,4} print "[REGION] (first=3, last=7, {1,4})".
std::ostream &printRegion(std::ostream &os, const Region &region) {
  os << "[REGION] (first=" << region.first << ", last=" << region.last << ", {";
  const char *separator = "";
  for (std::size_t i = region.variables.find_first(); i != InternalSymbolTable::VariableSet::npos;
       i = region.variables.find_next(i)) {
    os << separator << i;
    separator = ",";
  }
  return os << "})";
}

} // namespace Internal
