#include "support/DottyConversion.h"
#include "support/StandardOutput.h"

#include "support/ChildProcesses.h"

#include <iostream>
#include <vector>

// Runs one tool; a failure is reported on standard error with its command.
static bool runConversionStep(const std::vector<std::string> &command) {
  if (runExternalProgram(command) == 0)
    return true;
  std::cerr << "command failed:";
  for (const std::string &word : command)
    std::cerr << ' ' << word;
  std::cerr << endLine;
  return false;
}

void convertDottyFileToPdf(const std::string &name) {
  const std::string suffix = ".pdf";
  if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return;
  const std::string base = name.substr(0, name.size() - suffix.size());
  // Output written so far must precede anything the tools print.
  std::cout.flush();
  std::cerr.flush();
  // Without a PostScript file ps2pdf would only replace the Graphviz text
  // with a broken file.
  if (!runConversionStep({"dot", "-Tps", name, "-o", base + ".ps"}))
    return;
  // The output is named explicitly: ps2pdf would otherwise write into the
  // working directory for a name with a directory part.
  runConversionStep({"ps2pdf", base + ".ps", name});
}
