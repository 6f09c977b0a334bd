// Statement nodes of the parse tree: construction and the two text forms,
// the indented debug dump (symbol table) and the source text.
#include "frontend/NodeStatement.h"

#include "frontend/NodeFunction.h"
#include "frontend/ParseVariable.h"
#include "frontend/StatementVisitor.h"

#include <ios>
#include <ostream>

// Added once per nesting level, so a condition under a top-level statement dumped at "" is dumped
// at four spaces, and a condition inside that statement's body at eight.
static const std::string dumpStep = "    ";

// A link is written as "0x" and the target's creation number in hexadecimal,
// or "0" for none, as a stream writes a pointer: never an address, so the dump
// is the same in every run.
static std::ostream &writeLink(std::ostream &out, bool present, uint32_t serial) {
  // A null link writes a bare "0" with no "0x" prefix, so absent successors and absent return
  // targets read alike in every dump.
  if (!present)
    return out << "0";
  // The stream's flags are saved and restored because std::hex is sticky: without the restore, the
  // statement id written next would come out in hexadecimal, e.g. 10 as "a". Serial 26 is written
  // as "0x1a".
  std::ios_base::fmtflags flags = out.flags();
  out << "0x" << std::hex << serial;
  out.flags(flags);
  return out;
}

// The null test comes before the serial is read; a null node writes "0". The overload below does
// the same for variables, so both kinds of link share one format.
static std::ostream &writePointer(std::ostream &out, const Node *node) {
  return writeLink(out, node != nullptr, node ? node->serial : 0);
}

static std::ostream &writePointer(std::ostream &out, const ParseVariable *variable) {
  return writeLink(out, variable != nullptr, variable ? variable->serial : 0);
}

// A null variable stands for the "_" placeholder of assignment targets and dead lists, and is
// printed as that underscore.
static std::ostream &printVariableName(std::ostream &out, const ParseVariable *variable) {
  return out << (variable ? variable->name : std::string("_"));
}

// Call arguments, print expressions and return values are written in the
// source text through their dump, so each ends in a line end.
static std::ostream &dumpInline(std::ostream &out, const ExprList &expressions) {
  // The separator goes before every element but the first, so an empty list writes nothing and an
  // empty print comes out as "print ();".
  for (size_t k = 0; k < expressions.size(); ++k) {
    if (k > 0)
      out << ", ";
    expressions[k]->dump(out, "");
  }
  return out;
}

// Used for the bodies of if and while; the caller passes the already deepened indent.
static void dumpStatements(std::ostream &out, const std::string &indent, const StatementList &statements) {
  for (const auto &statement : statements)
    statement->dump(out, indent);
}

static void printStatements(std::ostream &out, const StatementList &statements) {
  for (const auto &statement : statements)
    statement->print(out);
}

NodeStatement::~NodeStatement() = default;

// Each label is followed by ", ", the last one too, so labels L1 and L2 give "[id,'{L1, L2, }" and
// no labels give "[id,'{}"; callers then append the kind.
std::ostream &NodeStatement::dumpHead(std::ostream &out, const std::string &indent) const {
  out << indent << "[" << id << ",'{";
  for (const auto &label : labels)
    out << label << ", ";
  return out << "}";
}

// With no labels nothing is written, and the caller's tab then starts the line.
std::ostream &NodeStatement::printLabels(std::ostream &out) const {
  for (size_t k = 0; k < labels.size(); ++k)
    out << (k > 0 ? " " : "") << labels[k] << ":";
  return out;
}

// Statements without own fields.

NodeAbort::~NodeAbort() = default;

// For an unlabelled abort with id 0 and no successor, this writes "[0,'{}'|abort,next=0]" and a
// line end; the four statements below follow the same pattern with their own keyword.
std::ostream &NodeAbort::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|abort,next=";
  return writePointer(out, next) << "]\n";
}

std::ostream &NodeAbort::print(std::ostream &out) const { return printLabels(out) << "\tabort;\n"; }
// Double dispatch: the call picks the visitor's overload for this concrete type, so each statement
// class needs its own accept.
void NodeAbort::accept(StatementVisitor &visitor) { visitor.visit(*this); }

NodeSkip::~NodeSkip() = default;

std::ostream &NodeSkip::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|skip,next=";
  return writePointer(out, next) << "]\n";
}

