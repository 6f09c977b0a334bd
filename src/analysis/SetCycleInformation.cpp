// Cycle flags from the strongly connected components of each function's
// statement graph: a component of two or more statements is a cycle, a single
// statement only when it is its own successor.

#include "analysis/SetCycleInformation.h"

#include <unordered_map>
#include <vector>

#include "analysis/StronglyConnectedComponents.h"

namespace Internal {

typedef InternalSymbolTable IST;

SetCycleInformation::SetCycleInformation(IST &program) : program(program) {}

SetCycleInformation::~SetCycleInformation() = default;

void SetCycleInformation::run() {
  for (IST::ASTFunction *function : program.functions)
    runFunction(*function);
}

static std::vector<IST::ASTBase *> statementSuccessors(IST::ASTBase &statement) {
  std::vector<IST::ASTBase *> successors;
  switch (statement.kind) {
  case IST::GOTO:
    successors = statement.asGoto()->targets;
    break;
  case IST::RETURN:
  case IST::THREAD_END:
    break;
  default:
    if (IST::ASTBase *next = statement.getNext())
      successors.push_back(next);
    break;
  }
  return successors;
}

void SetCycleInformation::runFunction(IST::ASTFunction &function) {
  const std::vector<IST::ASTBase *> &statements = function.statements;
  const std::size_t n = statements.size();
  // Vertex index = position in the list, which equals `number` after any
  // renumbering; a map covers lists whose numbers are out of step.
  bool numbered = true;
  for (std::size_t i = 0; i < n && numbered; ++i)
    numbered = statements[i]->number == static_cast<int>(i);
  std::unordered_map<const IST::ASTBase *, int> position;
  if (!numbered)
    for (std::size_t i = 0; i < n; ++i)
      position.emplace(statements[i], static_cast<int>(i));
  auto indexOf = [&](const IST::ASTBase *statement) -> int {
    if (numbered) {
      const int number = statement->number;
      if (number >= 0 && static_cast<std::size_t>(number) < n && statements[number] == statement)
        return number;
      return -1;
    }
    auto found = position.find(statement);
    return found == position.end() ? -1 : found->second;
  };

  std::vector<std::vector<int>> successors(n);
  for (std::size_t i = 0; i < n; ++i)
    for (IST::ASTBase *successor : statementSuccessors(*statements[i])) {
      const int index = successor ? indexOf(successor) : -1;
      if (index >= 0)
        successors[i].push_back(index);
    }

  for (const std::vector<int> &component : stronglyConnectedComponents(successors)) {
    if (component.size() >= 2) {
      for (int vertex : component)
        statements[vertex]->onCycle = true;
      continue;
    }
    const int vertex = component.front();
    for (int successor : successors[vertex])
      if (successor == vertex)
        statements[vertex]->onCycle = true;
  }
}

} // namespace Internal
