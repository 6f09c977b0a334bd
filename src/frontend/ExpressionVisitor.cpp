/*
 * Defines both visitor interfaces' virtual destructors out of line.
 */
#include "frontend/ExpressionVisitor.h"

ExpressionVisitor::~ExpressionVisitor() = default;
ExpressionConstVisitor::~ExpressionConstVisitor() = default;
