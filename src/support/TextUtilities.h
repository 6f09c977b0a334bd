#ifndef VORN_SUPPORT_TEXTUTILITIES_H
#define VORN_SUPPORT_TEXTUTILITIES_H

#include <string>
#include <vector>

// Every character mapped by toupper.
std::string toUpper(std::string text);
// Erases the first character of each occurrence of pattern, searching on from
// the erased position (so a one-character pattern disappears entirely).
std::string eraseAll(const std::string &pattern, std::string text);
// Runs of blanks shortened to one blank, then every line end removed.
std::string collapseBlanks(std::string text);
// Strips leading and trailing blanks and line ends in place; returns the
// collapsed result.
std::string trim(std::string &text);
std::string toString(unsigned value);
// Splits at each occurrence of separator, taken as one character long. The
// text is consumed: it holds the last piece on return.
std::vector<std::string> split(std::string &text, const std::string &separator);

#endif
