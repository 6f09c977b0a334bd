// Expands nondeterministic choice by trying every value: each pass rebuilds
// the expression through the folding factories with every leaf fixed to
// TRUE or FALSE, counting through the values in binary; the result is the
// disjunction of the passes. Leaves are nodes: a shared node is one choice.
// Leaves are ordered by first occurrence, so the result never depends on
// addresses.
#include "ir/ExpandNondetVisitor.h"

namespace Internal {

typedef InternalSymbolTable IST;

// The owning program is not consulted.
ExpandNondetVisitor::ExpandNondetVisitor(InternalSymbolTable *) {}

ExpandNondetVisitor::~ExpandNondetVisitor() = default;

IST::ExprPtr ExpandNondetVisitor::expand(const IST::ExprPtr &expr) {
  IST::ExprList passes;
  for (;;) {
    passes.push_back(rebuild(*expr));
    size_t digit = 0;
    for (; digit < choices.size(); ++digit) {
      if (!choices[digit].second) {
        choices[digit].second = true;
        break;
      }
      choices[digit].second = false;
    }
    if (digit == choices.size())
      break;
  }
  return IST::makeOr(passes);
}

void ExpandNondetVisitor::visit(IST::ExprNondet &expr) {
  auto found = choiceIndex.find(&expr);
  if (found == choiceIndex.end()) {
    choiceIndex.emplace(&expr, choices.size());
    choices.emplace_back(&expr, false);
    rebuilt = IST::constFalse();
    return;
  }
  rebuilt = choices[found->second].second ? IST::constTrue() : IST::constFalse();
}

void ExpandNondetVisitor::visit(IST::ExprVar &expr) {
  rebuilt = std::make_shared<IST::ExprVar>(expr.symbol, expr.primed);
}

} // namespace Internal
