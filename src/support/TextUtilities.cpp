/*
 * String helpers that mostly change a copy taken by value; trim and split also change the caller's
 * string, and trim's result passes through collapseBlanks and eraseAll.
 */
#include "support/TextUtilities.h"

#include <cctype>

std::string toUpper(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string eraseAll(const std::string &pattern, std::string text) {
  size_t position = text.find(pattern, 0);
  while (position != std::string::npos) {
    text.erase(position, 1);
    position = text.find(pattern, position);
  }
  return text;
}

std::string collapseBlanks(std::string text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
      continue;
    collapsed.push_back(c);
  }
  // Blanks merge before line ends are removed, so a blank, a line end and a blank in a row turn
  // into two adjacent blanks.
  return eraseAll("\n", collapsed);
}

std::string trim(std::string &text) {
  const size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) {
    text.clear();
  } else {
    text.erase(0, first);
    text.erase(text.find_last_not_of(" \n") + 1);
  }
  return collapseBlanks(text);
}

std::string toString(unsigned value) { return std::to_string(value); }

std::vector<std::string> split(std::string &text, const std::string &separator) {
  std::vector<std::string> pieces;
  size_t position = text.find(separator);
  // With separator "," the text "a,,b" gives "a", "" and "b"; empty text gives one empty piece.
  while (position != std::string::npos) {
    pieces.push_back(text.substr(0, position));
    text = text.substr(position + 1);
    position = text.find(separator);
  }
  pieces.push_back(text);
  return pieces;
}
