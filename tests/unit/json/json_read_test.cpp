// Reading a JsonObject: parse modes, paths, type codes, text and JSON forms,
// the backslash placeholder, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/json_object.h"
#include "core/script/reply_json_object.h"
#include "core/text/text.h"

namespace quillet {
namespace {

// Converts the UTF-8 literal with Gbk before parsing and ignores the result of Parse. Tests that
// need the success flag call Parse themselves.
JsonObject Parsed(std::string_view utf8Json) {
  JsonObject o;
  o.Parse(Gbk(utf8Json));
  return o;
}

// A new object reads as an empty object. Its root path "" has type code 4, the code that TypeCodes
// also expects for "o":{}.
TEST(JsonObjectRead, ConstructedObjectIsEmptyObject) {
  JsonObject o;
  EXPECT_EQ(o.ToText(), "{}");
  EXPECT_EQ(o.GetType(""), 4);
  ReplyJsonObject r;
  EXPECT_EQ(r.ToText(), "{}");
}

TEST(JsonObjectRead, AccountReplyFields) {
  // The same reads run through JsonObject (variant 0) and ReplyJsonObject (variant 1), so both
  // classes must meet every expectation below.
  for (int variant = 0; variant < 2; ++variant) {
    const Text reply = Gbk(R"({"code":200,"msg":{"token":"t0k","name":"张三"}})");
    Text code, token, msg, msgJson;
    int codeType = 0;
    if (variant == 0) {
      JsonObject o;
      ASSERT_TRUE(o.Parse(reply));
      code = o.GetText("code");
      codeType = o.GetType("code");
      token = o.GetText("msg.token");
      msg = o.GetText("msg");
      JsonObject sub = o.GetObject("msg");
      msgJson = sub.ToText();
      sub.Destroy();
    } else {
      ReplyJsonObject o;
      ASSERT_TRUE(o.Parse(reply));
      code = o.GetText("code");
      codeType = o.GetType("code");
      token = o.GetText("msg.token");
      msg = o.GetText("msg");
      msgJson = o.GetObject("msg").ToText();
    }
    EXPECT_EQ(code, "200");
    EXPECT_EQ(codeType, 2);
    EXPECT_EQ(token, "t0k");
    // An object read as plain text gives "[object Object]", while GetObject(...).ToText() gives
    // its JSON form.
    EXPECT_EQ(msg, "[object Object]");
    EXPECT_EQ(msgJson, Gbk(R"({"token":"t0k","name":"张三"})"));
  }
}

// A missing member has type 0, the same as null, but a member of a missing or null value has type
// -1. GetJsonText tells null ("null") apart from missing ("").
TEST(JsonObjectRead, MissingValuesAndMembersOfMissingValues) {
  JsonObject o = Parsed(R"({"a":1,"z":null})");
  EXPECT_EQ(o.GetText("nope"), "");
  EXPECT_EQ(o.GetType("nope"), 0);
  EXPECT_EQ(o.GetText("nope.x"), "");
  EXPECT_EQ(o.GetType("nope.x"), -1);
  EXPECT_EQ(o.GetType("z"), 0);
  EXPECT_EQ(o.GetType("z.x"), -1);
  EXPECT_EQ(o.GetJsonText("z"), "null");
  EXPECT_EQ(o.GetJsonText("nope"), "");
  // A member of a number reads as missing, not as an error.
  EXPECT_EQ(o.GetType("a.x"), 0);
  EXPECT_EQ(o.GetObject("nope").ToText(), "");
}

// Each row gives the Parse result and the ToText output afterwards, first for the default mode and
// then for Parse(text, true).
struct ParseModeCase {
  const char* text;
  bool evaluateResult;
  const char* evaluateToText;
  bool literalResult;
  const char* literalToText;
};

// In the default mode, a JSON string whose contents parse is unwrapped: "\"12.5\"" returns true
// and reads "12.5". Other contents such as "hello" fail and read "null". Parse(text, true) keeps
// strings as written. Empty or blank input reads "" in the default mode but "null" with true.
// ReplyJsonObject must match the default mode row by row.
TEST(JsonObjectRead, EvaluateAndLiteralModes) {
  const ParseModeCase cases[] = {
      {R"({"a":1})", true, R"({"a":1})", true, R"({"a":1})"},
      {"[1,2]", true, "[1,2]", true, "[1,2]"},
      {"12", true, "12", true, "12"},
      {"null", false, "null", false, "null"},
      {"plain words", false, "null", false, "null"},
      {"", false, "", false, "null"},
      {"   ", false, "", false, "null"},
      {R"("[1,2]")", true, "[1,2]", true, R"("[1,2]")"},
      {R"("12.5")", true, "12.5", true, R"("12.5")"},
      {R"("true")", true, "true", true, R"("true")"},
      {R"("null")", false, "null", true, R"("null")"},
      {R"("hello")", false, "null", true, R"("hello")"},
      {R"("{\"a\":1}")", false, "null", true, R"("{\"a\":1}")"},
      {R"("")", false, "", true, R"("")"},
      {R"("'x'")", true, R"("x")", true, R"("'x'")"},
      {R"("[1,")", false, "null", true, R"("[1,")"},
  };
  for (const ParseModeCase& c : cases) {
    SCOPED_TRACE(c.text);
    JsonObject e;
    EXPECT_EQ(e.Parse(c.text), c.evaluateResult);
    EXPECT_EQ(e.ToText(), c.evaluateToText);
    JsonObject l;
    EXPECT_EQ(l.Parse(c.text, true), c.literalResult);
    EXPECT_EQ(l.ToText(), c.literalToText);
    ReplyJsonObject r;
    EXPECT_EQ(r.Parse(c.text), c.evaluateResult);
    EXPECT_EQ(r.ToText(), c.evaluateToText);
  }
}

// After a failed Parse the object reads "null", yet a later Parse succeeds on the same object.
TEST(JsonObjectRead, FailedParseLeavesObjectUsable) {
  JsonObject o;
  EXPECT_FALSE(o.Parse("{bad"));
  EXPECT_EQ(o.ToText(), "null");
  EXPECT_TRUE(o.Parse(R"({"k":"v"})"));
  EXPECT_EQ(o.GetText("k"), "v");
}

// The expected outputs put "da." in front of a path unless the path already starts with an
// existing "da" value. For example "data" becomes "da.data", while "da.a" stays as it is. "da.zz"
// does not exist, so it is prefixed again to "da.da.zz". The result reports whether the rewritten
// path names a value.
TEST(JsonObjectRead, ResolvePathRewrites) {
  JsonObject o = Parsed(R"({"a":{"b":1},"data":2,"arr":[5]})");
  const struct {
    const char* in;
    const char* out;
    bool result;
  } cases[] = {
      {"", "da", true},
      {"[0]", "da[0]", false},
      {"a.b", "da.a.b", true},
      {"data", "da.data", true},
      {"da", "da", true},
      {"da.a", "da.a", true},
      {"da.zz", "da.da.zz", false},
      {"arr[0]", "da.arr[0]", true},
      {"zz", "da.zz", false},
      {"zz.y", "da.zz.y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Text path = c.in;
    EXPECT_EQ(o.ResolvePath(path), c.result);
    EXPECT_EQ(path, c.out);
  }
}

// Paths accept dotted names and bracketed names in either quote, with blanks around tokens, plus
// numeric indexes and "length". Malformed paths give -1: "a..b", an open bracket, the leading-zero
// index "01", a name starting with a digit, and a blank inside a bare name. Out-of-range indexes
// give 0. An array read as text joins its members with commas.
TEST(JsonObjectRead, PathForms) {
  JsonObject o = Parsed(R"({"a":{"b c":[10,{"d":"x"}]},"名字":"张三","arr":[[1,2],[3]]})");
  const struct {
    const char* path;
    const char* text;
    int type;
  } cases[] = {
      {"a['b c'][0]", "10", 2},
      {"a[\"b c\"][1].d", "x", 6},
      {"a[ 'b c' ] [1] . d", "x", 6},
      {"arr[1][0]", "3", 2},
      {"arr[0]", "1,2", 5},
      {"arr.length", "2", 2},
      {"arr[0].length", "2", 2},
      {"arr[5]", "", 0},
      {"arr[-1]", "", 0},
      {"da.arr[1]", "3", 5},
      {"a..b", "", -1},
      {"a[", "", -1},
      {"a[01]", "", -1},
      {"1a", "", -1},
      {"a.b c", "", -1},
      {"[\"a\"]['b c'][0]", "10", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(o.GetText(c.path), c.text);
    EXPECT_EQ(o.GetType(c.path), c.type);
  }
  // Non-ASCII names work both as dotted paths and in brackets once converted with Gbk.
  EXPECT_EQ(o.GetText(Gbk("名字")), Gbk("张三"));
  EXPECT_EQ(o.GetText(Gbk("['名字']")), Gbk("张三"));
}

// The type codes are 0 for null, 1 for a boolean, 2 for a number, 4 for an object, 5 for an array
// and 6 for a string, the empty string included. "" is the root.
TEST(JsonObjectRead, TypeCodes) {
  JsonObject o = Parsed(R"({"s":"x","n":1.5,"b":false,"z":null,"o":{},"a":[],"e":""})");
  const std::pair<const char*, int> cases[] = {{"s", 6}, {"n", 2}, {"b", 1}, {"z", 0},
                                               {"o", 4}, {"a", 5}, {"e", 6}, {"", 4}};
  for (const auto& [path, type] : cases) EXPECT_EQ(o.GetType(path), type) << path;
}

// GetText gives the text form, while GetText(path, true) and GetJsonText give the JSON form. They
// differ for strings, which are quoted, and for null ("" against "null"). Infinite numbers read
// "Infinity" against "null". In text, an array joins its members with commas, with a null member
// empty and an object member as "[object Object]". Numbers look the same in both forms: 1e21 reads
// "1e+21", 0.000001 stays decimal, 1e-7 keeps an exponent and -0 reads "0".
TEST(JsonObjectRead, TextAndJsonForms) {
  JsonObject o =
      Parsed(R"({"big":1e21,"small":1.5e-7,"int":123456789012345680000,"micro":0.000001,)"
             R"("tiny":1e-7,"negzero":-0,"inf":1e400,"ninf":-1e400,"pi":3.14159,"neg":-42,)"
             R"("third":0.3333333333333333,"t":true,"f":false,"s":"x","e":"",)"
             R"("arr":[1,null,"a",[2,3],{},true],"obj":{"k":1},"z":null})");
  const struct {
    const char* path;
    const char* text;
    const char* json;
  } cases[] = {
      {"big", "1e+21", "1e+21"},
      {"small", "1.5e-7", "1.5e-7"},
      {"int", "123456789012345680000", "123456789012345680000"},
      {"micro", "0.000001", "0.000001"},
      {"tiny", "1e-7", "1e-7"},
      {"negzero", "0", "0"},
      {"inf", "Infinity", "null"},
      {"ninf", "-Infinity", "null"},
      {"pi", "3.14159", "3.14159"},
      {"neg", "-42", "-42"},
      {"third", "0.3333333333333333", "0.3333333333333333"},
      {"t", "true", "true"},
      {"f", "false", "false"},
      {"s", "x", "\"x\""},
      {"e", "", "\"\""},
      {"arr", "1,,a,2,3,[object Object],true", R"([1,null,"a",[2,3],{},true])"},
      {"obj", "[object Object]", R"({"k":1})"},
      {"z", "", "null"},
      {"missing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(o.GetText(c.path), c.text);
    EXPECT_EQ(o.GetText(c.path, true), c.json);
    EXPECT_EQ(o.GetJsonText(c.path), c.json);
  }
}

TEST(JsonObjectRead, StringifyEscapes) {
  const struct {
    const char* input;   // JSON text of one string (UTF-8)
    const char* output;  // ToText (as UTF-8, converted to GBK for the comparison)
  } cases[] = {
      {R"("\b\t\n\f\r\"\\/")", R"("\b\t\n\f\r\"\\/")"},
      {R"("\u0000\u0001\u001f\u001F")", R"("\u0000\u0001\u001f\u001f")"},
      {R"("\u007f\u0080\u009f\u00ad")", R"("\u007f\u0080\u009f\u00ad")"},
      {R"("\u0600\u0604\u0605\u070f")", "\"\\u0600\\u0604\xd8\x85\\u070f\""},
      {R"("\u17b4\u17b5\u200b\u200c\u200f\u2010")",
       "\"\\u17b4\\u17b5\xe2\x80\x8b\\u200c\\u200f\xe2\x80\x90\""},
      {R"("\u2028\u202f\u2030\u205f\u2060\u206f")",
       "\"\\u2028\\u202f\xe2\x80\xb0\xe2\x81\x9f\\u2060\\u206f\""},
      {R"("\ufeff\ufff0\uffff\uFFFD")", R"("\ufeff\ufff0\uffff\ufffd")"},
      {R"("\u0041\u4e2d文")", "\"A中文\""},
      {"\"\x7f\"", R"("\u007f")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    JsonObject o;
    ASSERT_TRUE(o.Parse(Gbk(c.input), true));
    // Characters written as they are but missing from code page 936 (U+0605,
    // U+200B, U+205F) reach the caller as "?", which Gbk() of the raw character
    // gives too.
    const Text expected = Gbk(c.output);
    // The comparison is made in GBK, so the expected UTF-8 output goes through Gbk as well.
    EXPECT_EQ(o.ToText(), expected);
  }
}

// A character outside code page 936 reads as a single "?". This holds both for a valid surrogate
// pair and for a lone surrogate.
TEST(JsonObjectRead, CharactersOutsideCodePage936BecomeQuestionMarks) {
  JsonObject o = Parsed(R"({"e":"a\ud83d\ude00b","lone":"x\ud800y","c":"中"})");
  EXPECT_EQ(o.GetText("e"), "a?b");
  EXPECT_EQ(o.GetText("c"), Gbk("中"));
  EXPECT_EQ(o.GetText("lone"), "x?y");
}

// Members keep their parse order, including numeric-looking names, so "10" stays before "2". A
// repeated name keeps its first position but takes the last value, and ToText drops the whitespace
// between tokens.
TEST(JsonObjectRead, MemberOrderAndRepeatedNames) {
  EXPECT_EQ(Parsed(R"({"b":1,"a":2,"10":3,"2":4})").ToText(), R"({"b":1,"a":2,"10":3,"2":4})");
  EXPECT_EQ(Parsed(R"({"a":1,"b":2,"a":3})").ToText(), R"({"a":3,"b":2})");
  EXPECT_EQ(Parsed(" { \"a\" : [ 1 , 2 ] ,\n\t\"b\" : { } } ").ToText(), R"({"a":[1,2],"b":{}})");
}

TEST(JsonObjectRead, LargeObjectKeepsOrderAndFindsMembers) {
  std::string text = "{";
  for (int i = 0; i < 300; ++i) {
    // i counts up while the names count down: i = 0 writes "k299":0, and i = 299 writes "k0":299.
    text += (i ? ",\"k" : "\"k") + std::to_string(299 - i) + "\":" + std::to_string(i);
  }
  text += ",\"k5\":-1}";
  JsonObject o;
  ASSERT_TRUE(o.Parse(text));
  EXPECT_EQ(o.GetText("k299"), "0");
  EXPECT_EQ(o.GetText("k5"), "-1");
  std::vector<Text> names;
  // The final "k5":-1 overwrites the earlier k5 rather than adding a member, so there are still
  // 300 names, in first-seen order.
  ASSERT_EQ(o.GetNames(names), 300);
  EXPECT_EQ(names.front(), "k299");
  EXPECT_EQ(names.back(), "k0");
  EXPECT_TRUE(o.Delete("k150"));
  EXPECT_EQ(o.GetType("k150"), 0);
  // k149 was written with i = 150, and it is still found after its neighbour k150 is deleted.
  EXPECT_EQ(o.GetText("k149"), "150");
}

// A backslash parsed from JSON is a real one and ToText escapes it. A backslash stored through
// SetValue acts as a placeholder, which ToText and GetText(path, true) write without escaping.
TEST(JsonObjectRead, ParsedBackslashIsRealSetValueBackslashIsPlaceholder) {
  JsonObject o = Parsed(R"({"p":"C:\\dir"})");
  EXPECT_EQ(o.GetText("p"), "C:\\dir");
  EXPECT_EQ(o.ToText(), R"({"p":"C:\\dir"})");

  JsonObject s;
  ASSERT_TRUE(s.SetValue("p", "C:\\dir"));
  EXPECT_EQ(s.GetText("p"), "C:\\dir");
  EXPECT_EQ(s.ToText(), R"({"p":"C:\dir"})");
  EXPECT_EQ(s.GetText("p", true), R"("C:\dir")");

  // The copy reads "\n" of C:\new as a line feed.
  JsonObject t;
  t.SetValue("o.p", "x");  // member of a missing value: fails
  EXPECT_EQ(t.ToText(), "{}");
  t.SetJson("o", "{}");
  ASSERT_TRUE(t.SetValue("o.p", "C:\\new"));
  EXPECT_EQ(t.GetObject("o").GetText("p"), "C:\new");
  std::vector<Text> values;
  ASSERT_EQ(t.GetNodeValues(values, "o"), 1);
  // GetNodeValues gives "?" where GetObject(...).GetText gave the character after "C:".
  EXPECT_EQ(values[0], "C:?new");
}

TEST(JsonObjectRead, EscapedPlaceholderComesBackAsBackslash) {
  JsonObject o = Parsed(R"({"s":"a\u2400b","arr":["\u2400"]})");
  EXPECT_EQ(o.GetText("s"), "a\\b");
  EXPECT_EQ(o.GetText("s", true), R"("a\b")");
  EXPECT_EQ(o.GetText("arr"), "\\");
  EXPECT_EQ(o.GetMemberText(0, "arr"), "\\");
  EXPECT_EQ(o.ToText(), R"({"s":"a\b","arr":["\"]})");
  std::vector<Text> values;
  ASSERT_EQ(o.GetNodeValues(values, "", true), 2);
  EXPECT_EQ(values[0], "a?b");
  EXPECT_EQ(values[1], "?");
}

// Copy() and the copy constructor share one engine, so a write through b shows in a and in c.
// Parse on b gives b an engine of its own, and after that writes no longer cross between them.
// Objects returned by GetObject and GetMemberObject do not write back to their parent. Destroy on
// c leaves a, which shares its engine, still readable.
TEST(JsonObjectRead, CopiesShareUntilParsed) {
  JsonObject a = Parsed(R"({"o":{"k":1}})");
  JsonObject b = a.Copy();
  JsonObject c = a;  // the copy constructor shares as well
  ASSERT_TRUE(b.SetValue("x", "1"));
  EXPECT_EQ(a.GetText("x"), "1");
  EXPECT_EQ(c.GetText("x"), "1");
  EXPECT_EQ(a.GetEngine(), b.GetEngine());

  ASSERT_TRUE(b.Parse(R"({"y":2})"));
  EXPECT_NE(a.GetEngine(), b.GetEngine());
  a.SetValue("z", "3");
  EXPECT_EQ(b.GetText("z"), "");
  EXPECT_EQ(c.GetText("z"), "3");

  JsonObject sub = a.GetObject("o");
  sub.SetValue("k", "changed");
  EXPECT_EQ(a.GetText("o.k"), "1");
  JsonObject member = Parsed("[[1]]").GetMemberObject(0);
  EXPECT_EQ(member.ToText(), "[1]");

  c.Destroy();
  EXPECT_EQ(a.GetText("z"), "3");
  EXPECT_EQ(c.ToText(), "");
}

// ReplyJsonObject shares the same way. GetObject("") on the root returns a copy whose writes do
// not reach a, and after b.Parse a no longer sees b's writes.
TEST(JsonObjectRead, ReplyCopiesShareUntilParsed) {
  ReplyJsonObject a;
  a.Parse(R"({"n":1})");
  ReplyJsonObject b = a.Copy();
  b.SetNumber("n", 2);
  EXPECT_EQ(a.GetText("n"), "2");
  ReplyJsonObject sub = a.GetObject("");
  sub.SetNumber("n", 3);
  EXPECT_EQ(a.GetText("n"), "2");
  b.Parse("{}");
  b.SetNumber("n", 4);
  EXPECT_EQ(a.GetText("n"), "2");
}

// After Destroy, every call fails or returns its empty value: GetType gives -1 and GetEngine gives
// nullptr. GetNames also clears its output vector. Initialize makes the object usable again as an
// empty object.
TEST(JsonObjectRead, DestroyedObjectFailsEverywhere) {
  JsonObject o = Parsed(R"({"a":[1]})");
  o.Destroy();
  std::vector<Text> out{"stale"};
  EXPECT_FALSE(o.Parse("{}"));
  EXPECT_EQ(o.ToText(), "");
  EXPECT_EQ(o.GetType("a"), -1);
  EXPECT_EQ(o.GetText("a"), "");
  EXPECT_FALSE(o.SetValue("a", "x"));
  EXPECT_FALSE(o.AddMember("x", "a"));
  EXPECT_EQ(o.GetNames(out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(o.GetNumber("a"), 0);
  EXPECT_FALSE(o.Clear());
  EXPECT_EQ(o.GetEngine(), nullptr);
  o.Initialize();
  EXPECT_EQ(o.ToText(), "{}");
}

}  // namespace
}  // namespace quillet
