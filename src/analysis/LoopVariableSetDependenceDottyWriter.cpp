// Variable-set dependence graph of every loop, from the records of the loop
// bounds: one node per set, labelled with its defined and used variables and
// the number of value combinations it spans. A set's node is named after the
// function and the set's creation number. Without computed bounds every
// cluster is empty.

#include "analysis/LoopVariableSetDependenceDottyWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/ControlFlowGraph.h"
#include "analysis/DottyVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

LoopVariableSetDependenceDottyWriter::LoopVariableSetDependenceDottyWriter(IST &program, const std::string &fileName)
    : program(program), fileName(fileName) {
  // The stream opened here is closed only at the end of write().
  Dot::openOutput(out, fileName);
}

LoopVariableSetDependenceDottyWriter::~LoopVariableSetDependenceDottyWriter() = default;

void LoopVariableSetDependenceDottyWriter::write() {
  out << "digraph G {\nrankdir = BT\n" << Dot::pageLine;
  for (IST::ASTFunction *function : program.functions)
    writeCluster(*function);
  out << "}\n";
  Dot::closeOutput(out, fileName);
}

// When the unique number is past the end of the symbol table, or its slot is null, the number
// itself is the label. For example, 7 with five symbols gives "7".
static std::string variableName(const IST &program, std::size_t uniqueNumber) {
  if (uniqueNumber < program.symbols.size() && program.symbols[uniqueNumber] != nullptr)
    return program.symbols[uniqueNumber]->getName();
  return std::to_string(uniqueNumber);
}

void LoopVariableSetDependenceDottyWriter::writeCluster(IST::ASTFunction &function) {
  const std::string name = function.getName();
  out << "subgraph \"cluster__varset_" << Dot::quoted(name) << "\" {\n";
  out << "label=\"" << Dot::quoted(name) << " - variable set dependencies\";\n";
  ControlFlowGraph *graph = function.controlFlowGraph;
  // Without a graph, the cluster is closed at once and stays empty.
  if (graph == nullptr) {
    out << "}\n";
    return;
  }
  // Node ids come from the function name and the set's serial. Dependency edges reuse this lambda,
  // so an edge to a set of another loop in the same function joins that set's node.
  auto nodeId = [&](const Bounds::VariableSet &set) { return Dot::id(name + "_" + std::to_string(set.serial)); };
  const std::size_t npos = IST::VariableSet::npos;
  for (const Loops::Loop *base : graph->bounds.loopList) {
    const auto *loop = dynamic_cast<const Bounds::Loop *>(base);
    if (loop == nullptr)
      continue;
    for (const Bounds::VariableSet *set : loop->variableSets) {
      std::string label;
      // Braces are escaped because they are field separators in record labels. For example,
      // defined {x,y} and used {y,z} give \{x,y\}=f(y,z).
      std::string separator = "\\{";
      for (std::size_t i = set->definedVariables.find_first(); i != npos; i = set->definedVariables.find_next(i)) {
        label += separator + Dot::recordText(variableName(program, i));
        separator = ",";
      }
      separator = "\\}=f(";
      if (set->unconstrained) {
        label += separator + "*";
      } else {
        for (std::size_t i = set->usedVariables.find_first(); i != npos; i = set->usedVariables.find_next(i)) {
          label += separator + Dot::recordText(variableName(program, i));
          separator = ",";
        }
      }
      label += ")";

      // common counts the variables that are both used and defined, and combinations is 2 to that
      // power. Unconstrained sets keep both values at 1.
      std::size_t common = 1;
      std::uint64_t combinations = 1;
      if (!set->unconstrained) {
        // dynamic_bitset's operator& needs operands of equal size. Otherwise each used bit is
        // tested against the defined set, within that set's size. For example, used {1,2,3} and
        // defined {2,3,5} give common 2 and combinations 4.
        if (set->usedVariables.size() == set->definedVariables.size())
          common = (set->usedVariables & set->definedVariables).count();
        else
          for (std::size_t i = set->usedVariables.find_first(); i != npos; i = set->usedVariables.find_next(i))
            if (i < set->definedVariables.size() && set->definedVariables.test(i))
              ++common;
        // A shift by 64 or more is undefined for a 64-bit value, so combinations stays 0 and the
        // label shows 2^common instead of a number.
        combinations = common < 64 ? (std::uint64_t(1) << common) : 0;
      }
      const std::string id = nodeId(*set);
      out << id << " [shape=Mrecord,fontsize=22,label=\"2^" << common << "=";
      if (set->unconstrained || common < 64)
        out << combinations;
      else
        out << "2^" << common;
      out << ": " << label << "\"];\n";
      // Edges run from a set to each set it depends on.
      for (const Bounds::VariableSet *dependency : set->dependencies)
        out << id << " -> " << nodeId(*dependency) << ";\n";
    }
  }
  out << "}\n";
}

} // namespace Internal
