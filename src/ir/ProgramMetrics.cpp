// Scans every statement of every function for calls and thread statements;
// the global scope holds no statements and is not scanned.
#include "ir/ProgramMetrics.h"

namespace Internal {

ProgramMetrics::~ProgramMetrics() = default;

void ProgramMetrics::compute(const InternalSymbolTable &program) {
  hasCalls = false;
  hasThreads = false;
  for (const InternalSymbolTable::ASTFunction *function : program.functions) {
    for (const InternalSymbolTable::ASTBase *statement : function->statements) {
      if (statement->kind == InternalSymbolTable::CALL)
        hasCalls = true;
      else if (statement->kind == InternalSymbolTable::THREAD_START ||
               statement->kind == InternalSymbolTable::THREAD_END)
        hasThreads = true;
    }
  }
}

} // namespace Internal
