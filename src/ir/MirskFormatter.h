#ifndef VORN_IR_MIRSKFORMATTER_H
#define VORN_IR_MIRSKFORMATTER_H

#include "ir/CounterExample.h"

#include <iosfwd>

namespace ParseAST {
namespace CounterExample {

// Writes a source-level trace as "TRACE t=" lines: one line per step whose
// executed thread stands at a statement with a label beginning with 'L'.
class MirskFormatter {
public:
  // steps must outlive the formatter.
  MirskFormatter(const Trace *steps, bool withLineNumbers);
  virtual ~MirskFormatter();

  // Writes the lines of all steps and flushes after each; the caller ends the
  // trace with one more line end.
  std::ostream &format(std::ostream &out) const;

private:
  const Trace *steps;      // not owned
  bool showNondeterminism; // selects the value texts; always false
  bool withLineNumbers;
};

} // namespace CounterExample
} // namespace ParseAST

#endif
