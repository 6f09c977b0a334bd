// Variable dependence graph of every loop, from the records of the loop
// bounds: one node per SSA version, green edges for kind 1 and blue edges for
// kind 2. Without computed bounds every cluster is empty.

#include "analysis/LoopVariableDependenceDottyWriter.h"

#include "analysis/ControlFlowGraph.h"
#include "analysis/DottyVisitor.h"

namespace Internal {

// Each function of the program becomes one cluster. The loops of a function are drawn in the order
// of the bounds' loop list.
typedef InternalSymbolTable IST;

LoopVariableDependenceDottyWriter::LoopVariableDependenceDottyWriter(IST &program, const std::string &fileName)
    : program(program), fileName(fileName) {
  // The stream opened here is closed only at the end of write().
  Dot::openOutput(out, fileName);
}

LoopVariableDependenceDottyWriter::~LoopVariableDependenceDottyWriter() = default;

void LoopVariableDependenceDottyWriter::write() {
  // With rankdir = BT, ranks run from bottom to top, so edges are drawn pointing upward.
  out << "digraph G {\nrankdir = BT\n" << Dot::pageLine;
  for (IST::ASTFunction *function : program.functions)
    writeCluster(*function);
  out << "}\n";
  Dot::closeOutput(out, fileName);
}

void LoopVariableDependenceDottyWriter::writeCluster(IST::ASTFunction &function) {
  const std::string name = function.getName();
  out << "subgraph \"cluster__vardep_" << Dot::quoted(name) << "\" {\n";
  out << "label=\"" << Dot::quoted(name) << " - variable dependencies\";\n";
  // A function without a control-flow graph still gets its cluster header and closing brace, so
  // every function appears in the output.
  if (ControlFlowGraph *graph = function.controlFlowGraph) {
    for (const Loops::Loop *base : graph->bounds.loopList) {
      // Only entries that are Bounds::Loop carry variable nodes. Any other Loops::Loop in the list
      // adds nothing to the cluster.
      const auto *loop = dynamic_cast<const Bounds::Loop *>(base);
      if (loop == nullptr)
        continue;
      for (const Bounds::VariableNode *node : loop->variables) {
        const std::string version = node->version->getName();
        // Ids join the function name and the version name. For example, version x_1 in function f
        // gets the id of "f_x_1", so the same version name in two functions yields two nodes.
        const std::string id = Dot::id(name + "_" + version);
        out << id << " [shape=Mrecord,fontsize=22,";
        if (node->unconstrained)
          out << "color=orangered,";
        out << "label=\"" << Dot::recordText(version) << "\"];\n";
        for (const auto &edge : node->edges) {
          // The target id is built the same way as a node id, so the edge joins the node of that
          // version even when the node is written later in the cluster.
          out << id << " -> " << Dot::id(name + "_" + edge.second->version->getName());
          // Edge kinds other than 1 and 2 are written without a colour attribute.
          if (edge.first == 1)
            out << " [color=green]";
          else if (edge.first == 2)
            out << " [color=blue]";
          out << ";\n";
        }
      }
    }
  }
  out << "}\n";
}

} // namespace Internal
