/*
 * Checks the text helpers against fixed inputs, including which of them change their argument, and
 * checks that SimpleLeakChecker counts live instances, copies included.
 */
#include "support/TextUtilities.h"

#include "support/SimpleLeakChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextUtilitiesTest, Texts) {
  // Only ASCII letters change; the byte 0xe4 passes through unchanged.
  EXPECT_EQ(toUpper("abc-Z9\xe4"), "ABC-Z9\xe4");
  EXPECT_EQ(eraseAll("\n", "a\nb\n\nc"), "abc");
  EXPECT_EQ(eraseAll("ab", "xabab"), "xbb");
  EXPECT_EQ(collapseBlanks("a  b"), "a b");
  // As expected here, the newline is removed but the spaces around it are not merged.
  EXPECT_EQ(collapseBlanks("a \n b"), "a  b");
  std::string blanks = " \n \n";
  // trim changes its argument in place as well as returning a result, so the next line checks the
  // string itself.
  EXPECT_EQ(trim(blanks), "");
  EXPECT_EQ(blanks, "");
  EXPECT_EQ(collapseBlanks(blanks), "");
  std::string padded = "\n  a   b \n";
  // The returned text has its inner blanks collapsed, while the argument only loses its outer
  // blanks.
  EXPECT_EQ(trim(padded), "a b");
  EXPECT_EQ(padded, "a   b");
  EXPECT_EQ(toString(4294967295u), "4294967295");

  std::string list = "a,b,,c";
  // Empty fields are kept, and split consumes its argument, leaving only the last piece.
  EXPECT_EQ(split(list, ","), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(list, "c");
  std::string arrows = "x->y";
  // The expected pieces show that the two-character separator is not matched as a whole.
  EXPECT_EQ(split(arrows, "->"), (std::vector<std::string>{"x", ">y"}));
}

TEST(TextUtilitiesTest, LiveInstanceCount) {
  const long before = SimpleLeakChecker::liveInstances();
  {
    // The copy counts as a second live instance, and leaving the scope takes the count back to
    // `before`.
    SimpleLeakChecker first;
    SimpleLeakChecker second(first);
    EXPECT_EQ(SimpleLeakChecker::liveInstances(), before + 2);
  }
  EXPECT_EQ(SimpleLeakChecker::liveInstances(), before);
}

} // namespace
