// The Mirsk trace format driven by a replay: the line of a step is written
// before its statement executes, so it shows the values the statement reads.
#include "sat/concurrent/TraceFormatterMirsk.h"

#include "ir/CounterExample.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"
#include "sat/concurrent/TraceGeneratorBase.h"

#include <ostream>
#include <string>

namespace Sat {

TraceFormatterMirsk::TraceFormatterMirsk(std::ostream &out, bool showNondet) : out(out), showNondet(showNondet) {}

TraceFormatterMirsk::~TraceFormatterMirsk() = default;

// Writes " name=value" for one symbol, with a "function::" prefix for a non-global that belongs to
// a function, e.g. " f::x=" and the formatted value. A symbol without a parse variable writes
// nothing. The value is the generator's for the given thread, read as a truth value.
void TraceFormatterMirsk::writeValue(const Internal::InternalSymbolTable::Symbol &symbol, int thread) {
  const ParseVariable *variable = symbol.getParseSymbol();
  if (!variable)
    return;
  out << " ";
  if (variable->kind != ParseVariable::GLOBAL && variable->function)
    out << variable->function->name << "::";
  const auto value =
      static_cast<Internal::CounterExample::TruthValue>(generator->value(symbol.getVariableIndex(), thread));
  out << variable->name << "="
      << (showNondet ? Internal::CounterExample::formatValueNondet(value)
                     : Internal::CounterExample::formatValue(value));
}

void TraceFormatterMirsk::printStep(int kind) {
  // Writes nothing without a generator, without a next statement, or when none of that statement's
  // labels starts with "L"; the first such label is the one shown. Globals are read for thread 0,
  // and each thread's variables come from the scope that owns that thread's current statement.
  if (!generator)
    return;
  const NodeStatement *statement = generator->nextStatement();
  if (!statement)
    return;
  const std::string *label = nullptr;
  for (const std::string &candidate : statement->labels)
    if (!candidate.empty() && candidate[0] == 'L') {
      label = &candidate;
      break;
    }
  if (!label)
    return;
  out << "TRACE t=" << generator->executingThread() << " PC=" << *label;
  const Internal::InternalSymbolTable *program = generator->getProgram().program;
  if (program)
    for (const Internal::InternalSymbolTable::Symbol *symbol : program->globals.symbols)
      writeValue(*symbol, 0);
  for (int thread = 0; thread < generator->threadCount(); ++thread) {
    const Internal::InternalSymbolTable::ASTBase *at = generator->threadStatement(thread);
    if (!at || !at->owner)
      continue;
    for (const Internal::InternalSymbolTable::Symbol *symbol : at->owner->symbols)
      writeValue(*symbol, thread);
  }
  // Any other kind, PLAIN among them, adds no TAKEN field.
  if (kind == TAKEN)
    out << " TAKEN=1";
  else if (kind == NOT_TAKEN)
    out << " TAKEN=0";
  out << "\n";
}

} // namespace Sat
