#ifndef VORN_TESTS_SAT_SEQUENTIAL_SEQUENTIALPROGRAMFIXTURE_H
#define VORN_TESTS_SAT_SEQUENTIAL_SEQUENTIALPROGRAMFIXTURE_H

#include "ir/InternalSymbolTable.h"
#include "sat/sequential/SatState.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/SatSymbolTable.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A SAT-side program built in process from Bebop text, prepared as the SAT
// runners prepare it (optimisation, recursion, cycles, blocks, liveness).
class BuiltProgram {
public:
  explicit BuiltProgram(const std::string &text);

  Sat::SatSymbolTable *table() { return builder->getTable(); }
  Sat::FormulaFactory &factory() { return *formulaFactory; }
  Internal::InternalSymbolTable &internal() { return *program; }
  // The SAT-side statement of `function` (by name) at `number`.
  Sat::SatSymbolTable::ASTBase *statement(const std::string &function, int number);

private:
  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::shared_ptr<Sat::FormulaFactory> formulaFactory;
  std::unique_ptr<Sat::SatASTBuilder> builder;
};

// A small program built to its SAT-side form (main: x := g; if g then x := !x
// fi; call f; assert; return), for states at real statements. `prepare`
// writes it under `fileName` and sets the options `arguments` plus its path.
class SmallSatProgramFixture : public ::testing::Test {
protected:
  void prepare(const std::string &fileName, std::vector<std::string> arguments);

  Sat::Sequential::SatStatePtr stateAt(Sat::SatSymbolTable::ASTBase *at, std::vector<Sat::Formula_nodet *> values,
                                       Sat::Formula_nodet *guard);

  std::string path;
  std::shared_ptr<Internal::InternalSymbolTable> program;
  std::shared_ptr<Sat::FormulaFactory> factory;
  std::unique_ptr<Sat::SatASTBuilder> builder;
  Sat::SatSymbolTable *table = nullptr;
  Sat::SatSymbolTable::Function *main = nullptr;
};

// Sets the process-wide options from `arguments` (a dummy program name is
// appended).
void setEngineOptions(std::vector<std::string> arguments);

// Collects standard output while alive.
class CapturedOutput {
public:
  CapturedOutput() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
  CapturedOutput(const CapturedOutput &) = delete;
  CapturedOutput &operator=(const CapturedOutput &) = delete;
  ~CapturedOutput() { std::cout.rdbuf(saved); }
  std::string text() const { return buffer.str(); }

private:
  std::ostringstream buffer;
  std::streambuf *saved;
};

// The lines of `text` that do not start with `dropped` (e.g. solver lines).
std::string withoutLines(const std::string &text, const std::string &dropped);

#endif
