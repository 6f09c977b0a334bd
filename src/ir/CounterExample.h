#ifndef VORN_IR_COUNTEREXAMPLE_H
#define VORN_IR_COUNTEREXAMPLE_H

#include "ir/InternalSymbolTable.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <vector>

class NodeStatement;
struct ParseVariable;

// Counterexample steps at two levels: the internal level that the SAT engines
// build from their models, and the source level that bridgeTrace maps it onto
// and the trace formatters print.
namespace Internal {
namespace CounterExample {

// Three-valued value of a variable in a step; the numbers are those of the
// formula evaluation.
enum TruthValue : int32_t { FALSE = 0, UNKNOWN = 1, TRUE = 2 };

// Whether the step's statement took its branch. DELAYED marks the end of a
// walk whose branch is only known from the next walk.
enum Taken : int32_t { NONE = 0, YES = 1, NO = 2, DELAYED = 3 };

// Orders symbols by unique number (never by address), so maps print and
// resolve duplicates the same way in every run.
struct SymbolOrder {
  bool operator()(const InternalSymbolTable::Symbol *left, const InternalSymbolTable::Symbol *right) const;
};

using ValueMap = std::map<const InternalSymbolTable::Symbol *, TruthValue, SymbolOrder>;

struct ThreadLocation {
  // The statement the thread executes next; null for a thread that has ended.
  const InternalSymbolTable::ASTBase *currentStatement = nullptr;
  ValueMap localValues;
};

struct Step {
  std::vector<ThreadLocation> threadLocations; // index = thread number, 0 = main thread
  ValueMap globalValues;
  Taken branchTaken = NONE;
  int32_t executedThread = 0;
};

// Steps in execution order, initial state first.
using Trace = std::list<Step>;

// "0" for FALSE and UNKNOWN, "1" for TRUE, "?" otherwise.
std::string formatValue(TruthValue value);
// "0", "*", "1" for FALSE, UNKNOWN, TRUE, "?" otherwise.
std::string formatValueNondet(TruthValue value);
// "FALSE", "UNKNOWN", "TRUE", "ERROR" otherwise.
std::string valueName(TruthValue value);

// Debug form of an internal-level trace ("[COUNTEREXAMPLE]" and one block per step).
std::ostream &printTrace(std::ostream &out, const Trace &steps);

} // namespace CounterExample
} // namespace Internal

namespace ParseAST {
namespace CounterExample {

// Orders variables by owning function (globals first, then by function
// number), then by number within the function, higher number first.
struct VariableOrder {
  bool operator()(const ParseVariable *left, const ParseVariable *right) const;
};

using ValueMap = std::map<const ParseVariable *, Internal::CounterExample::TruthValue, VariableOrder>;

struct ThreadLocation {
  // Null for a thread that has ended or has not moved yet.
  NodeStatement *currentStatement = nullptr;
  ValueMap localValues;
};

struct Step {
  std::vector<ThreadLocation> threadLocations;
  ValueMap globalValues;
  Internal::CounterExample::Taken branchTaken = Internal::CounterExample::NONE;
  int32_t executedThread = 0;
};

using Trace = std::list<Step>;

// Debug form of source-level locations: each statement's labels in braces, or "<dead>".
std::ostream &printLocations(std::ostream &out, const std::vector<ThreadLocation> &locations);

} // namespace CounterExample
} // namespace ParseAST

namespace Internal {
namespace CounterExample {

// Maps an internal-level trace onto the parse-tree statements the program was
// built from: one source step per source statement passed through. The
// program's first function must be the one built for main. Throws
// std::runtime_error "Internal error: stmt not found!" when no walk leads from
// a thread's previous source statement to its next one.
ParseAST::CounterExample::Trace bridgeTrace(const InternalSymbolTable &program, const Trace &steps);

} // namespace CounterExample
} // namespace Internal

#endif
