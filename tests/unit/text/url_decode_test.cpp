/*
 * Checks UrlDecode against a table of inputs and the exact bytes expected back. The cases cover
 * good escapes, malformed or cut escapes, a decoded zero, double-byte text passing through
 * untouched, and escaped UTF-8 whose broken sequences come out as question marks.
 */
#include <gtest/gtest.h>

#include "core/text/encodings.h"

namespace quillet {
namespace {

TEST(UrlDecode, Table) {
  const struct {
    const char* name;
    Text text;
    // fromUtf8 says whether the decoded bytes are read as UTF-8 and converted; when it is false
    // the bytes stay as they decode.
    bool fromUtf8;
    Text expected;
  } cases[] = {
      {"escape", "%41", false, "A"},
      {"space and plus", "a%20b+c", false, "a b+c"},
      {"lower case digits", "%e4%b8%ad", false, "\xE4\xB8\xAD"},
      {"not hex", "%zz", false, "\xDE"},
      {"first not hex", "%G1", false, "\xE1"},
      {"one digit at end", "%4", false, "\x40"},
      {"lone percent at end", "ab%", false, "ab"},
      {"decoded zero adds nothing", "a%00b", false, "ab"},
      {"second digit not hex", "%4z", false, "\x3E"},
      {"double byte passes", "\xD6\xD0%41", false,
       "\xD6\xD0"
       "A"},
      {"percent consumes two bytes", "%%41", false,
       "\xE4"
       "1"},
      {"utf8", "%E4%B8%AD", true, "\xD6\xD0"},
      {"utf8 mixed", "x%E6%96%87+", true, "x\xCE\xC4+"},
      {"utf8 broken", "%E4%B8", true, "?"},
      {"utf8 broken pieces at end", "%F0%80", true, "??"},
      {"utf8 broken pieces before ascii", "%F0%80A", true, "??A"},
      {"empty", "", false, ""},
  };
  for (const auto& c : cases) {
    // The rows carry no other label, so the trace puts the case name on any failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UrlDecode(c.text, c.fromUtf8), c.expected);
  }
}

}  // namespace
}  // namespace quillet
