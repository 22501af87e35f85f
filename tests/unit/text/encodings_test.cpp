/*
 * Tests conversion between code page 936 (GBK), UTF-8 and UTF-16LE through every entry point: the
 * Ansi helpers, the code-page MultiByte and Utf16 pair, and ConvertCharset by charset name. All of
 * them must decode and encode alike, follow the same rules for terminators and invalid input, and
 * work from several threads at once. Expected results are built from UTF-32 literals, so the
 * tables state characters rather than hand-written bytes.
 */
#include "core/text/encodings.h"

#include <gtest/gtest.h>

#include <thread>

#include "unicode_forms.h"

namespace quillet {
namespace {

// Builds bytes from small integers for hand-written UTF-16LE units and terminators.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Copies the bytes of a string unchanged.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// UTF-8 and UTF-16LE expectations come from the same UTF-32 text, so the two cannot disagree.
std::string Utf8Of(std::u32string_view chars) { return testing_forms::Utf8Of(chars); }
Bytes Utf16Of(std::u32string_view chars) { return B(testing_forms::Utf16Of(chars)); }

// Code page 936 as Windows reads it (Microsoft's published table), including
// codes where a GB2312-based table would differ and codes without a mapping.
// Every byte 0x81-0xFE starts a two-byte character: with a valid trail byte
// (0x40-0xFE except 0x7F) the pair is one character, mapped or not.
struct GbkDecodeCase {
  const char* name;
  Text gbk;
  std::u32string chars;
};

// A well-formed pair always yields one character: an unmapped pair gives one U+FFFD, and the bytes
// after it decode normally. A lead byte followed by a byte outside the trail range gives U+FFFD
// for the lead alone, and that following byte is then read on its own.
const GbkDecodeCase kGbkDecodeCases[] = {
    {"euro sign", "\x80", U"\u20AC"},
    {"middle dot A1A4", "\xA1\xA4", U"\u00B7"},
    {"em dash A1AA", "\xA1\xAA", U"\u2014"},
    {"horizontal bar A844", "\xA8\x44", U"\u2015"},
    {"compatibility ideograph FE4F", "\xFE\x4F", U"\uFA29"},
    {"user-defined AAA1 keeps the next character", "\xAA\xA1\xD6\xD0", U"\uFFFD\u4E2D"},
    {"unassigned A2AB keeps the ascii after it", "\xA2\xAB\x41\x42", U"\uFFFDAB"},
    {"user-defined F8A1", "\xF8\xA1x", U"\uFFFDx"},
    {"user-defined FEFE", "\xFE\xFEx", U"\uFFFDx"},
    {"unmapped A140", "\xA1\x40x", U"\uFFFDx"},
    {"unassigned A6D9", "\xA6\xD9x", U"\uFFFDx"},
    {"unmapped FE50", "\xFE\x50x", U"\uFFFDx"},
    {"lead before a space", "\x81 x", U"\uFFFD x"},
    {"lead before a digit", "\x81\x30", U"\uFFFD0"},
    {"lead before 7F", "\x81\x7F", U"\uFFFD\u007F"},
    {"lead before FF", "\x81\xFF", U"\uFFFD\uFFFD"},
    {"lead at the end", "a\xD6", U"a\uFFFD"},
    {"byte FF",
     "\xFF"
     "a",
     U"\uFFFDa"},
};

TEST(GbkDecoding, EveryRoutineReadsAPairAsOneCharacter) {
  for (const auto& c : kGbkDecodeCases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = Utf8Of(c.chars);
    Bytes utf16 = Utf16Of(c.chars);
    EXPECT_EQ(AnsiToUtf8(c.gbk), utf8);
    // The true flag omits the terminator. MultiByteToUtf16 always appends one, hence the two zero
    // bytes added before that comparison.
    EXPECT_EQ(AnsiToUtf16(c.gbk, true), utf16);
    EXPECT_EQ(ConvertCharset(c.gbk, "GBK", "UTF-8"), utf8);
    // A declared "gb2312" is decoded with the same GBK table.
    EXPECT_EQ(ConvertCharset(c.gbk, "gb2312", "utf-8"), utf8);  // a page declaring GB2312
    EXPECT_EQ(ConvertCharset(c.gbk, "GBK", "UTF-16LE"), std::string(utf16.begin(), utf16.end()));
    utf16.insert(utf16.end(), {0, 0});
    EXPECT_EQ(MultiByteToUtf16(c.gbk, kCodePageGbk), utf16);
  }
}

// Towards code page 936 every character it cannot represent becomes one "?".
struct GbkEncodeCase {
  const char* name;
  std::u32string chars;
  Text gbk;
};

const GbkEncodeCase kGbkEncodeCases[] = {
    {"euro sign", U"\u20AC", "\x80"},
    {"middle dot", U"\u00B7", "\xA1\xA4"},
    {"em dash", U"\u2014", "\xA1\xAA"},
    {"horizontal bar", U"\u2015", "\xA8\x44"},
    {"compatibility ideograph", U"\uFA29", "\xFE\x4F"},
    {"katakana middle dot", U"a\u30FBb", "a?b"},
    {"private use E000", U"a\uE000b", "a?b"},
    {"replacement character", U"\uFFFD", "?"},
    {"one tag character", U"a\U000E0041b", "a?b"},
    {"tags of a flag emoji", U"\U0001F3F4\U000E0067\U000E0062\U000E007F", "????"},
    {"first and last tag", U"\U000E0000\U000E007F", "??"},
    {"beyond the tags", U"\U000E0100", "?"},
};

TEST(GbkEncoding, EveryCharacterCodePage936LacksBecomesAQuestionMark) {
  for (const auto& c : kGbkEncodeCases) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = Utf8Of(c.chars);
    const Bytes utf16 = Utf16Of(c.chars);
    EXPECT_EQ(Utf16ToAnsi(utf16), c.gbk);
    EXPECT_EQ(Utf16ToMultiByte(utf16, kCodePageGbk), c.gbk);
    EXPECT_EQ(Utf8ToAnsi(utf8), c.gbk);
    // The Bytes-input form must agree with Utf8ToAnsi.
    EXPECT_EQ(Utf8BytesToAnsi(B(utf8)), c.gbk);
    EXPECT_EQ(ConvertCharset(utf8, "UTF-8", "GBK"), c.gbk);
    EXPECT_EQ(ConvertCharset(std::string(utf16.begin(), utf16.end()), "UTF-16LE", "GBK"), c.gbk);
  }
}

TEST(Encodings, TagCharactersBecomeQuestionMarksInOtherLegacyTargetsToo) {
  // ISO-8859-1 holds nothing above U+00FF, so tag characters become "?" there as well.
  EXPECT_EQ(ConvertCharset(Utf8Of(U"a\U000E0041b"), "UTF-8", "ISO-8859-1"), "a?b");
  // A target that holds them keeps them.
  EXPECT_EQ(ConvertCharset(Utf8Of(U"\U000E0041"), "UTF-8", "UTF-16LE"),
            std::string("\x40\xDB\x41\xDC", 4));
}

TEST(AnsiToUtf16, TerminatorRules) {
  // Empty input gives no bytes, not even a terminator. Otherwise, without the flag, a two-byte
  // zero terminator follows.
  EXPECT_EQ(AnsiToUtf16(""), Bytes());
  EXPECT_EQ(AnsiToUtf16("", true), Bytes());
  EXPECT_EQ(AnsiToUtf16("A"), B({0x41, 0, 0, 0}));
  EXPECT_EQ(AnsiToUtf16("A", true), B({0x41, 0}));
  EXPECT_EQ(AnsiToUtf16("\xD6\xD0"
                        "a"),
            B({0x2D, 0x4E, 0x61, 0, 0, 0}));
  // A zero byte ends the input.
  EXPECT_EQ(AnsiToUtf16(std::string_view("a\0b", 3), true), B({0x61, 0}));
  // A leading zero byte leaves empty input, which gets no terminator even by default.
  EXPECT_EQ(AnsiToUtf16(std::string_view("\0b", 2)), Bytes());
}

TEST(Utf16ToAnsi, StopsAtZeroUnitAndIgnoresOddByte) {
  // Utf16ToAnsi reads little-endian units up to the first zero unit and drops an odd trailing
  // byte. Only a whole zero unit ends the text, not a zero low byte. A surrogate pair and a lone
  // surrogate each give one "?".
  const struct {
    const char* name;
    Bytes utf16;
    Text expected;
  } cases[] = {
      {"no terminator", B({0x41, 0, 0x2D, 0x4E}), "A\xD6\xD0"},
      {"zero unit in middle", B({0x41, 0, 0, 0, 0x42, 0}), "A"},
      {"zero unit first", B({0, 0, 0x42, 0}), ""},
      {"odd last byte", B({0x41, 0, 0x42}), "A"},
      {"zero low byte is no terminator", B({0x00, 0x4E}), "\xD2\xBB"},  // U+4E00
      {"empty", Bytes(), ""},
      {"not in code page 936", B({0x3B, 0x04, 0x41, 0}),
       "\xA7\xDD"
       "A"},  // Cyrillic is there
      {"thai is not", B({0x01, 0x0E, 0x41, 0}), "?A"},
      {"emoji pair is one character", B({0x3D, 0xD8, 0x00, 0xDE, 0x41, 0}), "?A"},
      {"lone surrogate", B({0x00, 0xD8, 0x41, 0}), "?A"},
      {"replacement character", B({0xFD, 0xFF}), "?"},
      {"euro sign", B({0xAC, 0x20}), "\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToAnsi(c.utf16), c.expected);
  }
}

TEST(Utf8ToAnsi, Table) {
  // Bytes that no valid sequence could start with, as in F0 80, E0 80, F4 90 or ED A0, give one
  // "?" each. A valid prefix cut short, as E4 B8 or F0 90 80, gives a single "?".
  const struct {
    const char* name;
    Text utf8;
    Text expected;
  } cases[] = {
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"ascii", "abc", "abc"},
      {"invalid byte",
       "a\xFF"
       "b",
       "a?b"},
      {"truncated sequence at end", "a\xE4\xB8", "a?"},
      // At the very end as anywhere else: each broken piece is one "?".
      {"F0 80 at end", "\xF0\x80", "??"},
      {"F0 80 before ascii",
       "\xF0\x80"
       "A",
       "??A"},
      {"E0 80 at end", "\xE0\x80", "??"},
      {"F4 90 at end", "A\xF4\x90", "A??"},
      {"ED A0 at end", "\xED\xA0", "??"},
      {"three of four at end", "\xF0\x90\x80", "?"},
      {"two cut sequences", "\xE4\xB8\xE4\xB8", "??"},
      {"lone lead at end", "\xC2", "?"},
      {"truncated sequence before ascii",
       "\xE4\xB8"
       "a",
       "?a"},
      {"surrogate encoded", "\xED\xA0\x80", "???"},
      {"overlong", "\xC0\xAF", "??"},
      {"not in code page 936", "\xE0\xB8\x81x", "?x"},
      {"zero byte ends", std::string("a\0b", 3), "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.expected);
    EXPECT_EQ(Utf8BytesToAnsi(B(c.utf8)), c.expected);
  }
  // Empty bytes give empty text.
  EXPECT_EQ(Utf8BytesToAnsi(Bytes()), "");
}

TEST(MultiByteToUtf16, CodePages) {
  EXPECT_EQ(MultiByteToUtf16("\xE4\xB8\xAD"), B({0x2D, 0x4E, 0, 0}));
  EXPECT_EQ(MultiByteToUtf16("\xD6\xD0", kCodePageGbk), B({0x2D, 0x4E, 0, 0}));
  // MultiByteToUtf16 appends a terminator even to empty input, unlike AnsiToUtf16.
  EXPECT_EQ(MultiByteToUtf16("", kCodePageUtf8), B({0, 0}));
  // A lone lead byte becomes one U+FFFD, written low byte first.
  EXPECT_EQ(MultiByteToUtf16("\xE4", kCodePageUtf8), B({0xFD, 0xFF, 0, 0}));
  // An unknown code page gives empty output, with no terminator.
  EXPECT_EQ(MultiByteToUtf16("a", 1), Bytes());  // no such code page
}

TEST(Utf16ToMultiByte, CodePages) {
  const Bytes zhong = B({0x2D, 0x4E, 0, 0});
  EXPECT_EQ(Utf16ToMultiByte(zhong), "\xD6\xD0");
  EXPECT_EQ(Utf16ToMultiByte(zhong, kCodePageUtf8), "\xE4\xB8\xAD");
  // A lone surrogate written as UTF-8 becomes the three bytes of U+FFFD.
  EXPECT_EQ(Utf16ToMultiByte(B({0x00, 0xD8}), kCodePageUtf8), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToMultiByte(zhong, 1), "");
}

// Walks every lead from 0x81 to 0xFE and every trail from 0x40 to 0xFE. Each pair that decodes to
// a single real character must encode back to the same two bytes, both from UTF-16 and from UTF-8.
TEST(Encodings, EveryValidDoubleByteCharacterRoundTrips) {
  long checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const Text ch{static_cast<char>(lead), static_cast<char>(trail)};
      const Bytes wide = AnsiToUtf16(ch, true);
      // The size check also skips trail 0x7F, where the pair splits into two characters.
      if (wide == B({0xFD, 0xFF}) || wide.size() != 2) continue;  // not a character
      ++checked;
      ASSERT_EQ(Utf16ToAnsi(wide), ch) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(Utf8ToAnsi(AnsiToUtf8(ch)), ch) << std::hex << lead << ' ' << trail;
    }
  }
  EXPECT_GT(checked, 20000);  // GBK has 21886 characters; a broken table would have far fewer
}

