#ifndef VORN_SAT_CONCURRENT_TRACEFORMATTERSHORTBOOLEANPROGRAM_H
#define VORN_SAT_CONCURRENT_TRACEFORMATTERSHORTBOOLEANPROGRAM_H

#include "sat/concurrent/TraceFormatter.h"

#include <deque>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

class NodeStatement;

namespace Sat {

// Writes a replayed counterexample as a straight-line Boolean program: one
// function instance per entered function, branches and passed assertions as
// assumptions, and after every assignment an assumption that fixes the
// variables to their values in the trace. Function text is collected per
// frame and written when the frame is left, callees before their callers.
class TraceFormatterShortBooleanProgram : public TraceFormatter {
public:
  // Labels that start with "L", and labels equal to extraLabel, are kept.
  explicit TraceFormatterShortBooleanProgram(std::ostream &out, std::string extraLabel = std::string());
  ~TraceFormatterShortBooleanProgram() override;

  void beginTrace() override;
  void assumeValues(Internal::InternalSymbolTable::ASTFunction &function) override;
  void enterFunction(NodeFunction &function) override;
  void leaveFunction() override;
  void afterAssert(NodeAssert &node) override;
  void afterAssign(NodeAssign &node) override;
  void afterAssume(NodeAssume &node) override;
  void afterCall(NodeCall &node) override;
  void afterIf(NodeIf &node, int branch) override;
  void afterReturn(NodeReturn &node) override;

  // "decl a, b;\n" over the scope's variables after its parameters; nothing
  // when there is none.
  virtual void printDeclarations(const Internal::InternalSymbolTable::ASTFunction &scope, std::ostream &stream);

protected:
  struct Frame {
    std::shared_ptr<std::ostringstream> text;
    NodeFunction *function;
  };

  // The top frame's text; `out` itself outside every frame.
  std::ostream &text();
  // The statement's kept labels, each followed by ":".
  std::ostream &printLabels(std::ostream &stream, const NodeStatement &statement) const;
  // The internal function built from a parse function; null when none.
  Internal::InternalSymbolTable::ASTFunction *internalFunction(NodeFunction *function) const;

  std::ostream &out;
  std::deque<Frame> frames; // innermost last
  int instanceCount = 0;    // function instances begun so far
  std::string extraLabel;
};

} // namespace Sat

#endif
