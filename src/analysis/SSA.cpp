#include "analysis/SSA.h"

namespace Internal {
SSA::SSA(InternalSymbolTable::ASTFunction *function) : function(function) {}
SSA::~SSA() = default;
} // namespace Internal
