#include "frontend/Node.h"

Node::~Node() = default;
