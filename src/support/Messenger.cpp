/*
 * Sets up log4cpp on the first call to instance(): the root category gets a single appender to
 * standard output, with a bare message-and-newline layout and priority EMERG, so only the most
 * severe messages appear. getLogger ignores its name and answers null. The two static helpers do
 * not depend on that setup: one maps a priority name found in a text to its numeric level, the
 * other looks for a readable file in the working directory.
 */
#include "support/Messenger.h"

#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

#include <fstream>
#include <iostream>
#include <memory>

Messenger::~Messenger() = default;

Messenger &Messenger::instance() {
  static std::unique_ptr<Messenger> holder;
  if (!holder) {
    holder.reset(new Messenger());
    auto *appender = new log4cpp::OstreamAppender("default", &std::cout);
    auto *layout = new log4cpp::PatternLayout();
    layout->setConversionPattern("%m%n");
    appender->setLayout(layout);
    log4cpp::Category &root = log4cpp::Category::getRoot();
    root.removeAllAppenders();
    root.setAdditivity(false);
    root.addAppender(appender);
    root.setPriority(log4cpp::Priority::EMERG);
  }
  return *holder;
}

log4cpp::Category *Messenger::getLogger(const std::string &) { return nullptr; }

// Names are tried in this order and the first one contained in the text wins, so "WARN" gives 400;
// DEBUG counts only without INFO, so text holding both gives 600.
int Messenger::parsePriority(const std::string &text) {
  static const std::pair<const char *, int> names[] = {
      {"FATAL", 0}, {"ALERT", 100}, {"CRIT", 200}, {"ERROR", 300}, {"WARN", 400}, {"NOTICE", 500},
  };
  for (const auto &name : names) {
    if (text.find(name.first) != std::string::npos)
      return name.second;
  }
  if (text.find("DEBUG") != std::string::npos && text.find("INFO") == std::string::npos)
    return 700;
  return 600;
}

std::string Messenger::findFile(const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    const std::string path = "./" + name;
    std::ifstream file(path);
    if (file.is_open())
      return path;
  }
  return "";
}
