// The table converter must give exactly the bytes that iconv (with the same
// replacement rules) gives: checked for every one- and two-byte code page 936
// input, every character of the Basic Multilingual Plane, the tag characters
// and the broken sequences around them. The fuzz target text_table_fuzz
// compares the two on arbitrary input.
#include "core/text/gbk_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/gbk_transcoder.h"
#include "core/text/transcoder.h"
#include "unicode_forms.h"

namespace quillet::detail {
namespace {

const Charset kGbk{"CP936", CharsetKind::kGbk};
const Charset kUnicode[] = {
    {"UTF-8", CharsetKind::kUtf8},
    {"UTF-16LE", CharsetKind::kUtf16Le},
    {"UTF-32LE", CharsetKind::kUtf32Le},
};

// Inputs joined by a line feed: it ends any broken sequence and is no trail
// byte, so each piece converts as it would alone. Batches stay small because
// iconv goes back over its buffer at every stop. On a difference the pieces
// are converted one by one to name the first that differs.
void ExpectSameAsIconv(const std::vector<std::string>& pieces, const Charset& from,
                       const Charset& to, const std::string& separator) {
  constexpr std::size_t kBatch = 512;
  for (std::size_t first = 0; first < pieces.size(); first += kBatch) {
    const std::size_t last = std::min(pieces.size(), first + kBatch);
    std::string joined;
    for (std::size_t k = first; k < last; ++k) joined += pieces[k] + separator;
    std::string byTable;
    std::string byIconv;
    ASSERT_TRUE(Transcode(joined, from, to, byTable));
    ASSERT_TRUE(TranscodeWithIconv(joined, from, to, byIconv));
    if (byTable == byIconv) continue;
    for (std::size_t k = first; k < last; ++k) {
      std::string one;
      std::string reference;
      Transcode(pieces[k], from, to, one);
      TranscodeWithIconv(pieces[k], from, to, reference);
      ASSERT_EQ(one, reference) << from.iconvName << " -> " << to.iconvName << " of "
                                << testing::PrintToString(pieces[k]);
    }
    FAIL() << "outputs differ only when joined";
  }
}

std::string Units16(std::initializer_list<char32_t> units) {
  std::string out;
  for (const char32_t u : units) out += testing_forms::Utf16Of(std::u32string(1, u));
  return out;
}

std::string In(const Charset& charset, char32_t c) {
  const std::u32string one(1, c);
  switch (charset.kind) {
    case CharsetKind::kUtf8:
      return testing_forms::Utf8Of(one);
    case CharsetKind::kUtf16Le:
      return testing_forms::Utf16Of(one);
    default:
      return testing_forms::Utf32Of(one);
  }
}

TEST(GbkTable, IsReadFromIconv) {
  ASSERT_TRUE(Gbk936().usable());
  long mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail != 0x7F && Gbk936().Pair(static_cast<std::uint8_t>(lead),
                                         static_cast<std::uint8_t>(trail)) != 0xFFFD) {
        ++mapped;
      }
    }
  }
  // Microsoft's table has 21,920 codes: 128 ASCII, 0x80 and 21,791 pairs.
  EXPECT_EQ(mapped, 21791);
  EXPECT_EQ(Gbk936().Single(0x80), 0x20AC);
  EXPECT_EQ(Gbk936().Encoded(0x20AC), 0x80);
  EXPECT_EQ(Gbk936().Encoded(0x4E2D), 0xD0D6);  // 中 is D6 D0, the first byte low
  EXPECT_EQ(Gbk936().Encoded(0x30FB), '?');
  EXPECT_EQ(GbkTable::EncodedLength(0x80), 1u);
  EXPECT_EQ(GbkTable::EncodedLength(0xD0D6), 2u);
}

