// Mirsk trace text: one "TRACE t=" line per step that stands at a statement
// labelled L..., with the values of the globals and of every thread's locals.
// Steps at unlabelled statements (lowered control flow, helpers) are silent.
#include "ir/MirskFormatter.h"
#include "support/StandardOutput.h"

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

#include <ostream>
#include <string>

namespace ParseAST {
namespace CounterExample {

MirskFormatter::MirskFormatter(const Trace *steps, bool withLineNumbers)
    : steps(steps), showNondeterminism(false), withLineNumbers(withLineNumbers) {}

MirskFormatter::~MirskFormatter() = default;

// The first label written that begins with 'L', or null.
static const std::string *traceLabel(const NodeStatement &statement) {
  for (const std::string &label : statement.labels)
    if (!label.empty() && label[0] == 'L')
      return &label;
  return nullptr;
}

std::ostream &MirskFormatter::format(std::ostream &out) const {
  auto writeValues = [&](const ValueMap &values) {
    for (const auto &entry : values) {
      const ParseVariable &variable = *entry.first;
      out << " ";
      if (variable.kind != ParseVariable::GLOBAL && variable.function)
        out << variable.function->name << "::";
      out << variable.name << "="
          << (showNondeterminism ? Internal::CounterExample::formatValueNondet(entry.second)
                                 : Internal::CounterExample::formatValue(entry.second));
    }
  };

  for (const Step &step : *steps) {
    // The initial step of a concurrent trace names no thread.
    if (step.executedThread < 0 || static_cast<size_t>(step.executedThread) >= step.threadLocations.size())
      continue;
    const NodeStatement *statement = step.threadLocations[step.executedThread].currentStatement;
    if (!statement)
      continue;
    const std::string *label = traceLabel(*statement);
    if (!label)
      continue;
    out << "TRACE t=" << step.executedThread << " PC=" << *label;
    writeValues(step.globalValues);
    for (const ThreadLocation &location : step.threadLocations)
      writeValues(location.localValues);
    if (step.branchTaken == Internal::CounterExample::YES)
      out << " TAKEN=1";
    else if (step.branchTaken == Internal::CounterExample::NO)
      out << " TAKEN=0";
    if (withLineNumbers)
      out << " LINE=" << statement->line;
    out << endLine;
  }
  return out;
}

} // namespace CounterExample
} // namespace ParseAST
