// Editing and listing: SetValue, SetJson, merges, array edits, Delete,
// numbers, names, counts and leaf values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/script/json_object.h"
#include "core/script/reply_json_object.h"
#include "core/text/text.h"

namespace quillet {
namespace {

// Test sources are UTF-8, so each literal passes through Gbk before parsing. The parse result is
// ignored, so a bad literal shows up as failed expectations further on.
JsonObject Parsed(std::string_view utf8Json) {
  JsonObject o;
  o.Parse(Gbk(utf8Json));
  return o;
}

// GetNames returns the count and replaces the vector's contents, so "stale" must vanish. A
// non-object or missing path gives zero names. A name holding CR LF lists as two, and an empty
// name is dropped when last but kept when first, as a line-split joined listing would give.
TEST(JsonObjectEdit, GetNames) {
  const struct {
    const char* json;
    const char* path;
    std::vector<Text> names;
  } cases[] = {
      {R"({"a":1,"b":{"c":2}})", "", {"a", "b"}},
      {R"({"a":1,"b":{"c":2}})", "b", {"c"}},
      {R"({"a":[1],"s":"x"})", "a", {}},
      {R"({"a":[1],"s":"x"})", "s", {}},
      {R"({"a":[1],"s":"x"})", "missing", {}},
      {R"({"x\r\ny":1,"z":2})", "", {"x", "y", "z"}},
      {R"({"a":1,"":2})", "", {"a"}},
      {R"({"":1,"b":2})", "", {"", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json) + " at " + c.path);
    std::vector<Text> names{"stale"};
    // The cast matches the long count that GetNames returns.
    EXPECT_EQ(Parsed(c.json).GetNames(names, c.path), static_cast<long>(c.names.size()));
    EXPECT_EQ(names, c.names);
  }
}

// Only array elements are counted. An object, a text, an empty array and a missing path all give
// 0.
TEST(JsonObjectEdit, GetCount) {
  JsonObject o = Parsed(R"({"a":[1,2,3],"o":{"x":1},"s":"abc","h":[]})");
  EXPECT_EQ(o.GetCount("a"), 3);
  EXPECT_EQ(o.GetCount("o"), 0);
  EXPECT_EQ(o.GetCount("s"), 0);
  EXPECT_EQ(o.GetCount("h"), 0);
  EXPECT_EQ(o.GetCount("missing.x"), 0);
}

// With true, leaves are gathered from nested objects and arrays. With false, only the root's
// direct leaves are gathered. null is listed in neither case, and a missing path empties the
// vector.
TEST(JsonObjectEdit, GetNodeValues) {
  JsonObject o = Parsed(R"({"a":1,"b":{"c":"x"},"d":[true,null]})");
  std::vector<Text> values{"stale"};
  EXPECT_EQ(o.GetNodeValues(values, "", true), 3);
  EXPECT_EQ(values, (std::vector<Text>{"1", "x", "true"}));
  EXPECT_EQ(o.GetNodeValues(values, "", false), 1);
  EXPECT_EQ(values, (std::vector<Text>{"1"}));
  EXPECT_EQ(o.GetNodeValues(values, "d"), 1);
  EXPECT_EQ(values, (std::vector<Text>{"true"}));
  EXPECT_EQ(o.GetNodeValues(values, "missing"), 0);
  EXPECT_TRUE(values.empty());
}

// As with names, the values are joined and split again. An empty last value disappears, and the
// bracketed text inside "p[…]q" acts as a separator, giving "p" and "q".
TEST(JsonObjectEdit, GetNodeValuesJoinsThenSplits) {
  const struct {
    const char* json;
    std::vector<std::string> utf8Values;
  } cases[] = {
      {R"({"a":"x","b":""})", {"x"}},
      {R"({"a":"","b":"x"})", {"", "x"}},
      {R"(["p[2020年7月20日20时0分0秒]q",2.5])", {"p", "q", "2.5"}},
      {R"(["中文",false])", {"中文", "false"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::vector<Text> expected;
    for (const auto& v : c.utf8Values) expected.push_back(Gbk(v));
    std::vector<Text> values;
    EXPECT_EQ(Parsed(c.json).GetNodeValues(values), static_cast<long>(expected.size()));
    EXPECT_EQ(values, expected);
  }
}

// In text mode the value is stored as a string just as given. Quotes and CR LF are escaped only in
// the JSON output.
TEST(JsonObjectEdit, SetValueTextMode) {
  JsonObject o = Parsed(R"({"a":{"n":1},"s":"x"})");
  EXPECT_TRUE(o.SetValue("a.t", "it's \"q\"\r\n"));
  EXPECT_EQ(o.GetText("a.t"), "it's \"q\"\r\n");
  EXPECT_EQ(o.GetJsonText("a.t"), R"("it's \"q\"\r\n")");
  EXPECT_TRUE(o.SetValue("a.n", Gbk("值")));
  EXPECT_EQ(o.GetText("a.n"), Gbk("值"));
  EXPECT_FALSE(o.SetValue("a.e", ""));  // stored, but an empty text is false
  EXPECT_EQ(o.GetType("a.e"), 6);
  // A missing parent fails and creates nothing, so GetType of "missing" is 0.
  EXPECT_FALSE(o.SetValue("missing.x", "v"));
  EXPECT_EQ(o.GetType("missing"), 0);
  EXPECT_TRUE(o.SetValue("s.x", "v"));  // a member of a text takes no write
  EXPECT_EQ(o.GetText("s"), "x");
  // An empty path replaces the root itself, so the whole document becomes one string.
  EXPECT_TRUE(o.SetValue("", "whole"));
  EXPECT_EQ(o.ToText(), R"("whole")");
}

// The value is read as a script literal, with bare and single-quoted names allowed, and merged.
// Scalars and null are replaced, objects merge member by member, arrays are appended to ([1] with
// [2,3] gives [1,2,3]), and new names follow the existing ones in source order.
TEST(JsonObjectEdit, SetValueObjectModeMerges) {
  JsonObject o = Parsed(R"({"a":{"x":1,"n":5,"z":null,"t":"s","b":true,"arr":[1],"o":{"p":1}}})");
  EXPECT_TRUE(
      o.SetValue("a", R"({y:2,n:{q:1},z:{w:1},t:'u',b:false,arr:[2,3],o:{r:2},'k':"v"})", true));
  EXPECT_EQ(o.GetJsonText("a"),
            R"({"x":1,"n":{"q":1},"z":{"w":1},"t":"u","b":false,"arr":[1,2,3],"o":{"p":1,"r":2},)"
            R"("y":2,"k":"v"})");
  // An empty value merges nothing.
  EXPECT_TRUE(o.SetValue("a.o", "", true));
  EXPECT_EQ(o.GetJsonText("a.o"), R"({"p":1,"r":2})");
  // An array source merges under index names.
  EXPECT_TRUE(o.SetValue("a.o", "[7,8]", true));
  EXPECT_EQ(o.GetJsonText("a.o"), R"({"p":1,"r":2,"0":7,"1":8})");
  // Not script literal text: nothing changes.
  EXPECT_FALSE(o.SetValue("a", "{y:", true));
  EXPECT_FALSE(o.SetValue("a", "{y:1+1}", true));
  EXPECT_EQ(o.GetText("a.y"), "2");
}

// When the target is not an object, the value is evaluated and replaces the target. A quoted text
// holding JSON is evaluated again, so "\"[3]\"" stores [3]. Plain words fail and leave n at 3.
TEST(JsonObjectEdit, SetValueObjectModeEvaluatesOnNonObjects) {
  JsonObject o = Parsed(R"({"s":"text","arr":[1],"n":3})");
  EXPECT_TRUE(o.SetValue("s", "[1,2]", true));
  EXPECT_EQ(o.GetJsonText("s"), "[1,2]");
  EXPECT_TRUE(o.SetValue("arr", R"({"k":1})", true));
  EXPECT_EQ(o.GetJsonText("arr"), R"({"k":1})");
  EXPECT_TRUE(o.SetValue("new", R"("[3]")", true));
  EXPECT_EQ(o.GetJsonText("new"), "[3]");
  EXPECT_FALSE(o.SetValue("n", "plain words", true));
  EXPECT_EQ(o.GetText("n"), "3");
  // An empty value on a missing target stores "no value": listed, never written.
  EXPECT_FALSE(o.SetValue("u", "", true));
  std::vector<Text> names;
  // The "no value" member is counted as the fifth name, yet ToText below leaves it out.
  EXPECT_EQ(o.GetNames(names), 5);
  EXPECT_EQ(names.back(), "u");
  EXPECT_EQ(o.ToText(), R"({"s":[1,2],"arr":{"k":1},"n":3,"new":[3]})");
}

// The reply variant merges into found objects and arrays. It leaves found texts and numbers as
// they were, while still returning true, and a null or missing target takes the new value.
TEST(JsonObjectEdit, ReplySetValueObjectModeMergesIntoAnyFoundValue) {
  ReplyJsonObject r;
  r.Parse(R"({"arr":[1],"s":"text","n":3,"o":{"a":1},"z":null})");
  EXPECT_TRUE(r.SetValue("arr", "[2,3]", true));
  EXPECT_TRUE(r.SetValue("s", "[1,2]", true));
  EXPECT_TRUE(r.SetValue("n", "{a:1}", true));
  EXPECT_TRUE(r.SetValue("o", "{b:2}", true));
  EXPECT_TRUE(r.SetValue("z", "[9]", true));
  EXPECT_TRUE(r.SetValue("m", "{c:3}", true));
  EXPECT_EQ(r.ToText(),
            R"({"arr":[1,2,3],"s":"text","n":3,"o":{"a":1,"b":2},"z":[9],"m":{"c":3}})");
  // The full variant replaces the array instead.
  JsonObject o;
  o.Parse(R"({"arr":[1]})");
  // Unlike the reply variant above, the full JsonObject replaces the array, giving [2,3] instead
  // of [1,2,3].
  EXPECT_TRUE(o.SetValue("arr", "[2,3]", true));
  EXPECT_EQ(o.ToText(), R"({"arr":[2,3]})");
}

// A quoted text holding JSON is stored as that JSON. A quoted text of plain words and a broken
// literal fail and keep "k" at 1.
TEST(JsonObjectEdit, SetJsonEvaluates) {
  JsonObject o = Parsed(R"({"k":1})");
  EXPECT_TRUE(o.SetJson("a", R"({"x":[1,{"y":null}]})"));
  EXPECT_EQ(o.GetJsonText("a"), R"({"x":[1,{"y":null}]})");
  EXPECT_TRUE(o.SetJson("b", R"("[1]")"));
  EXPECT_EQ(o.GetJsonText("b"), "[1]");
  EXPECT_FALSE(o.SetJson("k", R"("words")"));
  EXPECT_FALSE(o.SetJson("k", "{"));
  EXPECT_EQ(o.GetText("k"), "1");
  // Here false comes with a stored value, as with the empty text and -0.0 elsewhere, so a false
  // result alone does not mean nothing changed.
  EXPECT_FALSE(o.SetJson("k", "0"));
  EXPECT_EQ(o.GetText("k"), "0");
  EXPECT_FALSE(o.SetJson("missing.x", "1"));
  // Writing index 3 of a two-element array fills index 2 with null.
  EXPECT_TRUE(o.SetJson("a.x[3]", "true"));
  EXPECT_EQ(o.GetJsonText("a.x"), R"([1,{"y":null},null,true])");
}

// The value is appended to the array at the path. A number, an object or a missing name is
// replaced by a one-element array. With the third argument true the value is parsed as JSON, so
// "12" becomes a number. With the fourth argument true it is inserted at the front.
TEST(JsonObjectEdit, AddMember) {
  JsonObject o = Parsed(R"({"n":5,"arr":["a"],"o":{"k":1}})");
  EXPECT_TRUE(o.AddMember("x", "n"));
  EXPECT_EQ(o.GetJsonText("n"), R"(["x"])");
  EXPECT_TRUE(o.AddMember("b", "arr"));
  EXPECT_TRUE(o.AddMember("first", "arr", false, true));
  EXPECT_TRUE(o.AddMember(R"({"k":[1]})", "arr", true));
  EXPECT_TRUE(o.AddMember("12", "arr", true));
  EXPECT_EQ(o.GetJsonText("arr"), R"(["first","a","b",{"k":[1]},12])");
  EXPECT_TRUE(o.AddMember("v", "o"));
  EXPECT_EQ(o.GetJsonText("o"), R"(["v"])");
  EXPECT_TRUE(o.AddMember("v", "fresh"));
  EXPECT_EQ(o.GetJsonText("fresh"), R"(["v"])");
  // Backslash sequences in a plain value read as script escapes.
  EXPECT_TRUE(o.AddMember("a\\tb\\q", "esc"));
  EXPECT_EQ(o.GetMemberText(0, "esc"), "a\tbq");

  // Every refused add leaves the text identical. This covers a single quote or a line break in a
  // plain value, broken JSON, and a missing parent, and "it's" is refused even for the new name
  // n2.
  const Text before = o.ToText();
  EXPECT_FALSE(o.AddMember("it's", "arr"));
  EXPECT_FALSE(o.AddMember("it's", "n2"));
  EXPECT_FALSE(o.AddMember("line\nbreak", "arr"));
  EXPECT_FALSE(o.AddMember("{bad", "arr", true));
  EXPECT_FALSE(o.AddMember("x", "missing.y"));
  EXPECT_EQ(o.ToText(), before);

  ReplyJsonObject r;
  r.Parse(R"({"arr":[1]})");
  EXPECT_TRUE(r.AddMember("2", "arr", true));
  EXPECT_EQ(r.ToText(), R"({"arr":[1,2]})");
}

// Without the third argument only text members are given, so 5 gives "". With it, any member is
// given as JSON. Object members are reached by a name such as "1". A member that is a plain text
// gives a null object, and an index past the end gives empty text.
TEST(JsonObjectEdit, MemberAccessByIndex) {
  JsonObject o = Parsed(R"({"arr":["s",5,{"k":"v"},null],"o":{"1":"one"}})");
  EXPECT_EQ(o.GetMemberText(0, "arr"), "s");
  EXPECT_EQ(o.GetMemberText(1, "arr"), "");
  EXPECT_EQ(o.GetMemberText(1, "arr", true), "5");
  EXPECT_EQ(o.GetMemberText(2, "arr", true), R"({"k":"v"})");
  EXPECT_EQ(o.GetMemberText(9, "arr", true), "");
  EXPECT_EQ(o.GetMemberText(1, "o"), "one");
  EXPECT_EQ(o.GetMemberObject(2, "arr").GetText("k"), "v");
  EXPECT_EQ(o.GetMemberObject(3, "arr").ToText(), "null");
  EXPECT_EQ(o.GetMemberObject(9, "arr").ToText(), "");
  EXPECT_EQ(o.GetMemberObject(0, "arr").ToText(), "null");  // plain words
}

// Writing past the end pads with nulls, so the count becomes 4. On an object the index becomes the
// member name "2". A single quote, a missing path and a huge index are refused, and the count
// stays 4.
TEST(JsonObjectEdit, SetMember) {
  JsonObject o = Parsed(R"({"arr":[1],"o":{}})");
  EXPECT_TRUE(o.SetMember(3, "arr", "x"));
  EXPECT_EQ(o.GetJsonText("arr"), R"([1,null,null,"x"])");
  EXPECT_EQ(o.GetCount("arr"), 4);
  EXPECT_TRUE(o.SetMember(0, "arr", "[2]", true));
  EXPECT_TRUE(o.SetMember(2, "o", "two"));
  EXPECT_EQ(o.ToText(), R"({"arr":[[2],null,null,"x"],"o":{"2":"two"}})");
  EXPECT_FALSE(o.SetMember(0, "arr", "it's"));
  EXPECT_FALSE(o.SetMember(0, "missing", "x"));
  EXPECT_FALSE(o.SetMember(5000000, "arr", "x"));  // would allocate a huge gap
  EXPECT_EQ(o.GetCount("arr"), 4);
}

// -1 removes the last element, while -4 and -10 remove the first, so negative indexes beyond the
// start stop at 0. Index 4 is past the end and fails. An object cannot lose a member by index.
TEST(JsonObjectEdit, RemoveMember) {
  const struct {
    long index;
    bool result;
    const char* after;
  } cases[] = {
      {0, true, "[2,3,4]"},    {-1, true, "[1,2,3]"},  {2, true, "[1,2,4]"},
      {4, false, "[1,2,3,4]"}, {-10, true, "[2,3,4]"}, {-4, true, "[2,3,4]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    JsonObject o = Parsed(R"({"a":[1,2,3,4]})");
    EXPECT_EQ(o.RemoveMember(c.index, "a"), c.result);
    EXPECT_EQ(o.GetJsonText("a"), c.after);
  }
  JsonObject o = Parsed(R"({"o":{"0":1}})");
  EXPECT_FALSE(o.RemoveMember(0, "o"));
  EXPECT_FALSE(o.RemoveMember(0, "missing"));
  EXPECT_EQ(o.ToText(), R"({"o":{"0":1}})");
}

// Deleting an element leaves a null hole, so the count stays 2 and GetText gives ",2". Absent
// members, indexes past the end and members of a text all return true with no change. An empty
// path, "da", a missing parent, "length" and a malformed path return false.
TEST(JsonObjectEdit, Delete) {
  JsonObject o = Parsed(R"({"arr":[1,2],"o":{"a":1,"b":2},"s":"x"})");
  EXPECT_TRUE(o.Delete("arr[0]"));
  EXPECT_EQ(o.GetJsonText("arr"), "[null,2]");
  EXPECT_EQ(o.GetCount("arr"), 2);
  EXPECT_EQ(o.GetText("arr"), ",2");
  EXPECT_TRUE(o.Delete("o.a"));
  EXPECT_TRUE(o.Delete("o.nothing"));
  EXPECT_TRUE(o.Delete("arr[7]"));
  EXPECT_TRUE(o.Delete("s.x"));
  EXPECT_FALSE(o.Delete(""));
  EXPECT_FALSE(o.Delete("da"));
  EXPECT_FALSE(o.Delete("missing.x"));
  EXPECT_FALSE(o.Delete("arr.length"));
  EXPECT_FALSE(o.Delete("a[["));
  EXPECT_EQ(o.ToText(), R"({"arr":[null,2],"o":{"b":2},"s":"x"})");
  std::vector<Text> values;
  EXPECT_EQ(o.GetNodeValues(values, "arr"), 1);  // the hole is not listed
}

TEST(JsonObjectEdit, SetNumber) {
  const struct {
    double number;
    bool result;
    const char* json;
  } cases[] = {
      {12.5, true, "12.5"},      {1e21, true, "1e+21"},          {-0.0, false, "0"},
      {0.1, true, "0.1"},        {1.5e-7, true, "1.5e-7"},       {NAN, true, "null"},
      {-INFINITY, true, "null"}, {123456789, true, "123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    JsonObject o;
    EXPECT_EQ(o.SetNumber("n", c.number), c.result);
    EXPECT_EQ(o.GetJsonText("n"), c.json);
  }
  JsonObject o;
  EXPECT_FALSE(o.SetNumber("missing.n", 1));
  EXPECT_EQ(o.GetText("n"), "");
  o.SetNumber("n", -0.0);
  EXPECT_FALSE(std::signbit(o.GetNumber("n")));
}

// true reads as -1 and false as 0. Numeric texts may carry spaces around them and an exponent. A
// partly numeric or empty text, a hexadecimal text, an object, an array, null and a missing path
// all give 0. "a.length" gives the array's size of 1.
TEST(JsonObjectEdit, GetNumber) {
  JsonObject o =
      Parsed(R"({"t":true,"f":false,"n":3.25,"s":"12.5","sp":" 7 ","neg":"-1e3","w":"12abc",)"
             R"("e":"","o":{},"a":[4],"z":null,"hex":"0x10"})");
  const std::pair<const char*, double> cases[] = {
      {"t", -1},      {"f", 0},   {"n", 3.25}, {"s", 12.5},   {"sp", 7},
      {"neg", -1000}, {"w", 0},   {"e", 0},    {"o", 0},      {"a", 0},
      {"z", 0},       {"hex", 0}, {"none", 0}, {"none.x", 0}, {"a.length", 1},
  };
  for (const auto& [path, number] : cases) EXPECT_EQ(o.GetNumber(path), number) << path;
}

// A member holding null counts as absent, and an empty path means the root. Clear leaves an empty
// object.
TEST(JsonObjectEdit, ClearAndExists) {
  JsonObject o = Parsed(R"({"a":{"b":0},"z":null})");
  EXPECT_TRUE(o.Exists("a.b"));
  EXPECT_TRUE(o.Exists(""));
  EXPECT_FALSE(o.Exists("z"));
  EXPECT_FALSE(o.Exists("a.c"));
  EXPECT_FALSE(o.Exists("q.c"));
  EXPECT_TRUE(o.Clear());
  EXPECT_EQ(o.ToText(), "{}");
}

// A parsed document keeps views into its own copy of the text: edits grow
// and reorder its arrays and objects, hang new values into them and take
// parts out, all after the caller's text is gone; copies and the objects that
// GetObject gives outlive the document they came from.
TEST(JsonObjectEdit, EditsOfAParsedDocumentOutliveTheParsedText) {
  JsonObject o;
  {
    std::string text = R"({"a":[1,"two",{"t":"x\ty"}],"o":{"k":"v","e":"\u4e2d\\"},"s":"plain"})";
    ASSERT_TRUE(o.Parse(Gbk(text)));
    text.assign(text.size(), '#');  // the caller's buffer changes under the document
  }
  // 3 parsed elements plus 40 appended plus 1 at the front make 44. Removing index 1 then shifts
  // "two" from index 2 to index 1.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(o.AddMember(std::to_string(i), "a", true));
  EXPECT_TRUE(o.AddMember("front", "a", false, true));
  EXPECT_EQ(o.GetCount("a"), 44);
  EXPECT_EQ(o.GetMemberText(0, "a"), "front");
  EXPECT_EQ(o.GetMemberText(2, "a"), "two");
  EXPECT_TRUE(o.RemoveMember(1, "a"));
  EXPECT_EQ(o.GetMemberText(1, "a"), "two");
  EXPECT_TRUE(o.SetValue("o.new", "n\\ew"));
  EXPECT_TRUE(o.SetJson("o.k", R"({"deep":["w"]})"));
  EXPECT_TRUE(o.SetJson("moved", R"("[1,2]")"));
  EXPECT_TRUE(o.Delete("s"));
  EXPECT_TRUE(o.SetValue("o", R"({"e":"merged","z":1})", true));
  EXPECT_EQ(o.GetJsonText("o"), R"({"k":{"deep":["w"]},"e":"merged","new":"n\ew","z":1})");
  EXPECT_EQ(o.GetJsonText("a[1]"), R"("two")");
  EXPECT_EQ(o.GetJsonText("a[2]"), R"({"t":"x\ty"})");
  EXPECT_EQ(o.GetText("moved[1]"), "2");

  // part and sharing are taken before the re-parse below. Both still read the old content
  // afterwards, and sharing has 43 elements because of the earlier removal.
  JsonObject part = o.GetObject("a[2]");
  const JsonObject sharing = o.Copy();
  ASSERT_TRUE(o.Parse(R"({"other":1})"));
  EXPECT_EQ(part.ToText(), R"({"t":"x\ty"})");
  EXPECT_EQ(sharing.GetText("a[1]"), "two");
  EXPECT_EQ(sharing.GetCount("a"), 43);

  // Many members with repeated names: the first place, the last value.
  std::string many = "{";
  // i % 150 gives m0 to m149 and then m0 to m49 again. That is 150 distinct names plus "last", 151
  // in all. m10 keeps its first place but takes the value from i = 160.
  for (int i = 0; i < 200; ++i)
    many += "\"m" + std::to_string(i % 150) + "\":" + std::to_string(i) + ",";
  many += "\"last\":\"\\u0041\"}";
  ASSERT_TRUE(o.Parse(many));
  std::vector<Text> names;
  EXPECT_EQ(o.GetNames(names), 151);
  EXPECT_EQ(names[10], "m10");
  EXPECT_EQ(o.GetText("m10"), "160");
  EXPECT_EQ(o.GetText("m149"), "149");
  EXPECT_EQ(o.GetText("last"), "A");
}

}  // namespace
}  // namespace quillet