TEST(GbkTable, EveryOneAndTwoByteInputDecodesAsIconvDoes) {
  std::vector<std::string> pieces;
  for (unsigned b1 = 1; b1 < 0x100; ++b1) {
    pieces.push_back(std::string(1, static_cast<char>(b1)));
    for (unsigned b2 = 1; b2 < 0x100; ++b2) {
      const std::string two{static_cast<char>(b1), static_cast<char>(b2)};
      pieces.push_back(two);
      pieces.push_back(two + "A");  // a lead byte in second place takes the A as trail
    }
  }
  for (const Charset& to : kUnicode) {
    SCOPED_TRACE(to.iconvName);
    ExpectSameAsIconv(pieces, kGbk, to, "\n");
  }
}

TEST(GbkTable, EveryBmpCharacterAndTheTagsEncodeAsIconvDoes) {
  std::vector<char32_t> chars;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) chars.push_back(c);
  }
  // Beyond: everything becomes "?"; the tags are where iconv needed mending.
  for (char32_t c = 0xE0000; c <= 0xE0080; ++c) chars.push_back(c);
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 0x0FFF) chars.push_back(c);
  chars.push_back(0x10FFFF);
  for (const Charset& from : kUnicode) {
    SCOPED_TRACE(from.iconvName);
    std::vector<std::string> pieces;
    for (const char32_t c : chars) pieces.push_back(In(from, c));
    ExpectSameAsIconv(pieces, from, kGbk, In(from, '\n'));
  }
}

TEST(GbkTable, BrokenUnicodeInputEncodesAsIconvDoes) {
  // UTF-8: every byte from 0x80 up followed by every second byte, and the
  // lead bytes with two and three more bytes from the edges of the ranges.
  std::vector<std::string> utf8;
  const unsigned edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF4};
  for (unsigned b1 = 0x80; b1 < 0x100; ++b1) {
    utf8.push_back(std::string(1, static_cast<char>(b1)));
    for (unsigned b2 = 1; b2 < 0x100; ++b2) {
      utf8.push_back({static_cast<char>(b1), static_cast<char>(b2)});
    }
    for (const unsigned b2 : edges) {
      for (const unsigned b3 : edges) {
        const std::string three{static_cast<char>(b1), static_cast<char>(b2),
                                static_cast<char>(b3)};
        utf8.push_back(three);
        for (const unsigned b4 : edges) utf8.push_back(three + static_cast<char>(b4));
      }
    }
  }
  ExpectSameAsIconv(utf8, kUnicode[0], kGbk, "\n");

  // UTF-16: every surrogate alone, before each kind of unit, and at the end.
  std::vector<std::string> utf16;
  for (char32_t s = 0xD800; s <= 0xDFFF; ++s) {
    for (const char32_t next : {0x41u, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x4E2Du}) {
      utf16.push_back(Units16({s, next}));
    }
    utf16.push_back(Units16({s}));
  }
  ExpectSameAsIconv(utf16, kUnicode[1], kGbk, Units16({'\n'}));

  // UTF-32: values no character has.
  std::vector<std::string> utf32;
  for (const char32_t v : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
    utf32.push_back(testing_forms::Utf32Of(std::u32string(1, v)));
  }
  ExpectSameAsIconv(utf32, kUnicode[2], kGbk, In(kUnicode[2], '\n'));
}

TEST(GbkTable, CutInputEndsAsIconvEndsIt) {
  const struct {
    std::string input;
    Charset from;
    Charset to;
  } cases[] = {
      {"\xD6", kGbk, kUnicode[0]},         {"a\xE4\xB8", kUnicode[0], kGbk},
      {"\xF0\x80", kUnicode[0], kGbk},     {"\x41\x00\x00\xD8", kUnicode[1], kGbk},
      {"\x41\x00\x42", kUnicode[1], kGbk}, {"\x41\x00\x00\x00\x42", kUnicode[2], kGbk},
  };
  for (const auto& c : cases) {
    std::string byTable;
    std::string byIconv;
    ASSERT_TRUE(Transcode(c.input, c.from, c.to, byTable));
    ASSERT_TRUE(TranscodeWithIconv(c.input, c.from, c.to, byIconv));
    EXPECT_EQ(byTable, byIconv) << testing::PrintToString(c.input);
  }
}