std::ostream &NodeSkip::print(std::ostream &out) const { return printLabels(out) << "\tskip;\n"; }
void NodeSkip::accept(StatementVisitor &visitor) { visitor.visit(*this); }

NodeEndThread::~NodeEndThread() = default;

std::ostream &NodeEndThread::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|end_thread,next=";
  return writePointer(out, next) << "]\n";
}

std::ostream &NodeEndThread::print(std::ostream &out) const { return printLabels(out) << "\tend_thread;\n"; }
void NodeEndThread::accept(StatementVisitor &visitor) { visitor.visit(*this); }

NodeAtomicBegin::~NodeAtomicBegin() = default;

std::ostream &NodeAtomicBegin::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|atomic_begin,next=";
  return writePointer(out, next) << "]\n";
}

std::ostream &NodeAtomicBegin::print(std::ostream &out) const { return printLabels(out) << "\tatomic_begin;\n"; }
void NodeAtomicBegin::accept(StatementVisitor &visitor) { visitor.visit(*this); }

NodeAtomicEnd::~NodeAtomicEnd() = default;

std::ostream &NodeAtomicEnd::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|atomic_end,next=";
  return writePointer(out, next) << "]\n";
}

std::ostream &NodeAtomicEnd::print(std::ostream &out) const { return printLabels(out) << "\tatomic_end;\n"; }
void NodeAtomicEnd::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// assert, assume.

NodeAssert::NodeAssert(NodeFunction *function, std::unique_ptr<NodeExpr> condition)
    : NodeStatement(function), condition(std::move(condition)) {}
NodeAssert::~NodeAssert() = default;

// The condition goes on the lines after "left=", one dumpStep deeper than the head.
std::ostream &NodeAssert::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|assert,next=";
  writePointer(out, next) << "]\n" << indent << "left=\n";
  return condition->dump(out, indent + dumpStep);
}

std::ostream &NodeAssert::print(std::ostream &out) const {
  printLabels(out) << "\tassert (";
  return condition->print(out) << ");\n";
}

void NodeAssert::accept(StatementVisitor &visitor) { visitor.visit(*this); }

NodeAssume::NodeAssume(NodeFunction *function, std::unique_ptr<NodeExpr> condition)
    : NodeStatement(function), condition(std::move(condition)) {}
NodeAssume::~NodeAssume() = default;

std::ostream &NodeAssume::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|assume,next=";
  writePointer(out, next) << "]\n" << indent << "left=\n";
  return condition->dump(out, indent + dumpStep);
}

std::ostream &NodeAssume::print(std::ostream &out) const {
  printLabels(out) << "\tassume (";
  return condition->print(out) << ");\n";
}

void NodeAssume::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// Parallel assignment.

NodeAssign::NodeAssign(NodeFunction *function, std::unique_ptr<NodeExpr> constrain)
    : NodeStatement(function), constrain(std::move(constrain)) {}
NodeAssign::~NodeAssign() = default;

std::ostream &NodeAssign::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|assign,next=";
  writePointer(out, next) << "]\n";
  // Each pair gives "(x) =", or "(_) =" for a placeholder target, then its value one level deeper;
  // the value is dereferenced unchecked, relying on every pair having one.
  for (const auto &pair : assignments) {
    out << indent << "(";
    if (pair.variable)
      pair.variable->print(out);
    else
      out << "_";
    out << ") =\n";
    pair.value->dump(out, indent + dumpStep);
  }
  // The constraint is dumped even when it is the constant true that print leaves out.
  out << indent << "[constrain]\n";
  return constrain->dump(out, indent + dumpStep);
}

std::ostream &NodeAssign::print(std::ostream &out) const {
  printLabels(out) << "\t";
  // All targets come first, then all values, so pairs (x, a) and (_, b) print as "x, _ := a, b".
  for (size_t k = 0; k < assignments.size(); ++k)
    printVariableName(out << (k > 0 ? ", " : ""), assignments[k].variable);
  out << " := ";
  for (size_t k = 0; k < assignments.size(); ++k)
    assignments[k].value->print(out << (k > 0 ? ", " : ""));
  // The clause is left out only when the constraint is a constant whose value tests true; a
  // constant false, or any other expression, is printed as " constrain (...)".
  auto *constant = dynamic_cast<const NodeExprConst *>(constrain.get());
  if (!constant || !constant->value) {
    out << " constrain (";
    constrain->print(out) << ")";
  }
  return out << ";\n";
}

void NodeAssign::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// Call.

