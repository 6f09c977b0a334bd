#ifndef VORN_IR_ANALYSISRELEASE_H
#define VORN_IR_ANALYSISRELEASE_H

#include "ir/InternalSymbolTable.h"

namespace Internal {

// A function owns the control-flow graph and SSA form that the analyses above
// the internal program attach to it, without seeing their types: whoever
// attaches them installs how they are deleted (and the fields reset). A
// function never given them needs none.
using AnalysisRelease = void (*)(InternalSymbolTable::ASTFunction &function);

void installAnalysisRelease(AnalysisRelease release);

} // namespace Internal

#endif
