#ifndef VORN_IR_EXPRRESULTWALK_H
#define VORN_IR_EXPRRESULTWALK_H

#include "ir/InternalSymbolTable.h"

#include <cassert>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace Internal {

// The operands of `node` in order (none for leaves), as pointers into it.
void operandsOf(const InternalSymbolTable::ExprBase &node, std::vector<const InternalSymbolTable::ExprPtr *> &operands);

// Bottom-up walk for visitors that compute one result per expression node
// (translators, evaluators, rebuilders). The walk keeps its own stacks:
// operator chains nest as deep as the input is long. A node accepts the
// visitor once all its operands have results, operands left to right and
// each one's whole subexpression before the next; its visit reads them with
// `operand` and leaves its own result in the visitor's result slot.
//
// Expressions are graphs: a conditional expression becomes (c & a) | (!c & b)
// with c shared, and a walk per occurrence doubles with every link of a chain
// of them. So a node that several parents hold is visited once per walk and
// its result reused; a nondeterministic node stands for a fresh choice at
// each occurrence and is visited every time. Nothing is kept between walks:
// nodes may change in place and addresses get reused.
template <class Result> class ExprResultWalk {
public:
  typedef InternalSymbolTable IST;

  // Runs `visitor` over `root`; `result` is the slot its visits write.
  // Answers the root's result (also left in `result`).
  template <class Visitor> const Result &run(IST::ExprBase &root, Visitor &visitor, Result &result) {
    assert(!walking && "expression walks do not nest");
    walking = true;
    struct WalkEnd {
      ExprResultWalk &walk;
      ~WalkEnd() {
        walk.walking = false;
        walk.pending.clear();
        walk.results.clear();
        walk.sharedResults.clear();
      }
    } walkEnd{*this};
    pending.push_back({&root, 0, false, false});
    while (!pending.empty()) {
      Pending item = pending.back();
      pending.pop_back();
      if (!item.expanded) {
        if (item.shared) {
          auto found = sharedResults.find(item.node);
          if (found != sharedResults.end()) {
            results.push_back(found->second);
            continue;
          }
        }
        operandsOf(*item.node, operandBuffer);
        pending.push_back({item.node, operandBuffer.size(), true, item.shared});
        for (size_t i = operandBuffer.size(); i-- > 0;) {
          const IST::ExprPtr &operand = *operandBuffer[i];
          // An operand held by one pointer has no other parent to be met from.
          const bool shared = operand.use_count() > 1 && operand->kind != IST::NONDET;
          pending.push_back({operand.get(), 0, false, shared});
        }
        continue;
      }
      frameBase = results.size() - item.operandCount;
      item.node->accept(visitor);
      results.erase(results.begin() + static_cast<std::ptrdiff_t>(frameBase), results.end());
      results.push_back(result);
      if (item.shared)
        sharedResults.emplace(item.node, result);
    }
    result = results.back();
    return result;
  }

  // During a visit: the result of operand `index` of the visited node
  // (for binary nodes 0 is the left and 1 the right operand).
  const Result &operand(size_t index) const { return results[frameBase + index]; }
  // During a visit: the results of the first `count` operands, in order.
  std::vector<Result> operands(size_t count) const {
    auto first = results.begin() + static_cast<std::ptrdiff_t>(frameBase);
    return std::vector<Result>(first, first + static_cast<std::ptrdiff_t>(count));
  }

private:
  struct Pending {
    IST::ExprBase *node;
    size_t operandCount; // set once expanded
    bool expanded;       // operands queued, so the node's turn comes when popped
    bool shared;         // another parent may hold the node
  };

  std::vector<Pending> pending;
  // Results of finished nodes whose parent has not been visited yet.
  std::vector<Result> results;
  size_t frameBase = 0;
  std::unordered_map<const IST::ExprBase *, Result> sharedResults;
  std::vector<const IST::ExprPtr *> operandBuffer;
  bool walking = false;
};

} // namespace Internal

#endif
