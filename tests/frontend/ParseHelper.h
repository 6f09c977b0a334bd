#ifndef VORN_TESTS_FRONTEND_PARSEHELPER_H
#define VORN_TESTS_FRONTEND_PARSEHELPER_H

#include <string>

// What one parse of a program text produced: the parser's result (-1 when an
// exception left it), its standard-error text and the exception message.
struct ParseOutcome {
  int result = 0;
  std::string errors;
  std::string exception;
};

// Parses text into a freshly emptied ParseProgram::instance().
ParseOutcome parseText(const std::string &text);

// Parses and, if that succeeded, runs the semantic check; returns the text
// the driver would print on standard error ("" when accepted).
std::string checkText(const std::string &text);

#endif
