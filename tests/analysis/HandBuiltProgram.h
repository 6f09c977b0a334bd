/*
 * Each HandBuiltProgram owns one shared symbol table created without a source, to which it adds
 * globals and functions. The static helpers append a statement to a function and link it to the
 * one before, so statements must be added in execution order; the tests end each function with a
 * return. A goto is created without targets, and call sites are recorded on the callee as calls
 * are added. bits turns a variable bitset into a list of indices for comparison.
 */
#ifndef VORN_TESTS_ANALYSIS_HANDBUILTPROGRAM_H
#define VORN_TESTS_ANALYSIS_HANDBUILTPROGRAM_H

// Small helpers to build internal programs by hand for the analysis tests.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ir/InternalSymbolTable.h"

namespace AnalysisTest {

typedef Internal::InternalSymbolTable IST;

class HandBuiltProgram {
public:
  HandBuiltProgram() : program(std::make_shared<IST>(nullptr)) {}

  IST::Symbol *global(const std::string &name) {
    // The global's scope is the table's globals, and it is added there right away.
    auto *symbol = new IST::SimpleSymbol(nullptr, name, &program->globals, IST::GLOBAL);
    program->globals.addSymbol(symbol);
    return symbol;
  }

  IST::ASTFunction *function(int formalCount = 0, int returnCount = 0) {
    auto *f = new IST::ASTFunction(program.get(), nullptr, formalCount, returnCount);
    // Every function starts with the constant true as its enforce expression.
    f->enforce = IST::constTrue();
    program->functions.push_back(f);
    return f;
  }

  // Locals default to LOCAL; a test passes FORMAL to make a parameter.
  static IST::Symbol *local(IST::ASTFunction *f, const std::string &name, IST::SymbolKind kind = IST::LOCAL) {
    auto *symbol = new IST::SimpleSymbol(nullptr, name, f, kind);
    f->addSymbol(symbol);
    return symbol;
  }

  static IST::ExprPtr var(IST::Symbol *symbol, bool primed = false) {
    return std::make_shared<IST::ExprVar>(symbol, primed);
  }

  // Appends and links to the previous statement.
  template <typename Statement> static Statement *add(IST::ASTFunction *f, Statement *statement) {
    // registerOrigin is false because hand-built statements have no source position.
    f->addStatement(statement, /*registerOrigin=*/false, /*linkPrevious=*/true);
    return statement;
  }

  static IST::ASTAssign *assign(IST::ASTFunction *f, std::vector<IST::ASTAssign::Assignment> pairs,
                                IST::ExprPtr constrain = IST::constTrue()) {
    // Without a constrain argument the assignment is constrained by true.
    return add(f, new IST::ASTAssign(f, nullptr, std::move(pairs), std::move(constrain)));
  }
  static IST::ASTSkip *skip(IST::ASTFunction *f) { return add(f, new IST::ASTSkip(f, nullptr)); }
  static IST::ASTAssert *assertion(IST::ASTFunction *f, IST::ExprPtr condition) {
    return add(f, new IST::ASTAssert(f, nullptr, std::move(condition)));
  }
  static IST::ASTAssume *assume(IST::ASTFunction *f, IST::ExprPtr condition) {
    return add(f, new IST::ASTAssume(f, nullptr, std::move(condition)));
  }
  // Targets are filled in by the caller once the statements exist.
  static IST::ASTGoto *jump(IST::ASTFunction *f, IST::ExprPtr guard = nullptr) {
    return add(f, new IST::ASTGoto(f, nullptr, std::move(guard)));
  }
  static IST::ASTReturn *ret(IST::ASTFunction *f, IST::ExprList values = {}) {
    return add(f, new IST::ASTReturn(f, nullptr, std::move(values)));
  }
  static IST::ASTCall *call(IST::ASTFunction *f, IST::ASTFunction *callee, IST::ExprList arguments = {},
                            std::vector<IST::Symbol *> targets = {}) {
    auto *statement = add(f, new IST::ASTCall(f, nullptr, callee, std::move(arguments), std::move(targets)));
    // Every call, repeated ones included, is pushed onto the callee's callSites.
    callee->callSites.push_back(statement);
    return statement;
  }
  static IST::ASTThreadStart *start(IST::ASTFunction *f, IST::ASTFunction *function, IST::ASTBase *target) {
    // Takes the started function and a target statement; the tests pass one of the two and null
    // for the other.
    return add(f, new IST::ASTThreadStart(f, function, target, nullptr));
  }
  static IST::ASTThreadEnd *end(IST::ASTFunction *f) { return add(f, new IST::ASTThreadEnd(f, nullptr)); }
  static IST::ASTAtomicBegin *atomicBegin(IST::ASTFunction *f) { return add(f, new IST::ASTAtomicBegin(f, nullptr)); }
  static IST::ASTAtomicEnd *atomicEnd(IST::ASTFunction *f) { return add(f, new IST::ASTAtomicEnd(f, nullptr)); }
  static IST::ASTDead *dead(IST::ASTFunction *f, std::vector<IST::Symbol *> variables) {
    return add(f, new IST::ASTDead(f, nullptr, std::move(variables)));
  }

  // The variable indices whose bits are set, for readable expectations.
  static std::vector<int> bits(const IST::VariableSet &set) {
    std::vector<int> result;
    // Walks only the set bits, from find_first through find_next until npos.
    for (std::size_t bit = set.find_first(); bit != IST::VariableSet::npos; bit = set.find_next(bit))
      result.push_back(static_cast<int>(bit));
    return result;
  }

  std::shared_ptr<IST> program;
};

} // namespace AnalysisTest

#endif
