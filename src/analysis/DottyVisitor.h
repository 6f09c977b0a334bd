#ifndef VORN_ANALYSIS_DOTTYVISITOR_H
#define VORN_ANALYSIS_DOTTYVISITOR_H

#include <fstream>
#include <string>

#include "ir/InternalASTVisitor.h"
#include "ir/InternalExprVisitor.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {

// Graphviz text helpers shared by every writer of dot files.
namespace Dot {
// A node or cluster id as written: ordinary names (letters, digits and '_',
// not starting with a digit, no dot keyword) stay as they are; anything else
// is quoted and escaped.
std::string id(const std::string &name);
// Text inside a double-quoted dot string: '"' and '\' escaped.
std::string quoted(const std::string &text);
// A name inside a record label (shape=Mrecord): also escapes the characters
// that would open fields or ports ('{', '}', '<', '>', '|').
std::string recordText(const std::string &name);
// Opens the stream on the file (created or truncated). A failure is reported
// on standard error naming the file; the stream stays failed and swallows
// what is written to it.
void openOutput(std::ofstream &out, const std::string &fileName);
// Closes the stream and reports a file that could not be written.
void closeOutput(std::ofstream &out, const std::string &fileName);
// The line every Graphviz file writes right after "digraph G {".
extern const char *const pageLine;
} // namespace Dot

// Base of the statement graph, dominator tree and block graph writers: owns
// the output file, writes the frame with one cluster per function and the
// label text of every statement and expression, and converts a file named
// "*.pdf" to PDF when asked.
class DottyVisitor : public InternalASTVisitor, public InternalExprVisitor {
public:
  DottyVisitor(InternalSymbolTable &program, const std::string &fileName, bool pdf);
  DottyVisitor(const DottyVisitor &) = delete;
  DottyVisitor &operator=(const DottyVisitor &) = delete;
  ~DottyVisitor() override;

  // Writes the whole file, closes it and converts it when asked.
  void writeDotty();
  // Converts the file when its name ends in ".pdf".
  void convertToPdf();

  void visit(InternalSymbolTable::ASTAssert &statement) override;
  void visit(InternalSymbolTable::ASTAssign &statement) override;
  void visit(InternalSymbolTable::ASTAssume &statement) override;
  void visit(InternalSymbolTable::ASTCall &statement) override;
  void visit(InternalSymbolTable::ASTDead &statement) override;
  void visit(InternalSymbolTable::ASTGoto &statement) override;
  void visit(InternalSymbolTable::ASTReturn &statement) override;
  void visit(InternalSymbolTable::ASTSkip &statement) override;
  void visit(InternalSymbolTable::ASTAtomicBegin &statement) override;
  void visit(InternalSymbolTable::ASTAtomicEnd &statement) override;
  void visit(InternalSymbolTable::ASTThreadStart &statement) override;
  void visit(InternalSymbolTable::ASTThreadEnd &statement) override;

  virtual void writeFunction(InternalSymbolTable::ASTFunction &function) = 0;

  void visit(InternalSymbolTable::ExprNondet &expr) override;
  void visit(InternalSymbolTable::ExprConstTrue &expr) override;
  void visit(InternalSymbolTable::ExprConstFalse &expr) override;
  void visit(InternalSymbolTable::ExprAnd &expr) override;
  void visit(InternalSymbolTable::ExprOr &expr) override;
  void visit(InternalSymbolTable::ExprNot &expr) override;
  void visit(InternalSymbolTable::ExprEq &expr) override;
  void visit(InternalSymbolTable::ExprNeq &expr) override;
  void visit(InternalSymbolTable::ExprVar &expr) override;
  void visit(InternalSymbolTable::ExprSchoose &expr) override;
  void visit(InternalSymbolTable::ExprImplies &expr) override;

  // Opens the node of a statement (before its label text).
  virtual void writeNode(InternalSymbolTable::ASTBase &statement) = 0;
  // Closes the node of a statement and writes its edges.
  virtual void writeEdges(InternalSymbolTable::ASTBase &statement) = 0;

protected:
  // The source labels of a statement, each followed by ':', blank-separated,
  // then "\n" (escaped) when there was one; onlyL keeps the labels that
  // begin with 'L' (the line break still follows when any was filtered).
  void writeSourceLabels(const InternalSymbolTable::ASTBase &statement, bool onlyL);
  void writeExpression(const InternalSymbolTable::ExprPtr &expression);
  // Writes the header, one cluster and the closing line, without converting.
  void writeSingleFunction(InternalSymbolTable::ASTFunction &function);

  InternalSymbolTable &program;
  std::string fileName;
  std::ofstream out;
  // Extra node attributes of the statement whose node is open, each
  // beginning with ','.
  std::string pendingAttributes;
  bool pdf;
};

} // namespace Internal

#endif
