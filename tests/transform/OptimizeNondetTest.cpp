/*
 * Checks the nondeterminism optimiser on expressions over one global x. An expression without a
 * nondet operand must come back as the very same node and print nothing. Expressions with a nondet
 * operand are rewritten, and the optimiser's trace on standard output is diverted into a string by
 * CoutCapture.
 */
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "transform/OptimizeNondetExprVisitior.h"

namespace {

typedef Internal::InternalSymbolTable IST;

// Captures what the simplification writes to standard output.
struct CoutCapture {
  // buffer is declared before previous, so it is already constructed when its stream buffer is
  // handed to std::cout here.
  CoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
  // Restores the saved buffer so std::cout does not go on writing into this object's stream after
  // it is destroyed.
  ~CoutCapture() { std::cout.rdbuf(previous); }
  std::ostringstream buffer;
  std::streambuf *previous;
};

TEST(OptimizeNondetTest, SimplifiesToSchoose) {
  IST table(nullptr);
  auto *x = new IST::SimpleSymbol(nullptr, "x", &table.globals, IST::GLOBAL);
  table.globals.addSymbol(x);
  IST::ExprPtr xVar = std::make_shared<IST::ExprVar>(x, false);
  Internal::OptimizeNondetExprVisitior optimizer(&table);

  {
    // Each case sits in its own block, so the capture restores std::cout before the next case
    // starts.
    CoutCapture capture;
    IST::ExprPtr plain = IST::negate(xVar);
    EXPECT_EQ(optimizer.optimize(plain).get(), plain.get());
    EXPECT_EQ(capture.buffer.str(), "");
  }
  {
    CoutCapture capture;
    IST::ExprPtr result = optimizer.optimize(IST::makeAnd(xVar, std::make_shared<IST::ExprNondet>()));
    std::ostringstream text;
    result->print(text);
    EXPECT_EQ(text.str(), "x");
    EXPECT_EQ(capture.buffer.str(), "a x\nb F\nretval x\na !x\nb T\nretval T\n");
  }
  {
    // The factories see no tautologies: both expansions stay disjunctions.
    CoutCapture capture;
    IST::ExprPtr result = optimizer.optimize(std::make_shared<IST::ExprNeq>(xVar, std::make_shared<IST::ExprNondet>()));
    std::ostringstream text;
    result->print(text);
    EXPECT_EQ(text.str(), "schoose [(!x | x),(x | !x)]");
  }
}

} // namespace
