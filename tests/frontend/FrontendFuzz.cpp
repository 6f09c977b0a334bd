// libFuzzer target of the front end: any byte sequence must end in an
// accepted program, a reported syntax error or a runtime error; never in a
// crash, a hang, a leak or a sanitizer report. The parse program and the
// scanner are reset before every input, as the parser is re-run in one process.
#include "frontend/NodeFunction.h"
#include "frontend/ParseProgram.h"
#include "frontend/Parser.tab.h"
#include "frontend/SemanticAnalyzer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  ParseProgram &program = ParseProgram::instance();
  program.reset();
  FILE *input = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r");
  if (!input)
    return 0;
  resetScanner(input);

  std::ostringstream sink;
  std::streambuf *errors = std::cerr.rdbuf(sink.rdbuf());
  try {
    if (bpparse() == 0) {
      SemanticAnalyzer analyzer(program);
      analyzer.analyze();
      // The dumps follow every link the check has set.
      program.print(sink);
      program.printSource(sink);
      for (const auto &entry : program.functions)
        for (const auto &statement : entry.second->statements)
          if (statement->next)
            statement->next->dump(sink, "");
    }
  } catch (const std::runtime_error &) {
    // A rejected program.
  }
  std::cerr.rdbuf(errors);
  fclose(input);
  resetScanner(nullptr);
  program.reset();
  return 0;
}
