/*
 * Defines the statement visitor's virtual destructor out of line.
 */
#include "frontend/StatementVisitor.h"

StatementVisitor::~StatementVisitor() = default;
