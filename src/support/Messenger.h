#ifndef VORN_SUPPORT_MESSENGER_H
#define VORN_SUPPORT_MESSENGER_H

#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

// Configures the logging library once per process (root category writes the
// bare message of the most severe level to standard output) and hands out
// component loggers. No component logs: every logger handed out is null.
class Messenger {
public:
  static Messenger &instance();

  log4cpp::Category *getLogger(const std::string &name);

  // Numeric priority for a priority name contained in the text (INFO when none).
  static int parsePriority(const std::string &text);
  // The first name, prefixed by "./", that opens for reading; else "".
  static std::string findFile(const std::vector<std::string> &names);

  virtual ~Messenger();

private:
  Messenger() = default;
};

#endif
