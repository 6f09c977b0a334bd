#ifndef VORN_SAT_SEQUENTIAL_FORMULAREBUILD_H
#define VORN_SAT_SEQUENTIAL_FORMULAREBUILD_H

#include "sat/Formula.h"
#include "sat/FormulaFactory.h"

#include <vector>

namespace Sat {
namespace Sequential {

// One rebuild walk for the summary code. `leaf` gives a node's image, or null
// for "as it is": an operator is then made again in `factory` over its
// rebuilt operands (AND and OR with the list constructors, EQ and NEQ right
// operand first), any other node stays. Constants become `factory`'s own.
// `memo` (an ordered map) maps nodes to images, so a shared node is rebuilt
// once.
template <class Memo, class Leaf>
Formula_nodet *rebuildWithLeaves(FormulaFactory &factory, Formula_nodet *formula, Memo &memo, Leaf &leaf) {
  if (formula->isConstant())
    return formula->isTrue() ? factory.getTrue() : factory.getFalse();
  auto position = memo.lower_bound(formula);
  if (position != memo.end() && !memo.key_comp()(formula, position->first))
    return position->second;
  Formula_nodet *result = leaf(formula);
  if (!result) {
    result = formula;
    switch (formula->kind) {
    case Formula_nodet::AND:
    case Formula_nodet::OR: {
      std::vector<Formula_nodet *> operands;
      operands.reserve(formula->children.size());
      for (Formula_nodet *child : formula->children)
        operands.push_back(rebuildWithLeaves(factory, child, memo, leaf));
      result = formula->kind == Formula_nodet::AND ? factory.mkAndList(operands) : factory.mkOrList(operands);
      break;
    }
    case Formula_nodet::NOT:
      result = factory.mkNot(rebuildWithLeaves(factory, formula->left, memo, leaf));
      break;
    case Formula_nodet::EQ:
    case Formula_nodet::NEQ: {
      Formula_nodet *right = rebuildWithLeaves(factory, formula->right, memo, leaf);
      Formula_nodet *left = rebuildWithLeaves(factory, formula->left, memo, leaf);
      result = formula->kind == Formula_nodet::EQ ? factory.mkEq(left, right) : factory.mkNeq(left, right);
      break;
    }
    default:
      break;
    }
  }
  // A walk that met the node again below itself (a leaf may start one) has
  // given it its image already: keep that one.
  return memo.emplace_hint(position, formula, result)->second;
}

} // namespace Sequential
} // namespace Sat

#endif
