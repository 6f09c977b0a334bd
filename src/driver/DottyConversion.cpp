#include "driver/DottyConversion.h"

#include "driver/ChildProcesses.h"

#include <iostream>

void convertDottyFileToPdf(const std::string &name) {
  const std::string suffix = ".pdf";
  if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return;
  const std::string base = name.substr(0, name.size() - suffix.size());
  // Output written so far must precede anything the tools print.
  std::cout.flush();
  std::cerr.flush();
  runExternalProgram({"dot", "-Tps", name, "-o", base + ".ps"});
  // The output is named explicitly: ps2pdf would otherwise write into the
  // working directory for a name with a directory part.
  runExternalProgram({"ps2pdf", base + ".ps", name});
}
