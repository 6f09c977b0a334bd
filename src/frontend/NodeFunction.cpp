// Functions of the parse tree: the variable scope with its registration
// numbers, the label map, statement numbering and the two text forms.
#include "frontend/NodeFunction.h"

#include "support/Messenger.h"
#include "frontend/FrontendExceptions.h"
#include "frontend/StatementVisitor.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <ostream>
#include <set>

[[maybe_unused]] static log4cpp::Category *const logger = Messenger::instance().getLogger("NodeFunction");

// enforce starts as the constant true, which print omits. abortif starts empty.
NodeFunction::NodeFunction(ParseProgram *program, std::string name, int32_t returnCount)
    : program(program), name(std::move(name)), returnCount(returnCount),
      enforce(std::make_unique<NodeExprConst>(true)) {}

NodeFunction::~NodeFunction() = default;

void NodeFunction::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// A name already in the scope throws VariableAlreadyExistsException, and the passed variable is
// destroyed with the argument. The index is the scope size before insertion, so variables get 0,
// 1, 2 in registration order, starting again from 0 after reset.
void NodeFunction::addVariable(std::unique_ptr<ParseVariable> variable) {
  variable->function = this;
  if (variableMap.count(variable->name))
    throw VariableAlreadyExistsException(variable->name);
  variable->index = static_cast<int32_t>(variableMap.size());
  ParseVariable *registered = variable.get();
  // The map owns the variable. `variables` keeps raw pointers in registration order.
  variableMap.emplace(registered->name, std::move(variable));
  variables.push_back(registered);
}

// Registration comes first, so a duplicate name throws before the parameter is listed. Every
// parameter is also in `variables`.
void NodeFunction::addParameter(std::unique_ptr<ParseVariable> variable) {
  ParseVariable *registered = variable.get();
  addVariable(std::move(variable));
  parameters.push_back(registered);
}

// Returns null when the name is absent; lookupLabel throws instead.
ParseVariable *NodeFunction::lookupVariable(const std::string &variableName) const {
  auto found = variableMap.find(variableName);
  return found == variableMap.end() ? nullptr : found->second.get();
}

// Moves every statement out and leaves `list` empty. It does not set parent or register labels,
// unlike addStatement and addStatementWithLabels.
void NodeFunction::addStatements(StatementList &list) {
  for (auto &statement : list)
    statements.push_back(std::move(statement));
  list.clear();
}

// Registers only this statement's own labels. A duplicate throws LabelAlreadyExistsException, and
// labels added before it stay in the map.
void NodeFunction::addLabels(NodeStatement *statement) {
  for (const auto &label : statement->labels) {
    if (!labelMap.emplace(label, statement).second)
      throw LabelAlreadyExistsException(label);
  }
}

NodeStatement *NodeFunction::lookupLabel(const std::string &label) const {
  NodeStatement *statement = findLabel(label);
  if (!statement)
    throw NodeNotFoundException(label);
  return statement;
}

NodeStatement *NodeFunction::findLabel(const std::string &label) const {
  auto found = labelMap.find(label);
  return found == labelMap.end() ? nullptr : found->second;
}

// Numbers the top-level statements by position, 0 to n - 1. Statements nested inside them are not
// numbered here.
void NodeFunction::numberStatements() {
  for (size_t k = 0; k < statements.size(); ++k)
    statements[k]->number = static_cast<int32_t>(k);
}

// Writes nothing when there are no variables. Otherwise it writes "decl a, b;\n" in map order,
// with parameters included.
std::ostream &NodeFunction::printDeclarations(std::ostream &out) const {
  if (variableMap.empty())
    return out;
  out << "decl ";
  bool first = true;
  for (const auto &entry : variableMap) {
    out << (first ? "" : ", ") << entry.first;
    first = false;
  }
  return out << ";\n";
}

void NodeFunction::reset() {
  // The label map and the parameter and variable lists hold raw pointers. They are cleared before
  // the statements and the owning variableMap free their targets.
  labelMap.clear();
  statements.clear();
  parameters.clear();
  variables.clear();
  variableMap.clear();
  enforce = std::make_unique<NodeExprConst>(true);
  abortif.reset();
}

std::ostream &NodeFunction::dump(std::ostream &out, const std::string &indent) const {
  out << indent << "[FUNCTION] (" << name << ")\n";
  for (const auto &statement : statements)
    statement->dump(out, indent + "    ");
  out << "labels:";
  for (const auto &entry : labelMap)
    out << "\n    " << entry.first;
  out << "\narguments:";
  for (const ParseVariable *parameter : parameters)
    parameter->print(out << "\n    ");
  out << "\nvariables:";
  for (const auto &entry : variableMap)
    entry.second->print(out << "\n    ");
  return out;
}

