/*
 * Writes a variable's name in angle brackets and its kind as text; a kind outside the three leaves
 * "type=" with nothing after it.
 */
#include "frontend/ParseVariable.h"

#include <ostream>

std::ostream &ParseVariable::print(std::ostream &out) const {
  out << "<" << name << ">, type=";
  switch (kind) {
  case LOCAL:
    out << "local";
    break;
  case GLOBAL:
    out << "global";
    break;
  case FORMAL:
    out << "formal";
    break;
  default:
    break;
  }
  return out;
}