NodeCall::NodeCall(NodeFunction *function, std::string name) : NodeStatement(function), name(std::move(name)) {}

NodeCall::NodeCall(NodeFunction *function, std::string name, ExprList arguments)
    : NodeStatement(function), name(std::move(name)), arguments(std::move(arguments)) {}

NodeCall::~NodeCall() = default;

// Arguments are not dumped, and return targets are shown as links to the variables rather than by
// name; the parenthesised line appears only when there is at least one target.
std::ostream &NodeCall::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|call <" << name << ">,next=";
  writePointer(out, next) << "]\n";
  if (!returnTargets.empty()) {
    out << indent << "(";
    for (size_t k = 0; k < returnTargets.size(); ++k) {
      if (k > 0)
        out << ", ";
      // A placeholder target writes "_" instead of a link, so targets x with serial 5 and _ give
      // "(0x5, _)".
      if (returnTargets[k].variable)
        writePointer(out, returnTargets[k].variable);
      else
        out << "_";
    }
    out << ")\n";
  }
  return out;
}

// Arguments go through dumpInline, so each carries its dump's line end inside the parentheses.
std::ostream &NodeCall::print(std::ostream &out) const {
  printLabels(out) << "\t" << name << "(";
  return dumpInline(out, arguments) << ");\n";
}

void NodeCall::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// dead.

NodeDead::NodeDead(NodeFunction *function, std::vector<ParseVariable *> variables)
    : NodeStatement(function), variables(std::move(variables)) {}
NodeDead::~NodeDead() = default;

std::ostream &NodeDead::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|dead,next=";
  writePointer(out, next) << "] (";
  // Each entry is followed by "|", so x and _ give "(x|, _|)".
  for (size_t k = 0; k < variables.size(); ++k) {
    if (k > 0)
      out << ", ";
    if (variables[k])
      variables[k]->print(out);
    else
      out << "_";
    out << "|";
  }
  return out << ")\n";
}

std::ostream &NodeDead::print(std::ostream &out) const {
  printLabels(out) << "\tdead ";
  for (size_t k = 0; k < variables.size(); ++k)
    printVariableName(out << (k > 0 ? ", " : ""), variables[k]);
  return out << ";\n";
}

void NodeDead::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// goto.

NodeGoto::NodeGoto(NodeFunction *function, const std::vector<std::string> &labels) : NodeStatement(function) {
  // One target per label, in source order, each unresolved until the semantic check fills in its
  // statement.
  targets.reserve(labels.size());
  for (const auto &label : labels)
    targets.push_back(GotoTarget{label, nullptr});
}

NodeGoto::~NodeGoto() = default;

// There is no next link here; each target shows its resolved statement's id, or its written label
// while unresolved.
std::ostream &NodeGoto::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|goto] (";
  for (size_t k = 0; k < targets.size(); ++k) {
    if (k > 0)
      out << ", ";
    if (targets[k].statement)
      out << targets[k].statement->id;
    else
      out << targets[k].label;
    // The brace list after every target holds this goto's own labels, not the target's.
    out << "|{";
    for (const auto &label : labels)
      out << label << ", ";
    out << "}";
  }
  return out << ")\n";
}

// The source text always uses the written labels, resolved or not.
std::ostream &NodeGoto::print(std::ostream &out) const {
  printLabels(out) << "\tgoto ";
  for (size_t k = 0; k < targets.size(); ++k)
    out << (k > 0 ? ", " : "") << targets[k].label;
  return out << ";\n";
}

void NodeGoto::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// if.

NodeIf::NodeIf(NodeFunction *function, std::unique_ptr<NodeExpr> condition, StatementList thenStatements,
               StatementList elseStatements)
    : NodeStatement(function), condition(std::move(condition)), thenStatements(std::move(thenStatements)),
      elseStatements(std::move(elseStatements)) {}
NodeIf::~NodeIf() = default;

// Neither branch nor the if itself shows a next link; an empty else list leaves only its
// "elseStmts=" line.
std::ostream &NodeIf::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|if]\n" << indent << "expr=\n";
  condition->dump(out, indent + dumpStep);
  out << indent << "stmts=\n";
  dumpStatements(out, indent + dumpStep, thenStatements);
  out << indent << "elseStmts=\n";
  dumpStatements(out, indent + dumpStep, elseStatements);
  return out;
}