std::ostream &NodeFunction::print(std::ostream &out) const {
  // A nonzero returnCount of 2 gives "bool<2> "; zero gives "void ".
  if (returnCount != 0)
    out << "bool<" << returnCount << "> ";
  else
    out << "void ";
  out << name << "(";
  for (size_t k = 0; k < parameters.size(); ++k)
    out << (k > 0 ? ", " : "") << parameters[k]->name;
  out << ")\n"
      << "begin\n";

  // Only locals are declared. Each entry is searched for in parameters, and when none remain
  // `first` stays true, so no "decl" line is printed.
  bool first = true;
  for (const auto &entry : variableMap) {
    if (std::find(parameters.begin(), parameters.end(), entry.second.get()) != parameters.end())
      continue;
    out << (first ? "decl " : ", ") << entry.first;
    first = false;
  }
  if (!first)
    out << ";\n";

  // The clause is printed unless enforce is the constant true. A null enforce is skipped by the
  // `enforce &&` test, and the constant false is printed.
  auto *constant = dynamic_cast<const NodeExprConst *>(enforce.get());
  if (enforce && (!constant || !constant->value)) {
    out << " enforce (";
    enforce->print(out) << ")";
  }
  for (const auto &statement : statements)
    statement->print(out);
  return out << "end\n";
}

// Label entries must not outlive their statements: drops the entries of a
// statement about to be destroyed and of every statement it nests.
static void forgetLabels(std::map<std::string, NodeStatement *> &labelMap, const NodeStatement *statement) {
  // Collects the statement and, without recursion, everything nested in NodeIf branches and
  // NodeWhile bodies. Afterwards it erases every label entry that points at a collected statement.
  std::vector<const NodeStatement *> pending{statement};
  std::set<const NodeStatement *> doomed;
  while (!pending.empty()) {
    const NodeStatement *current = pending.back();
    pending.pop_back();
    doomed.insert(current);
    auto nest = [&pending](const StatementList &list) {
      for (const auto &nested : list)
        pending.push_back(nested.get());
    };
    if (auto *branch = dynamic_cast<const NodeIf *>(current)) {
      nest(branch->thenStatements);
      nest(branch->elseStatements);
    } else if (auto *loop = dynamic_cast<const NodeWhile *>(current)) {
      nest(loop->body);
    }
  }
  for (auto entry = labelMap.begin(); entry != labelMap.end();)
    entry = doomed.count(entry->second) ? labelMap.erase(entry) : std::next(entry);
}

// Sets parent but registers no labels.
void NodeFunction::addStatement(std::unique_ptr<NodeStatement> statement) {
  statement->parent = this;
  statements.push_back(std::move(statement));
}

void NodeFunction::addStatementWithLabels(std::unique_ptr<NodeStatement> statement) {
  NodeStatement *added = statement.get();
  addStatement(std::move(statement));
  addLabels(added);
}

// When `before` is not found, find_if yields end and the statement is appended. Labels are
// registered after insertion, so a duplicate label throws with the statement already in place.
void NodeFunction::insertStatementBefore(std::unique_ptr<NodeStatement> statement, const NodeStatement *before) {
  NodeStatement *added = statement.get();
  statement->parent = this;
  auto position = std::find_if(statements.begin(), statements.end(),
                               [before](const std::unique_ptr<NodeStatement> &s) { return s.get() == before; });
  statements.insert(position, std::move(statement));
  addLabels(added);
}

void NodeFunction::addLabels(const StatementList &list) {
  for (const auto &statement : list)
    addLabels(statement.get());
}

// Searches top-level statements only. When `old` is absent it returns false, and the replacement
// dies with the argument. Labels must be dropped before the assignment destroys `old`, because the
// map holds pointers into it.
bool NodeFunction::replaceStatement(const NodeStatement *old, std::unique_ptr<NodeStatement> replacement) {
  auto position = std::find_if(statements.begin(), statements.end(),
                               [old](const std::unique_ptr<NodeStatement> &s) { return s.get() == old; });
  if (position == statements.end())
    return false;
  forgetLabels(labelMap, old);
  // The old statement's own labels now point to the replacement.
  for (const auto &label : old->labels)
    labelMap[label] = replacement.get();
  replacement->parent = this;
  *position = std::move(replacement);
  return true;
}

// An out-of-range position returns false. The labels of the statement at that position and of its
// nested statements are dropped before it is erased.
bool NodeFunction::replaceStatement(std::size_t position, StatementList replacement) {
  if (position >= statements.size())
    return false;
  forgetLabels(labelMap, statements[position].get());
  // Each replacement statement's own labels are mapped to it. A label already present is
  // overwritten rather than rejected.
  for (const auto &statement : replacement) {
    statement->parent = this;
    for (const auto &label : statement->labels)
      labelMap[label] = statement.get();
  }
  statements.erase(statements.begin() + static_cast<std::ptrdiff_t>(position));
  // The replacement list is spliced in where the old statement was. Replacing position 2 of 5 with
  // 3 statements gives 7, with the new ones at 2, 3 and 4.
  statements.insert(statements.begin() + static_cast<std::ptrdiff_t>(position),
                    std::make_move_iterator(replacement.begin()), std::make_move_iterator(replacement.end()));
  return true;
}
