// Hostile and unusual input: malformed and truncated text, deep nesting, huge
// documents, the script literal forms that are accepted and those that are not.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/script/json_object.h"
#include "core/text/text.h"

namespace quillet {
namespace {

TEST(JsonObjectInput, MalformedTextFailsWithNullRoot) {
  const char* cases[] = {
      "{",         "[1,",         R"({"a":})", R"({"a" 1})", "[1 2]",    "tru",
      "nul",       "01",          "1.",        ".5",         "+1",       "[1,]",
      "{,}",       R"({"a":1,})", "\"abc",     "'abc",       "\"a\nb\"", R"("\u12")",
      R"("\x4")",  "{a b:1}",     "[1]x",      "/*c*/1",     "0x10",     "NaN",
      "undefined", "1e",          "-",         "[}",         "{]",       "\"\\",
      "{\"a\"",    "{\"a\":",     "[[[]]",     "true false", "{1a:2}",   "Infinity",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    JsonObject o;
    EXPECT_FALSE(o.Parse(text));
    EXPECT_EQ(o.ToText(), "null");
    JsonObject l;
    EXPECT_FALSE(l.Parse(text, true));
    EXPECT_EQ(l.ToText(), "null");
  }
}

TEST(JsonObjectInput, ScriptLiteralFormsAccepted) {
  const std::pair<const char*, const char*> cases[] = {
      {"{a:1}", R"({"a":1})"},
      {"{'a':'b'}", R"({"a":"b"})"},
      {"{$x_1:true,_:null}", R"({"$x_1":true,"_":null})"},
      {"{1:2,1.5:3}", R"({"1":2,"1.5":3})"},
      {R"(['it\'s',"say \"hi\""])", R"(["it's","say \"hi\""])"},
      {R"(["\x41\v\0"])", R"(["A\u000b\u0000"])"},
      {"[\"a\\\nb\"]", R"(["ab"])"},
      {"[\"tab\there\"]", R"(["tab\there"])"},
      {"\v[1]\f", "[1]"},
      {R"(["\q\/"])", R"(["q/"])"},
  };
  for (const auto& [text, json] : cases) {
    SCOPED_TRACE(text);
    JsonObject o;
    EXPECT_TRUE(o.Parse(text));
    EXPECT_EQ(o.ToText(), json);
  }
}

// Octal escapes mean what a script literal makes of them: up to three digits
// while the value stays below 0400; \8 and \9 are the digits themselves.
TEST(JsonObjectInput, OctalEscapesAsAScriptLiteralReadsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(["\1"])", R"(["\u0001"])"},     {R"(["\01"])", R"(["\u0001"])"},
      {R"(["\0"])", R"(["\u0000"])"},     {R"(["\000"])", R"(["\u0000"])"},
      {R"(["\0000"])", R"(["\u00000"])"}, {R"(["\08"])", R"(["\u00008"])"},
      {R"(["\18"])", R"(["\u00018"])"},   {R"(["\12"])", R"(["\n"])"},
      {R"(["\101\102"])", R"(["AB"])"},   {R"(["\1010"])", R"(["A0"])"},
      {R"(["\400"])", R"([" 0"])"},       {R"(["\456"])", R"(["%6"])"},
      {R"(["\477"])", R"(["'7"])"},       {R"(["\8\9"])", R"(["89"])"},
      {R"({'\141':1})", R"({"a":1})"},
  };
  for (const auto& [text, json] : cases) {
    SCOPED_TRACE(text);
    JsonObject o;
    EXPECT_TRUE(o.Parse(text));
    EXPECT_EQ(o.ToText(), json);
  }
  JsonObject o;
  ASSERT_TRUE(o.Parse(R"({"a":"x\1y"})"));
  EXPECT_EQ(o.GetText("a"), "x\x01y");
}

// The ideographic space (U+3000, A1 A1) is white space to a script: between
// tokens it separates them, inside a quoted text it stays.
TEST(JsonObjectInput, IdeographicSpaceBetweenTokensIsWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"{a　:1}", R"({"a":1})"},       {"　{　a　:　1　,　b:2　}　", R"({"a":1,"b":2})"},
      {"[1　,　2　]", "[1,2]"},        {"[true　,false　,null　]", "[true,false,null]"},
      {"{'a　':1}", R"({"a　":1})"},   {R"(["a　"])", R"(["a　"])"},
      {"{中文　:1}", R"({"中文":1})"},
  };
  for (const auto& [text, json] : cases) {
    SCOPED_TRACE(text);
    JsonObject o;
    EXPECT_TRUE(o.Parse(Gbk(text)));
    EXPECT_EQ(o.ToText(), Gbk(json));
  }
  JsonObject o;
  ASSERT_TRUE(o.Parse(Gbk("{a　:1}")));
  EXPECT_EQ(o.GetText("a"), "1");
  EXPECT_EQ(o.GetText(Gbk("a　")), "1");  // a path is a script expression too
  // In evaluate mode a text's content is read as a statement, with the same
  // white space around it.
  EXPECT_TRUE(o.Parse(Gbk(R"("　[1]　")")));
  EXPECT_EQ(o.ToText(), "[1]");
  EXPECT_FALSE(o.Parse(Gbk(R"("　")")));
  EXPECT_EQ(o.ToText(), "");
  EXPECT_FALSE(o.Parse(Gbk("[1　2]")));
}