TEST(ConvertCharset, DeclaredCharsets) {
  EXPECT_EQ(ConvertCharset("\xE4\xB8\xAD", "utf-8", "GBK"), "\xD6\xD0");
  EXPECT_EQ(ConvertCharset("\xE4\xB8\xAD", "UTF-8", "gbk"), "\xD6\xD0");
  // Pages declaring GB2312 carry GBK characters outside GB2312 (here 0x81 0x40).
  EXPECT_EQ(ConvertCharset("\x81\x40", "GB2312", "utf-8"), "\xE4\xB8\x82");
  // A Big5 byte that cannot be decoded yields "?" in the GBK output.
  EXPECT_EQ(ConvertCharset("\xA4\xA4", "big5", "GBK"), "\xD6\xD0");
  EXPECT_EQ(ConvertCharset("\xA4\xA4\xFF", "Big5", "gbk"), "\xD6\xD0?");
  // An unknown or null source charset leaves the bytes unchanged.
  EXPECT_EQ(ConvertCharset("abc", "no-such-charset", "gbk"), "abc");
  EXPECT_EQ(ConvertCharset("abc", nullptr, "gbk"), "abc");
}

// Four threads convert 2000 times each. Failures are counted per thread, so no shared counter is
// needed, and any shared conversion state disturbed between threads would show as a mismatch.
TEST(Encodings, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87") != "\xD6\xD0\xCE\xC4" ||
            AnsiToUtf8("\xD6\xD0\xFF") != "\xE4\xB8\xAD\xEF\xBF\xBD") {
          ++failures[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quillet
