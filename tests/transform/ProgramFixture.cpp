/*
 * Builds programs by hand for the transform tests. program starts as a fresh symbol table with no
 * parse program. Symbols, functions and statements are created with new and registered in that
 * table. The parse nodes they refer to (NodeFunction, NodeSkip) live in the fixture's own
 * unique_ptr vectors. Each statement builder goes through append, which adds the statement,
 * registers its origin and links it as the successor of the one before. describe and print turn
 * the result into text that tests compare against literal strings.
 */
#include "ProgramFixture.h"

#include <map>
#include <sstream>

namespace TransformTest {

ProgramFixture::ProgramFixture() : program(std::make_shared<IST>(nullptr)) {}

// Without this reset, members would be destroyed in reverse declaration order, so the parse node
// vectors would go before program. The reset only drops the fixture's own reference.
ProgramFixture::~ProgramFixture() {
  // The program refers to the parse nodes; release it first.
  program.reset();
}

IST::Symbol *ProgramFixture::global(const std::string &name) {
  auto *symbol = new IST::SimpleSymbol(nullptr, name, &program->globals, IST::GLOBAL);
  program->globals.addSymbol(symbol);
  return symbol;
}

// The parse function is created first because its address is the key under which the new function
// is entered in functionMap. enforce starts as true, which some passes check before they accept a
// function.
IST::ASTFunction *ProgramFixture::function(const std::string &name, int formalCount, int returnCount) {
  parseFunctions.push_back(std::make_unique<NodeFunction>(nullptr, name, returnCount));
  auto *function = new IST::ASTFunction(program.get(), parseFunctions.back().get(), formalCount, returnCount);
  function->enforce = IST::constTrue();
  program->functions.push_back(function);
  program->functionMap[function->parseFunction] = function;
  return function;
}

IST::Symbol *ProgramFixture::variable(IST::ASTFunction *function, const std::string &name, IST::SymbolKind kind) {
  auto *symbol = new IST::SimpleSymbol(nullptr, name, function, kind);
  function->addSymbol(symbol);
  return symbol;
}

// The labels are copied onto a NodeSkip kept by the fixture, so the returned pointer stays valid
// for the fixture's lifetime. With no labels it still gives a statement a source to refer to.
NodeStatement *ProgramFixture::source(std::initializer_list<std::string> labels) {
  parseStatements.push_back(std::make_unique<NodeSkip>(nullptr));
  parseStatements.back()->labels = labels;
  return parseStatements.back().get();
}

IST::ExprPtr ProgramFixture::var(IST::Symbol *symbol, bool primed) {
  return std::make_shared<IST::ExprVar>(symbol, primed);
}

IST::ExprPtr ProgramFixture::nondet() { return std::make_shared<IST::ExprNondet>(); }

// Both flags are set for every statement, so building order alone decides the successor chain;
// goto targets are not touched here.
IST::ASTBase *ProgramFixture::append(IST::ASTFunction *function, IST::ASTBase *statement) {
  function->addStatement(statement, /*registerOrigin=*/true, /*linkPrevious=*/true);
  return statement;
}

IST::ASTBase *ProgramFixture::skip(IST::ASTFunction *function, NodeStatement *stmt) {
  return append(function, new IST::ASTSkip(function, stmt));
}

IST::ASTBase *ProgramFixture::assign(IST::ASTFunction *function, IST::Symbol *target, IST::ExprPtr value,
                                     NodeStatement *stmt) {
  // A single pair with a constant-true constraint, so describe shows no "constrain" part for it.
  return assignAll(function, {{target, std::move(value)}}, IST::constTrue(), stmt);
}

IST::ASTAssign *ProgramFixture::assignAll(IST::ASTFunction *function, std::vector<IST::ASTAssign::Assignment> pairs,
                                          IST::ExprPtr constrain, NodeStatement *stmt) {
  auto *statement = new IST::ASTAssign(function, stmt, std::move(pairs), std::move(constrain));
  append(function, statement);
  return statement;
}

IST::ASTBase *ProgramFixture::assume(IST::ASTFunction *function, IST::ExprPtr condition, NodeStatement *stmt) {
  return append(function, new IST::ASTAssume(function, stmt, std::move(condition)));
}

IST::ASTBase *ProgramFixture::assertion(IST::ASTFunction *function, IST::ExprPtr condition, NodeStatement *stmt) {
  return append(function, new IST::ASTAssert(function, stmt, std::move(condition)));
}

IST::ASTGoto *ProgramFixture::jump(IST::ASTFunction *function, IST::ExprPtr guard, NodeStatement *stmt) {
  auto *statement = new IST::ASTGoto(function, stmt, std::move(guard));
  append(function, statement);
  return statement;
}

IST::ASTBase *ProgramFixture::ret(IST::ASTFunction *function, IST::ExprList values, NodeStatement *stmt) {
  return append(function, new IST::ASTReturn(function, stmt, std::move(values)));
}

IST::ASTCall *ProgramFixture::call(IST::ASTFunction *function, IST::ASTFunction *callee, IST::ExprList arguments,
                                   std::vector<IST::Symbol *> returnTargets, NodeStatement *stmt) {
  // Unlike the other builders, a call never keeps a null source: it gets a fresh unlabelled one
  // from source().
  if (stmt == nullptr)
    stmt = source();
  auto *statement = new IST::ASTCall(function, stmt, callee, std::move(arguments), std::move(returnTargets));
  append(function, statement);
  // The callee records the call so passes that walk from a function to its call sites can find
  // this statement.
  callee->callSites.push_back(statement);
  return statement;
}

IST::ASTThreadStart *ProgramFixture::threadStart(IST::ASTFunction *function, IST::ASTFunction *started,
                                                 IST::ASTBase *target, NodeStatement *stmt) {
  // The started function and its target may each be null; describe prints only the parts that are
  // set.
  auto *statement = new IST::ASTThreadStart(function, started, target, stmt);
  append(function, statement);
  return statement;
}

IST::ASTBase *ProgramFixture::threadEnd(IST::ASTFunction *function) {
  return append(function, new IST::ASTThreadEnd(function, nullptr));
}

IST::ASTBase *ProgramFixture::atomicBegin(IST::ASTFunction *function) {
  return append(function, new IST::ASTAtomicBegin(function, nullptr));
}

IST::ASTBase *ProgramFixture::atomicEnd(IST::ASTFunction *function) {
  return append(function, new IST::ASTAtomicEnd(function, nullptr));
}

// Overwrites the whole target list, so jumps built earlier can point forward to statements
// appended later.
void ProgramFixture::targets(IST::ASTGoto *jump, std::initializer_list<IST::ASTBase *> targets) {
  jump->targets = targets;
}

std::string print(const IST::ExprPtr &expression) {
  if (!expression)
    return "<none>";
  std::ostringstream text;
  expression->print(text);
  return text.str();
}

// Indexed directly by statement->kind, so the order of these names must follow the kind values;
// the thread start kind prints as "START".
static const char *const kindNames[] = {"ASSERT", "ASSIGN", "ASSUME", "CALL",       "DEAD",         "GOTO",
                                        "RETURN", "SKIP",   "START",  "THREAD_END", "ATOMIC_BEGIN", "ATOMIC_END"};

// A first pass maps each statement to its list position, so successors and targets can be shown as
// indices in the second pass.
std::string describe(const IST::ASTFunction &function) {
  std::map<const IST::ASTBase *, size_t> position;
  for (size_t i = 0; i < function.statements.size(); ++i)
    position[function.statements[i]] = i;
  // "-" marks a null reference and "?" a statement that is not in this function's list.
  auto name = [&position](const IST::ASTBase *statement) -> std::string {
    if (statement == nullptr)
      return "-";
    auto found = position.find(statement);
    return found == position.end() ? "?" : std::to_string(found->second);
  };

  std::ostringstream text;
  for (size_t i = 0; i < function.statements.size(); ++i) {
    const IST::ASTBase *statement = function.statements[i];
    text << i << ' ' << kindNames[statement->kind];
    switch (statement->kind) {
    case IST::ASSERT:
      text << ' ' << print(statement->asAssert()->condition);
      break;
    case IST::ASSUME:
      text << ' ' << print(statement->asAssume()->condition);
      break;
    // Pairs are joined by commas and the constraint is shown only when it is not constant true,
    // e.g. "0 ASSIGN y:=(y & z) constrain 'y == z -> 1".
    case IST::ASSIGN: {
      const IST::ASTAssign *assign = statement->asAssign();
      const char *separator = " ";
      for (const auto &pair : assign->assignments) {
        text << separator << pair.first->getName() << ":=" << print(pair.second);
        separator = ",";
      }
      if (assign->constrain->kind != IST::CONST_TRUE)
        text << " constrain " << print(assign->constrain);
      break;
    }
    case IST::CALL:
      text << ' ' << statement->asCall()->callee->getName();
      break;
    // The guard is omitted when null, and the targets follow in brackets, e.g. "1 GOTO x [2,3]" or
    // "5 GOTO [7]".
    case IST::GOTO: {
      const IST::ASTGoto *jump = statement->asGoto();
      if (jump->guard)
        text << ' ' << print(jump->guard);
      text << " [";
      for (size_t t = 0; t < jump->targets.size(); ++t)
        text << (t ? "," : "") << name(jump->targets[t]);
      text << ']';
      break;
    }
    case IST::RETURN: {
      const char *separator = " ";
      for (const auto &value : statement->asReturn()->values) {
        text << separator << print(value);
        separator = ",";
      }
      break;
    }
    // Prints the started function's name and "@" with the target's position, each only when set,
    // e.g. "0 START @3".
    case IST::THREAD_START: {
      const IST::ASTThreadStart *start = statement->asThreadStart();
      if (start->function != nullptr)
        text << ' ' << start->function->getName();
      if (start->target != nullptr)
        text << " @" << name(start->target);
      break;
    }
    default:
      break;
    }
    // Gotos show their flow through their targets and returns have none, so no successor is
    // printed for either. Other kinds print one only when it is non-null, as in "4 THREAD_END".
    if (statement->kind != IST::GOTO && statement->kind != IST::RETURN && statement->getNext() != nullptr)
      text << " -> " << name(statement->getNext());
    text << '\n';
  }
  return text.str();
}

} // namespace TransformTest
