/*
 * Tests how stored variable values, which use %NAME% references, ';' lists and backslashes, become
 * POSIX shell text for a login profile and an environment.d file, and how the stored forms are
 * read back from "# quillet-value" comment lines. Rendering returns an empty optional for names
 * and values the target cannot hold. ParseProfileLines skips any line it does not recognise.
 * UnkeptFolderCharacters reports which characters of a JDK folder would not survive this
 * conversion.
 */
#include "platform/linux/profile_script.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// %X% becomes ${X`}`, with Path mapped to PATH. '\' becomes '/' and ';' becomes ':', and every
// empty element is dropped, so ";;/a;;/b;" gives "/a:/b". '$', backquote and double quote get a
// backslash so they stay literal inside double quotes.
TEST(ShellValue, StoredFormBecomesShellSyntax) {
  const struct {
    const char* stored;
    const char* shell;
  } cases[] = {
      {"%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;", "${JAVA_HOME}/bin:${JAVA_HOME}/jre/bin"},
      {".;%JAVA_HOME%\\lib\\dt.jar;%JAVA_HOME%\\lib\\tools.jar;",
       ".:${JAVA_HOME}/lib/dt.jar:${JAVA_HOME}/lib/tools.jar"},
      {"%PATH%;/opt/x", "${PATH}:/opt/x"},
      {"%Path%", "${PATH}"},  // the system's Path is the shell's PATH
      // Empty elements would put the current folder on the search path.
      {";;/a;;/b;", "/a:/b"},
      {"/usr/lib/jvm/jdk", "/usr/lib/jvm/jdk"},
      // Text that would be code inside double quotes is escaped.
      {"/x/$(reboot)`id`\"q\"", "/x/\\$(reboot)\\`id\\`\\\"q\\\""},
      // A percent sign that starts no reference stays a character.
      {"50%;a%b c%", "50%:a%b c%"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellValue(c.stored), c.shell) << c.stored;
}

// The values come back exactly as stored, including non-ASCII text, spaces and an empty value. The
// parser reads the stored form from the value comments, not from the converted export lines.
TEST(ProfileLines, ReadBackGivesTheValuesExactlyAsStored) {
  const std::vector<ProfileVariable> stored = {
      {"Path", "%PATH%;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;"},
      {"JAVA_HOME", "/opt/jdk 17/中文"},
      {"CLASSPATH", ".;%JAVA_HOME%\\lib\\dt.jar;"},
      {"EMPTY", ""},
  };
  const auto lines = RenderProfileLines(stored);
  ASSERT_TRUE(lines);
  const auto read = ParseProfileLines(*lines);
  ASSERT_EQ(read.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(read[i].name, stored[i].name);
    EXPECT_EQ(read[i].value, stored[i].value);
  }
}

// Path is listed first in the input, yet JAVA_HOME must be exported before the PATH line that
// expands ${JAVA_HOME`}`.
TEST(ProfileLines, ValuesWithoutReferencesAreExportedFirst) {
  const auto lines =
      RenderProfileLines({{"Path", "%PATH%;%JAVA_HOME%\\bin"}, {"JAVA_HOME", "/opt/jdk"}});
  ASSERT_TRUE(lines);
  const auto home = lines->find("export JAVA_HOME=\"/opt/jdk\"\n");
  const auto path = lines->find("export PATH=\"${PATH}:${JAVA_HOME}/bin\"\n");
  ASSERT_NE(home, std::string::npos);
  ASSERT_NE(path, std::string::npos);
  EXPECT_LT(home, path);
}

// Once the empty elements are dropped, ";" leaves nothing, so no export line is written at all.
TEST(ProfileLines, PathThatWouldBeEmptyIsNotExported) {
  const auto lines = RenderProfileLines({{"Path", ";"}});
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->find("export"), std::string::npos);
}

// Refused names are not shell identifiers: one with a space, one with a leading digit, an empty
// name, and one holding ';'. Refused values hold a newline, a carriage return or a zero byte. A
// newline, as the fifth row shows, would turn the rest of the value into a line of its own.
TEST(ProfileLines, NamesAndValuesTheShellCannotHoldAreRefused) {
  const std::vector<std::vector<ProfileVariable>> refused = {
      {{"JAVA HOME", "/x"}},
      {{"1ST", "/x"}},
      {{"", "/x"}},
      {{"A;rm", "/x"}},
      {{"A", "line\nexport EVIL=1"}},
      {{"A", "cr\r"}},
      {{"A", std::string("zero\0byte", 9)}},
  };
  for (const auto& variables : refused) {
    // Each row holds one variable, so its name identifies a failing row.
    EXPECT_FALSE(RenderProfileLines(variables)) << variables[0].name;
  }
}

// Only a "# quillet-value " line carrying a valid NAME=value is read. The value is split at the
// first '=', so "OK=a=b" gives "a=b". A last line without a newline still counts.
TEST(ProfileLines, LinesThatAreNotValueLinesAreIgnored) {
  const auto read = ParseProfileLines(
      "# a comment\nexport X=1\n# quillet-value NOEQUALS\n# quillet-value bad name=1\n"
      "# quillet-value OK=a=b\n# quillet-value LAST=no newline");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "OK");
  EXPECT_EQ(read[0].value, "a=b");
  EXPECT_EQ(read[1].value, "no newline");
}

// All value comments come first, in input order. Then come plain NAME="value" assignments without
// export, with the value that holds no references placed before PATH.
TEST(EnvironmentDLines, AreAssignmentsInTheShellsSyntaxAfterTheValueComments) {
  const auto lines =
      RenderEnvironmentDLines({{"Path", "%PATH%;%JAVA_HOME%\\bin;"}, {"JAVA_HOME", "/opt/jdk 17"}});
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines,
            "# quillet-value Path=%PATH%;%JAVA_HOME%\\bin;\n"
            "# quillet-value JAVA_HOME=/opt/jdk 17\n"
            "JAVA_HOME=\"/opt/jdk 17\"\n"
            "PATH=\"${PATH}:${JAVA_HOME}/bin\"\n");
  EXPECT_FALSE(RenderEnvironmentDLines({{"A", "two\nlines"}}));
}

// Spaces, parentheses and non-ASCII letters pass unchanged. Each reported character appears once,
// in order of first appearance, so "/opt/a;b;c%d%" gives ";%".
TEST(UnkeptFolderCharacters, NamesWhatWouldReachTheSessionsAsAnotherPath) {
  const struct {
    const char* folder;
    const char* unkept;
  } cases[] = {
      {"/usr/lib/jvm/java-17-openjdk-amd64", ""},
      {"/opt/my jdk (17)/中文", ""},
      {"/opt/jdk;semi", ";"},         // a second list element
      {"/opt/%HOME%/jdk", "%"},       // a reference
      {"/opt/back\\slash", "\\"},     // a folder separator
      {"/opt/a:b", ":"},              // splits PATH
      {"/opt/$x/`y`/\"q\"", "$`\""},  // expanded or quoting
      {"/opt/a;b;c%d%", ";%"},        // each once
      {"/opt/tab\there", "\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnkeptFolderCharacters(c.folder), c.unkept) << c.folder;
}

}  // namespace
}  // namespace quillet
