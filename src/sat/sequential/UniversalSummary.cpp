// Printed form of a universal summary. A stored summary may refer to its
// callees' summaries instead of holding copies; the printed formulas write
// every such call out over the call's inputs, as a summary holding copies
// would read. The expansion goes into a scratch factory, so printing leaves
// the summary and every factory of the run as they were.
#include "sat/sequential/UniversalSummary.h"

#include "sat/Formula.h"
#include "sat/FormulaFactory.h"
#include "sat/sequential/FormulaRebuild.h"

#include <map>
#include <memory>
#include <ostream>

namespace Sat {
namespace Sequential {

namespace {

class SummaryExpansion {
public:
  Formula_nodet *expand(Formula_nodet *formula) { return rebuild(formula, {nullptr, nullptr, &whole}); }

private:
  // Images of the nodes met in one application of a summary, and one
  // application per call (by binding) made from it.
  struct Application {
    FormulaMap nodes;
    std::map<uint64_t, std::unique_ptr<Application>> calls;
  };
  struct Environment {
    const Formula_nodet *binding; // null outside every call
    const Environment *outer;
    Application *application;
  };

  Formula_nodet *rebuild(Formula_nodet *formula, const Environment &environment) {
    auto leaf = [this, &environment](Formula_nodet *node) -> Formula_nodet * {
      switch (node->kind) {
      case Formula_nodet::VAR:
      case Formula_nodet::PRIMED_VAR:
        if (!environment.binding)
          return nullptr;
        if (node->index < environment.binding->children.size())
          return rebuild(environment.binding->children[node->index], *environment.outer);
        return factory.getFalse();
      case Formula_nodet::FRESH:
        // Every application draws its own choices; numbered afresh, so that
        // no two choices share a name.
        return factory.newVariable();
      case SUMMARY_CALL: {
        std::unique_ptr<Application> &call = environment.application->calls[node->right->serial];
        if (!call)
          call.reset(new Application());
        return rebuild(node->left, {node->right, &environment, call.get()});
      }
      default:
        return nullptr;
      }
    };
    return rebuildWithLeaves(factory, formula, environment.application->nodes, leaf);
  }

  FormulaFactory factory;
  Application whole;
};

} // namespace

std::ostream &operator<<(std::ostream &os, const UniversalSummary &summary) {
  SummaryExpansion expansion;
  os << "[UniversalSummary]\n";
  os << "guard=" << *expansion.expand(summary.guard) << "\n";
  os << "assertions={";
  for (size_t i = 0; i < summary.assertions.size(); ++i)
    os << (i ? "," : "") << *expansion.expand(summary.assertions[i].second);
  os << "}\n";
  os << "globals:\n";
  for (size_t g = 0; g < summary.globals.size(); ++g)
    if (summary.globals[g])
      os << "\tv" << g << "=" << *expansion.expand(summary.globals[g]) << "\n";
  os << "return values:\n";
  for (size_t i = 0; i < summary.returnValues.size(); ++i)
    os << "\tr" << i << "=" << *expansion.expand(summary.returnValues[i]) << "\n";
  return os;
}

} // namespace Sequential
} // namespace Sat
