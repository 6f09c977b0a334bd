#ifndef VORN_TESTS_ANALYSIS_NAMEDPROGRAM_H
#define VORN_TESTS_ANALYSIS_NAMEDPROGRAM_H

// Hand-built internal programs whose functions have names and whose
// statements carry source labels, for the tests of the program writers.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/HandBuiltProgram.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"

namespace WriterTest {

typedef Internal::InternalSymbolTable IST;
typedef AnalysisTest::HandBuiltProgram HB;

class NamedProgram {
public:
  IST::ASTFunction *function(const std::string &name, int formalCount = 0, int returnCount = 0) {
    parseFunctions.push_back(std::make_unique<NodeFunction>(nullptr, name, returnCount));
    auto *f = new IST::ASTFunction(built.program.get(), parseFunctions.back().get(), formalCount, returnCount);
    f->enforce = IST::constTrue();
    built.program->functions.push_back(f);
    return f;
  }

  // Gives the statement a source statement with these labels.
  template <typename Statement> Statement *labelled(Statement *statement, std::vector<std::string> labels) {
    auto source = std::make_unique<NodeSkip>(nullptr);
    source->labels = std::move(labels);
    statement->stmt = source.get();
    parseStatements.push_back(std::move(source));
    return statement;
  }

  // A call whose source statement names the callee.
  IST::ASTCall *call(IST::ASTFunction *f, IST::ASTFunction *callee, IST::ExprList arguments = {},
                     std::vector<IST::Symbol *> targets = {}) {
    IST::ASTCall *statement = HB::call(f, callee, std::move(arguments), std::move(targets));
    parseStatements.push_back(std::make_unique<NodeCall>(nullptr, callee->getName()));
    statement->stmt = parseStatements.back().get();
    return statement;
  }

  IST &program() { return *built.program; }

private:
  // Declared before the program, so they outlive it.
  std::vector<std::unique_ptr<NodeFunction>> parseFunctions;
  std::vector<std::unique_ptr<NodeStatement>> parseStatements;

public:
  HB built;
};

inline std::string readFile(const std::string &name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace WriterTest

#endif
