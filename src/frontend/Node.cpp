/*
 * Hands out node creation numbers from one file-level counter and defines Node's destructor.
 */
#include "frontend/Node.h"

static uint32_t lastSerial = 0;

// Pre-increment makes the first number 1, and after a reset the next is 1 again.
uint32_t nextNodeSerial() { return ++lastSerial; }

void resetNodeSerials() { lastSerial = 0; }

Node::~Node() = default;
