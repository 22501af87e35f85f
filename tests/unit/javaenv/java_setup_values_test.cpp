/*
 * Checks the text helpers of the Java set-up, each through a table of rows compared as exact
 * strings. They build a PATH value with the JDK entries appended or moved to the front, give the
 * fixed CLASSPATH value, and read one variable out of a NAME=value listing. Because the
 * comparisons are exact, the expected texts pin down separators, letter case and trailing
 * semicolons.
 */
#include <gtest/gtest.h>

#include "core/javaenv/environment_store.h"
#include "core/javaenv/java_setup.h"

namespace quillet {
namespace {

// JavaPathValue adds a ';' only when the current value lacks a trailing one. "C:\a;" gains none,
// "C:\a;C:\b" gains one, and an empty value gets no leading separator.
TEST(JavaPathValue, JavaEntriesFollowTheCurrentPathWithExactlyOneSeparator) {
  const struct {
    Text current;
    Text expected;
  } cases[] = {
      {"", "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
      {"C:\\a;", "C:\\a;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
      {"C:\\a;C:\\b", "C:\\a;C:\\b;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
      {"%PATH%", "%PATH%;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
  };
  // Streaming the current value names the failing row in the test output.
  for (const auto& c : cases) EXPECT_EQ(JavaPathValue(c.current), c.expected) << c.current;
}

// JDK entries are matched without regard to letter case and kept once. The result ends in ';' only
// where the input did, as the "%PATH%" row shows, or where a JDK entry ends the list.
TEST(JavaFirstPathValue, PutsTheJdkEntriesFirstAndKeepsTheRestInOrder) {
  const struct {
    Text current;
    Text expected;
  } cases[] = {
      // After a set-up: the entries move from the end to the front.
      {"%PATH%;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;",
       "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;%PATH%;"},
      {"/opt/a;%PATH%;/opt/b;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;/opt/c",
       "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;/opt/a;%PATH%;/opt/b;/opt/c"},
      // Entries written twice (two set-ups) end up once.
      {"%PATH%;%java_home%\\BIN;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;",
       "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;%PATH%;"},
      {"%PATH%", "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;%PATH%"},
      {"", "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
      {"%JAVA_HOME%\\bin;", "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
  };
  for (const auto& c : cases) EXPECT_EQ(JavaFirstPathValue(c.current), c.expected) << c.current;
}

TEST(JavaClassPathValue, IsTheFixedListWithUnexpandedReferences) {
  EXPECT_EQ(JavaClassPathValue(), ".;%JAVA_HOME%\\lib\\dt.jar;%JAVA_HOME%\\lib\\tools.jar;");
}

// A name is matched whatever its letter case, the first matching entry wins and the value is split
// at the first '='. A missing name and an empty listing both give empty text, so absent and empty
// cannot be told apart.
TEST(ValueFromListing, TakesTheFirstEntryOfThatNameWhateverItsLetterCase) {
  const std::vector<Text> listing = {"PATHEXT=.COM;.EXE", "OS=x=y", "PATH=first;", "Path=second",
                                     "=C:=C:\\"};
  EXPECT_EQ(ValueFromListing(listing, "Path"), "first;");
  EXPECT_EQ(ValueFromListing(listing, "os"), "x=y");  // '=' inside a value stays
  EXPECT_EQ(ValueFromListing(listing, "JAVA_HOME"), "");
  EXPECT_EQ(ValueFromListing({}, "Path"), "");
}

}  // namespace
}  // namespace quillet