// The converter into a caller's buffer writes what the string converter
// writes, and says "reversible" exactly when converting back gives the input:
// for every one- and two-byte input, alone and inside longer text (where the
// eight-byte steps take it), and for a long text with one broken byte at
// either end.
TEST(GbkTable, IntoBufferMatchesAndKnowsWhenTheWayBackIsExact) {
  std::vector<std::string> inputs;
  for (unsigned b1 = 1; b1 < 0x100; ++b1) {
    inputs.push_back(std::string(1, static_cast<char>(b1)));
    for (unsigned b2 = 1; b2 < 0x100; ++b2) {
      const std::string two{static_cast<char>(b1), static_cast<char>(b2)};
      inputs.push_back(two);
      if (b2 % 17 == 0) inputs.push_back("abc" + two + "\xD6\xD0xyz\xB0\xA1");
    }
  }
  const std::string longText = [] {
    std::string t;
    for (int k = 0; k < 300; ++k) t += "ab\xD6\xD0 \xCE\xC4<p>\xA6\xA1";
    return t;
  }();
  inputs.push_back(longText);
  inputs.push_back(longText + "\xD6");
  inputs.push_back("\xFF" + longText);
  inputs.push_back(longText + "\x81\x7F" + longText);
  long reversibleCount = 0;
  for (const std::string& in : inputs) {
    std::string expected;
    ASSERT_TRUE(Transcode(in, kGbk, kUnicode[0], expected));
    std::vector<char> buffer(GbkToUtf8Room(in.size()));
    bool reversible = false;
    std::size_t textSize = 0;
    const std::size_t written = GbkTextToUtf8Into(in, buffer.data(), &reversible, &textSize);
    ASSERT_NE(written, kNoTable);
    ASSERT_EQ(textSize, in.size());
    const std::string got(buffer.data(), written);
    ASSERT_EQ(got, expected) << testing::PrintToString(in);
    std::string back;
    ASSERT_TRUE(Transcode(got, kUnicode[0], kGbk, back));
    ASSERT_EQ(reversible, back == in) << testing::PrintToString(in);
    reversibleCount += reversible;
  }
  // A zero byte ends the text wherever it stands: in a long ASCII run, in a
  // step of eight, after a lead byte (which then stands alone), at the start.
  const struct {
    std::string input;
    std::size_t textSize;
  } cut[] = {
      {std::string(100, 'a') + '\0' + "bc", 100},
      {std::string(37, 'a') + '\0' + std::string(50, 'b'), 37},
      {"ab\xD6\xD0" + std::string(1, '\0') + "\xCE\xC4" + std::string(40, 'x'), 4},
      {"a\xD6" + std::string(1, '\0') + "\xD0" + std::string(40, 'x'), 2},
      {std::string(1, '\0') + longText, 0},
      {longText + '\0' + longText, longText.size()},
  };
  for (const auto& c : cut) {
    std::vector<char> buffer(GbkToUtf8Room(c.input.size()));
    bool reversible = false;
    std::size_t textSize = 99;
    const std::size_t written = GbkTextToUtf8Into(c.input, buffer.data(), &reversible, &textSize);
    EXPECT_EQ(textSize, c.textSize) << testing::PrintToString(c.input);
    std::string expected;
    ASSERT_TRUE(Transcode(c.input.substr(0, c.textSize), kGbk, kUnicode[0], expected));
    EXPECT_EQ(std::string(buffer.data(), written), expected) << testing::PrintToString(c.input);
  }
  // Both answers occur: the check above is not one-sided.
  EXPECT_GT(reversibleCount, 21791);
  EXPECT_LT(reversibleCount, static_cast<long>(inputs.size()));
}

}  // namespace
}  // namespace quillet::detail
