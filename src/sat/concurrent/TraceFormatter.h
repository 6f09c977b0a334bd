#ifndef VORN_SAT_CONCURRENT_TRACEFORMATTER_H
#define VORN_SAT_CONCURRENT_TRACEFORMATTER_H

#include "ir/InternalSymbolTable.h"

#include <stdexcept>
#include <string>

class NodeAbort;
class NodeAssert;
class NodeAssign;
class NodeAssume;
class NodeCall;
class NodeDead;
class NodeFunction;
class NodeGoto;
class NodeIf;
class NodePrint;
class NodeReturn;
class NodeSkip;
class NodeWhile;
class NodeStartThread;
class NodeEndThread;
class NodeAtomicBegin;
class NodeAtomicEnd;

namespace Sat {

class TraceGeneratorBase;

// A formatter that cannot be set up (a file it needs cannot be read or written).
class TraceFormatterException : public std::runtime_error {
public:
  explicit TraceFormatterException(const std::string &message) : std::runtime_error(message) {}
  ~TraceFormatterException() override;
};

// Receives the events of a trace generator's replay over the parse tree and
// writes text. Every hook is empty here; a format overrides what it shows.
// Branch numbers: 1 for the then-branch or loop body, 2 for the else-branch
// or loop exit.
class TraceFormatter {
public:
  enum StepKind_t : int { PLAIN = 0, TAKEN = 1, NOT_TAKEN = 2 };

  TraceFormatter() = default;
  TraceFormatter(const TraceFormatter &) = delete;
  TraceFormatter &operator=(const TraceFormatter &) = delete;
  virtual ~TraceFormatter();

  virtual void beginTrace() {}
  virtual void assumeValues(Internal::InternalSymbolTable::ASTFunction &) {}
  virtual void enterFunction(NodeFunction &) {}
  virtual void leaveFunction() {}
  virtual void extraHook() {}

  virtual void beforeAbort(NodeAbort &) {}
  virtual void afterAbort(NodeAbort &) {}
  virtual void beforeAssert(NodeAssert &) {}
  virtual void afterAssert(NodeAssert &) {}
  virtual void beforeAssign(NodeAssign &) {}
  virtual void afterAssign(NodeAssign &) {}
  virtual void beforeAssume(NodeAssume &) {}
  virtual void afterAssume(NodeAssume &) {}
  virtual void beforeCall(NodeCall &) {}
  virtual void afterCall(NodeCall &) {}
  virtual void beforeDead(NodeDead &) {}
  virtual void afterDead(NodeDead &) {}
  virtual void beforeGoto(NodeGoto &, int /*branch*/) {}
  virtual void afterGoto(NodeGoto &, int /*branch*/) {}
  virtual void beforeIf(NodeIf &) {}
  virtual void afterIf(NodeIf &, int /*branch*/) {}
  virtual void beforePrint(NodePrint &) {}
  virtual void afterPrint(NodePrint &) {}
  virtual void beforeReturn(NodeReturn &) {}
  virtual void afterReturn(NodeReturn &) {}
  virtual void beforeSkip(NodeSkip &) {}
  virtual void afterSkip(NodeSkip &) {}
  virtual void beforeWhile(NodeWhile &) {}
  virtual void afterWhile(NodeWhile &, int /*branch*/) {}
  virtual void beforeStartThread(NodeStartThread &) {}
  virtual void afterStartThread(NodeStartThread &) {}
  virtual void beforeEndThread(NodeEndThread &) {}
  virtual void afterEndThread(NodeEndThread &) {}
  virtual void beforeAtomicBegin(NodeAtomicBegin &) {}
  virtual void afterAtomicBegin(NodeAtomicBegin &) {}
  virtual void beforeAtomicEnd(NodeAtomicEnd &) {}
  virtual void afterAtomicEnd(NodeAtomicEnd &) {}

  virtual void printStep(int /*kind*/) {}

  // The generator that drives this formatter; set by the generator's
  // constructor, null before. Not owned.
  TraceGeneratorBase *generator = nullptr;
};

} // namespace Sat

#endif
