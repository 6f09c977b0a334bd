// Renumbering by depth. Every statement gets the length of the longest path
// (back edges dropped) that starts at it; sorting by decreasing depth then
// puts every statement before its forward successors. The function's first
// statement gets the largest depth so that it stays first. The search uses an
// explicit stack: straight-line functions can be very long.
#include "transform/EnumerateStatements.h"

#include "support/Messenger.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <utility>

namespace Internal {

typedef InternalSymbolTable IST;

namespace {
const auto enumerateLogger = Messenger::instance().getLogger("EnumerateStatements");
}

EnumerateStatements::EnumerateStatements() = default;

EnumerateStatements::~EnumerateStatements() = default;

void EnumerateStatements::enumerate(IST &program) {
  for (IST::ASTFunction *function : program.functions)
    enumerateFunction(*function);
}

void EnumerateStatements::enumerateFunction(IST::ASTFunction &function) {
  std::vector<IST::ASTBase *> &statements = function.statements;
  const size_t count = statements.size();
  nodes.assign(count, OrderStatementNode());
  successors.clear();
  successors.reserve(count + count / 4);
  for (size_t i = 0; i < count; ++i) {
    statements[i]->number = static_cast<int>(i);
    nodes[i].stmt = statements[i];
  }
  for (IST::ASTBase *statement : statements)
    statement->accept(*this);

  for (uint32_t i = 0; i < count; ++i) {
    if (!nodes[i].visited)
      search(i);
  }
  if (count > 0)
    nodes[0].depth = std::numeric_limits<uint32_t>::max();

  // Decreasing depth; equal depths keep their list order.
  std::vector<std::pair<uint32_t, uint32_t>> byDepth; // (depth, list position)
  byDepth.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    byDepth.emplace_back(nodes[i].depth, i);
  std::sort(byDepth.begin(), byDepth.end(),
            [](const std::pair<uint32_t, uint32_t> &a, const std::pair<uint32_t, uint32_t> &b) {
              return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
  for (size_t i = 0; i < count; ++i) {
    statements[i] = nodes[byDepth[i].second].stmt;
    statements[i]->number = static_cast<int>(i);
  }
  nodes.clear();
  successors.clear();
}

void EnumerateStatements::search(uint32_t start) {
  struct Frame {
    uint32_t node;
    uint32_t position; // next successor to look at
    uint32_t maxDepth;
  };
  std::vector<Frame> stack;
  nodes[start].visited = true;
  stack.push_back({start, 0, 0});
  while (!stack.empty()) {
    Frame &frame = stack.back();
    OrderStatementNode &node = nodes[frame.node];
    if (frame.position == node.succCount) {
      node.depth = frame.maxDepth + 1;
      const uint32_t depth = node.depth;
      stack.pop_back();
      if (!stack.empty()) {
        Frame &parent = stack.back();
        parent.maxDepth = std::max(parent.maxDepth, depth);
        ++parent.position;
      }
      continue;
    }
    const uint32_t successor = successors[node.firstSucc + frame.position];
    OrderStatementNode &next = nodes[successor];
    if (!next.visited) {
      next.visited = true;
      stack.push_back({successor, 0, 0});
      continue;
    }
    // A visited successor of depth 0 lies on the search path: a back edge,
    // which does not count.
    if (next.depth != 0)
      frame.maxDepth = std::max(frame.maxDepth, next.depth);
    ++frame.position;
  }
}

void EnumerateStatements::addSuccessor(IST::ASTBase &statement, IST::ASTBase *successor) {
  if (successor == nullptr)
    return;
  const int number = successor->number;
  // Edges to statements outside this function are not followed.
  if (number < 0 || static_cast<size_t>(number) >= nodes.size() || nodes[number].stmt != successor)
    return;
  OrderStatementNode &node = nodes[statement.number];
  if (node.succCount == 0)
    node.firstSucc = static_cast<uint32_t>(successors.size());
  successors.push_back(static_cast<uint32_t>(number));
  ++node.succCount;
}

void EnumerateStatements::addNextSuccessor(IST::ASTBase &statement) { addSuccessor(statement, statement.getNext()); }

void EnumerateStatements::visit(IST::ASTAssert &statement) { addNextSuccessor(statement); }
void EnumerateStatements::visit(IST::ASTAssign &statement) { addNextSuccessor(statement); }
void EnumerateStatements::visit(IST::ASTAssume &statement) { addNextSuccessor(statement); }
void EnumerateStatements::visit(IST::ASTCall &statement) { addNextSuccessor(statement); }
void EnumerateStatements::visit(IST::ASTDead &statement) { addNextSuccessor(statement); }

void EnumerateStatements::visit(IST::ASTGoto &statement) {
  for (IST::ASTBase *target : statement.targets)
    addSuccessor(statement, target);
}

void EnumerateStatements::visit(IST::ASTReturn &) {}
void EnumerateStatements::visit(IST::ASTSkip &statement) { addNextSuccessor(statement); }
void EnumerateStatements::visit(IST::ASTAtomicBegin &statement) { addNextSuccessor(statement); }
void EnumerateStatements::visit(IST::ASTAtomicEnd &statement) { addNextSuccessor(statement); }

void EnumerateStatements::visit(IST::ASTThreadStart &statement) {
  addNextSuccessor(statement);
  addSuccessor(statement, statement.target);
}

void EnumerateStatements::visit(IST::ASTThreadEnd &) {}

std::ostream &EnumerateStatements::OrderStatementNode::dump(std::ostream &os) const {
  os << "[OrderStatementNode]\n";
  os << "stmt=";
  if (stmt != nullptr)
    stmt->print(os);
  return os << " visited=" << (visited ? 1 : 0) << ", depth=" << depth << "\n";
}

} // namespace Internal
