#ifndef VORN_SAT_CONCURRENT_TRACEFORMATTERMIRSK_H
#define VORN_SAT_CONCURRENT_TRACEFORMATTERMIRSK_H

#include "sat/concurrent/TraceFormatter.h"

#include <cstddef>
#include <iosfwd>

namespace Sat {

// Writes one "TRACE t=" line per replayed step at a statement labelled L...:
// the executing thread, the label, the values of the globals and of every
// thread's variables, and for branches whether the branch was taken.
class TraceFormatterMirsk : public TraceFormatter {
public:
  // With showNondet an unknown value is written "*", else "0".
  TraceFormatterMirsk(std::ostream &out, bool showNondet);
  ~TraceFormatterMirsk() override;

  void beforeAbort(NodeAbort &) override { printStep(PLAIN); }
  void beforeAssert(NodeAssert &) override { printStep(PLAIN); }
  void beforeAssign(NodeAssign &) override { printStep(PLAIN); }
  void beforeAssume(NodeAssume &) override { printStep(PLAIN); }
  void beforeCall(NodeCall &) override { printStep(PLAIN); }
  void beforeDead(NodeDead &) override { printStep(PLAIN); }
  void beforeGoto(NodeGoto &, int branch) override { printStep(branch); }
  void afterIf(NodeIf &, int branch) override { printStep(branch); }
  void beforePrint(NodePrint &) override { printStep(PLAIN); }
  void beforeReturn(NodeReturn &) override { printStep(PLAIN); }
  void beforeSkip(NodeSkip &) override { printStep(PLAIN); }
  void beforeWhile(NodeWhile &) override { printStep(PLAIN); }
  void beforeStartThread(NodeStartThread &) override { printStep(PLAIN); }
  void beforeEndThread(NodeEndThread &) override { printStep(PLAIN); }
  void beforeAtomicBegin(NodeAtomicBegin &) override { printStep(PLAIN); }
  void beforeAtomicEnd(NodeAtomicEnd &) override { printStep(PLAIN); }

  // A thread that has ended shows no variables.
  void printStep(int kind) override;

private:
  void writeValue(const Internal::InternalSymbolTable::Symbol &symbol, int thread);

  std::ostream &out;
  bool showNondet;
};

} // namespace Sat

#endif