// A surrogate without its partner is one UTF-16 unit that code page 936 lacks:
// one "?". Two halves that meet form one character.
TEST(JsonObjectInput, LoneSurrogateEscapeIsOneQuestionMark) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(["\uD800"])", "?"},
      {R"(["x\ud800y"])", "x?y"},
      {R"(["\udc00"])", "?"},
      {R"(["\ud800\ud800"])", "??"},
      {R"(["\udc00\ud800"])", "??"},
      {R"(["\ud83d\ude00"])", "?"},
      {"[\"\\ud83d\\\n\\ude00\"]", "?"},  // joined across a line continuation
  };
  for (const auto& [text, result] : cases) {
    SCOPED_TRACE(text);
    JsonObject o;
    ASSERT_TRUE(o.Parse(text));
    EXPECT_EQ(o.GetText("[0]"), result);
    EXPECT_EQ(o.ToText(), std::string("[\"") + result + "\"]");
  }
}

TEST(JsonObjectInput, EveryProperPrefixOfADocumentFails) {
  const std::string doc =
      Gbk(R"({"a":[1,-2.5e3,{"b":"c\"\u4e2d"}],"d":"中文","e":[true,false,null]})");
  JsonObject whole;
  ASSERT_TRUE(whole.Parse(doc));
  for (std::size_t n = 0; n < doc.size(); ++n) {
    SCOPED_TRACE(n);
    JsonObject o;
    EXPECT_FALSE(o.Parse(doc.substr(0, n), true));
  }
}

std::string Nested(int depth, const char* open, const char* close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += "1";
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonObjectInput, NestingIsLimited) {
  JsonObject o;
  EXPECT_TRUE(o.Parse(Nested(512, "[", "]")));
  EXPECT_EQ(o.ToText(), Nested(512, "[", "]"));
  EXPECT_FALSE(o.Parse(Nested(513, "[", "]")));
  EXPECT_TRUE(o.Parse(Nested(512, "{\"a\":", "}")));
  EXPECT_FALSE(o.Parse(Nested(513, "{\"a\":", "}")));
  // Far beyond any sensible depth: a failure, not a stack overflow.
  EXPECT_FALSE(o.Parse(std::string(1000000, '[')));
  EXPECT_FALSE(o.Parse(Nested(200000, "{a:", "}")));
  EXPECT_EQ(o.ToText(), "null");
}

TEST(JsonObjectInput, EditsCannotNestBeyondTheLimit) {
  JsonObject o;
  ASSERT_TRUE(o.SetJson("a", Nested(511, "[", "]")));
  EXPECT_FALSE(o.SetJson("b", Nested(512, "[", "]")));
  EXPECT_FALSE(o.SetJson("a[0]", Nested(511, "[", "]")));
  EXPECT_FALSE(o.AddMember(Nested(511, "[", "]"), "c", true));
  EXPECT_FALSE(o.SetValue("a", Nested(512, "[", "]"), true));
  EXPECT_EQ(o.GetType("b"), 0);
  // Whatever was built can be copied out again.
  EXPECT_EQ(o.GetObject("").ToText(), o.ToText());
}