// "else" is written even for an empty else list, and the "else" and "fi" lines carry neither tab
// nor labels.
std::ostream &NodeIf::print(std::ostream &out) const {
  printLabels(out) << "\tif(";
  condition->print(out) << ") then\n";
  printStatements(out, thenStatements);
  out << "else\n";
  printStatements(out, elseStatements);
  return out << "fi\n";
}

void NodeIf::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// print.

NodePrint::NodePrint(NodeFunction *function, ExprList expressions)
    : NodeStatement(function), expressions(std::move(expressions)) {}
NodePrint::~NodePrint() = default;

// Each expression is dumped on its own lines one level deeper; print has no next link in its dump.
std::ostream &NodePrint::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|print]\n" << indent << "expr=\n";
  for (const auto &expression : expressions)
    expression->dump(out, indent + dumpStep);
  return out;
}

std::ostream &NodePrint::print(std::ostream &out) const {
  printLabels(out) << "\tprint (";
  return dumpInline(out, expressions) << ");\n";
}

void NodePrint::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// return.

NodeReturn::NodeReturn(NodeFunction *function, ExprList values) : NodeStatement(function), values(std::move(values)) {}
NodeReturn::~NodeReturn() = default;

std::ostream &NodeReturn::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|return]\n" << indent << "expr=\n";
  for (const auto &value : values)
    value->dump(out, indent + dumpStep);
  return out;
}

// No values give a bare "return;", and values a and b give "return (a, b);".
std::ostream &NodeReturn::print(std::ostream &out) const {
  printLabels(out) << "\treturn";
  if (!values.empty()) {
    out << " (";
    dumpInline(out, values) << ")";
  }
  return out << ";\n";
}

void NodeReturn::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// while.

NodeWhile::NodeWhile(NodeFunction *function, std::unique_ptr<NodeExpr> condition, StatementList body)
    : NodeStatement(function), condition(std::move(condition)), body(std::move(body)) {}
NodeWhile::~NodeWhile() = default;

std::ostream &NodeWhile::dump(std::ostream &out, const std::string &indent) const {
  // Unlike the others, the while head skips dumpHead: it shows no labels and uses "|" where the
  // rest use "'|".
  out << indent << "[" << id << "|while]\n" << indent << "expr=\n";
  condition->dump(out, indent + dumpStep);
  out << indent << "stmts=\n";
  dumpStatements(out, indent + dumpStep, body);
  return out;
}

std::ostream &NodeWhile::print(std::ostream &out) const {
  printLabels(out) << "\twhile(";
  condition->print(out) << ") do\n";
  printStatements(out, body);
  return out << "od\n";
}

void NodeWhile::accept(StatementVisitor &visitor) { visitor.visit(*this); }

// start_thread.

NodeStartThread::NodeStartThread(NodeFunction *function, std::unique_ptr<NodeCall> callNode,
                                 std::unique_ptr<NodeGoto> gotoNode)
    : NodeStatement(function), callNode(std::move(callNode)), gotoNode(std::move(gotoNode)) {}
NodeStartThread::~NodeStartThread() = default;

// The label a goto-form start names: the first label of the resolved target,
// or the written label while unresolved.
static std::string startLabel(const NodeGoto &gotoNode) {
  if (gotoNode.targets.empty())
    return "";
  const GotoTarget &target = gotoNode.targets.front();
  if (target.statement && !target.statement->labels.empty())
    return target.statement->labels.front();
  return target.label;
}

// The trailing space here and the leading one of " @ " or " in " give a double space, e.g.
// "[0,'{}'|start_thread  @ L1 ,next=0]".
std::ostream &NodeStartThread::dump(std::ostream &out, const std::string &indent) const {
  dumpHead(out, indent) << "'|start_thread ";
  if (gotoNode)
    out << " @ " << startLabel(*gotoNode);
  else if (callNode)
    out << " in " << (callNode->callee ? callNode->callee->name : callNode->name) << "()";
  out << " ,next=";
  return writePointer(out, next) << "]\n";
}

// The source text uses the written call name with empty parentheses; the inner call's arguments
// are not printed.
std::ostream &NodeStartThread::print(std::ostream &out) const {
  printLabels(out) << "\tstart_thread ";
  if (gotoNode)
    out << startLabel(*gotoNode);
  else if (callNode)
    out << callNode->name << "()";
  return out << ";\n";
}

void NodeStartThread::accept(StatementVisitor &visitor) { visitor.visit(*this); }
