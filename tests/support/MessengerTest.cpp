/*
 * Checks that Messenger is one shared instance whose setup leaves the log4cpp root with one
 * appender named default, no additivity and priority 0, and that parsePriority maps log4cpp level
 * names to their values.
 */
#include "support/Messenger.h"

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>

#include <string>

namespace {

TEST(MessengerTest, ConfiguresOnceAndHandsOutNullLoggers) {
  Messenger &first = Messenger::instance();
  Messenger &second = Messenger::instance();
  EXPECT_EQ(&first, &second);
  const log4cpp::AppenderSet appenders = log4cpp::Category::getRoot().getAllAppenders();
  ASSERT_EQ(appenders.size(), 1u);
  EXPECT_EQ((*appenders.begin())->getName(), "default");
  EXPECT_FALSE(log4cpp::Category::getRoot().getAdditivity());
  EXPECT_EQ(log4cpp::Category::getRoot().getPriority(), 0);
  EXPECT_EQ(first.getLogger("Vorn"), nullptr);
  EXPECT_EQ(first.getLogger("SemanticAnalyzer"), nullptr);
}

TEST(MessengerTest, PriorityNames) {
  // Names match case-sensitively anywhere in the text ("xALERTx" gives 100); with two names the
  // lower value is expected, and unmatched text gives 600.
  const struct {
    const char *text;
    int priority;
  } cases[] = {{"WARNING", 400}, {"CRITICAL", 200},  {"DEBUG", 700},   {"INFO DEBUG", 600}, {"", 600},
               {"verbose", 600}, {"FATAL ERROR", 0}, {"xALERTx", 100}, {"NOTICE", 500},     {"error", 600}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Messenger::parsePriority(c.text), c.priority);
  }
}

TEST(MessengerTest, FindFile) {
  EXPECT_EQ(Messenger::findFile({}), "");
  EXPECT_EQ(Messenger::findFile({"no-such-file-here.properties"}), "");
}

} // namespace