TEST(JsonObjectInput, HugeDocument) {
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) {
    if (i) text += ',';
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"n" + std::to_string(i) + "\"}";
  }
  text += "]";
  JsonObject o;
  ASSERT_TRUE(o.Parse(text));
  EXPECT_EQ(o.GetCount(""), 200000);
  EXPECT_EQ(o.GetText("[199999].name"), "n199999");
  EXPECT_EQ(o.ToText(), text);
  const std::string longText = "\"" + std::string(5000000, 'x') + "\"";
  EXPECT_TRUE(o.Parse(longText, true));
  EXPECT_EQ(o.GetText("").size(), 5000000u);
}

TEST(JsonObjectInput, ZeroByteEndsArgumentAndResultTexts) {
  JsonObject o;
  EXPECT_TRUE(o.Parse(std::string("[1]\0garbage", 11)));
  EXPECT_EQ(o.ToText(), "[1]");
  o.Parse(R"({"s":"ab\u0000cd"})");
  EXPECT_EQ(o.GetText("s"), "ab");
  EXPECT_EQ(o.ToText(), R"({"s":"ab\u0000cd"})");
}

TEST(JsonObjectInput, InvalidCodePage936BytesAreReplaced) {
  JsonObject o;
  // 0x81 0x20 is no character; the bytes become a replacement, not a failure.
  ASSERT_TRUE(o.Parse(std::string("{\"s\":\"a\x81 b\"}")));
  const Text s = o.GetText("s");
  EXPECT_EQ(s.front(), 'a');
  EXPECT_EQ(s.back(), 'b');
  EXPECT_NE(s.find('?'), std::string::npos);
}

std::uint64_t Bits(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// Every number literal reads as the double nearest to it, bit for bit the one
// the standard library's conversion gives: the hard cases by name, and many
// made-up literals of every length and scale.
TEST(JsonObjectInput, NumbersReadAsTheNearestDouble) {
  std::vector<std::string> literals = {
      "0",
      "-0",
      "0.0",
      "-0e5",
      "1",
      "0.1",
      "0.3",
      "1e23",
      "8.98846567431158e307",
      "9007199254740993",
      "9007199254740995",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551615",
      "123456789012345678901234567890",
      "2.2250738585072011e-308",
      "2.2250738585072014e-308",
      "4.9e-324",
      "1e-400",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "1e400",
      "-65.613616999999977",
      "43.420273000000009",
      "0.000000000000000000000000001",
      "7.1e-10",
      "1.00000000000000011102230246251565404236316680908203125",
      "2.00000000000000044408920985006261616945266723632812500000001",
      "5e-324",
      "1448997445238699",
      "3.0540315e-28",
      "1e27",
      "123456789012345678e-27"};
  std::mt19937_64 random(20261213);
  for (int i = 0; i < 100000; ++i) {
    std::string digits = std::to_string(random() % 10 + 1);
    const int length = static_cast<int>(random() % 20);
    for (int k = 0; k < length; ++k) digits += static_cast<char>('0' + random() % 10);
    std::string literal = random() % 2 ? "-" : "";
    const std::size_t point = random() % (digits.size() + 1);
    literal += point == 0 ? digits
                          : digits.substr(0, point) +
                                (point < digits.size() ? "." + digits.substr(point) : "");
    if (random() % 2) literal += "e" + std::to_string(static_cast<int>(random() % 70) - 35);
    literals.push_back(literal);
  }
  std::string text = "[";
  for (const std::string& literal : literals) text += literal + ",";
  text.back() = ']';
  JsonObject o;
  ASSERT_TRUE(o.Parse(text));
  ASSERT_EQ(o.GetCount(""), static_cast<long>(literals.size()));
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const std::string& literal = literals[i];
    double expected = 0;
    const char* first = literal.data() + (literal[0] == '-' ? 1 : 0);
    const auto r = std::from_chars(first, literal.data() + literal.size(), expected);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the range of doubles: infinity above, zero below.
      expected = literal.find("e-") != std::string::npos ? 0.0 : HUGE_VAL;
    }
    if (literal[0] == '-') expected = -expected;
    const double read = o.GetNumber("[" + std::to_string(i) + "]");
    ASSERT_EQ(Bits(read), Bits(expected)) << literal;
  }
}

}  // namespace
}  // namespace quillet
