// The driver's output writers: each looks its option up by name, does
// nothing when it is absent, and otherwise announces the file, hands the
// program to one writer class and reports "done.". Files that cannot be
// written are reported on standard error; the run goes on.

#include "driver/Vorn.h"
#include "support/StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/BlockDottyVisitor.h"
#include "analysis/DomDottyVisitor.h"
#include "analysis/LoopVariableDependenceDottyWriter.h"
#include "analysis/LoopVariableSetDependenceDottyWriter.h"
#include "analysis/PrintBebopProgram.h"
#include "analysis/StmtDottyVisitor.h"
#include "support/DottyConversion.h"
#include "support/ModelCheckingOptions.h"
#include "driver/VornOutput.h"
#include "ir/InternalSymbolTable.h"
#include "transform/CallGraphVisitor.h"

typedef Internal::InternalSymbolTable IST;

// The file name given to an option, or empty when the option is absent.
static bool optionFile(const char *option, std::string &name) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // When the option is absent this returns false and leaves `name` as it was, so callers must test
  // the result rather than the name, since `name` may still hold an earlier option's value.
  if (options.count(option) == 0)
    return false;
  name = options[option].as<std::string>();
  return true;
}

void Vorn::writeCallGraph(IST *program) {
  std::string name;
  if (!optionFile("call-graph", name))
    return;
  std::cout << "writing dotty call graph to <" << name << ">...\n" << flushForTerminal;
  // Holds writeDotty's result, which is printed as whether the call graph contains recursion after
  // the PDF conversion.
  bool recursion;
  {
    Internal::CallGraphVisitor callGraph(*program);
    recursion = callGraph.writeDotty(name);
  }
  std::cout << "done.\n" << flushForTerminal;
  convertDottyToPdf(name);
  std::cout << "contains recursion: " << (recursion ? "yes" : "no") << endLine;
}

void Vorn::writeProgramDotty(IST *program) {
  std::string name;
  if (!optionFile("print", name))
    return;
  std::cout << "writing dotty program to <" << name << ">...\n" << flushForTerminal;
  {
    Internal::StmtDottyVisitor writer(*program, name, /*pdf=*/true);
    writer.writeDotty();
  }
  std::cout << "done.\n" << flushForTerminal;
}

void Vorn::writeBebopProgram(IST *program) {
  std::string name;
  if (!optionFile("pretty-print", name))
    return;
  std::cout << "Writing bebop program to <" << name << ">...\n" << flushForTerminal;
  // Cleared so that a nonzero errno after a failed open comes from this open, and only then is the
  // system error text added.
  errno = 0;
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  const bool opened = static_cast<bool>(file);
  // On failure the run goes on: the printer still runs and "done." is still printed, but
  // insertions into a failed stream write nothing.
  if (!opened) {
    std::cerr << "couldn't write file <" << name << ">";
    if (errno != 0)
      std::cerr << ": " << std::strerror(errno);
    std::cerr << endLine;
  }
  {
    Internal::PrintBebopProgram printer;
    printer.print(*program, file);
  }
  std::cout << "done.\n" << flushForTerminal;
  file.close();
  // The `opened` test keeps a failed open from being reported twice; this second message covers
  // only a file that opened but failed while printing or closing.
  if (opened && !file)
    std::cerr << "couldn't write file <" << name << ">" << endLine;
}

void writeAnalysisGraphFiles(IST &program, bool buildBlocks, bool blockGraphPdf) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  // Reused by all four lookups; each present option overwrites it before use.
  std::string name;
  if (optionFile("var-tree", name)) {
    std::cout << "writing dotty file...\n" << flushForTerminal;
    Internal::LoopVariableDependenceDottyWriter writer(program, name);
    writer.write();
    std::cout << "done.\n" << flushForTerminal;
  }
  if (optionFile("var-set", name)) {
    std::cout << "writing dotty file...\n" << flushForTerminal;
    Internal::LoopVariableSetDependenceDottyWriter writer(program, name);
    writer.write();
    std::cout << "done.\n" << flushForTerminal;
  }
  if (optionFile("dom-tree", name)) {
    std::cout << "writing dotty file...\n" << flushForTerminal;
    Internal::DomDottyVisitor writer(program, name);
    writer.writeDotty();
    std::cout << "done.\n" << flushForTerminal;
  }
  if (optionFile("block-tree", name)) {
    // Blocks are built here only when the caller asks; writeAnalysisGraphs always asks.
    if (buildBlocks) {
      std::cout << "building blocks...\n" << flushForTerminal;
      Internal::BlockBuilderVisitor builder;
      builder.build(program);
    }
    std::cout << "writing dotty file...\n" << flushForTerminal;
    // Control is shown in the block graph exactly when the "control" option is given.
    Internal::BlockDottyVisitor writer(program, name, options.count("control") > 0, blockGraphPdf);
    writer.writeDotty();
    std::cout << "done.\n" << flushForTerminal;
  }
}

void Vorn::writeAnalysisGraphs(IST *program) {
  // Always builds blocks first and requests a PDF of the block graph.
  writeAnalysisGraphFiles(*program, /*buildBlocks=*/true, /*blockGraphPdf=*/true);
}

// Delegates to convertDottyFileToPdf.
void Vorn::convertDottyToPdf(const std::string &name) { convertDottyFileToPdf(name); }
