/*
 * Gives script-style access to one value tree, held in a shared JsonStore together with the UTF-8
 * text it was parsed from and the arena its parts may live in. Every call takes and returns code
 * page 936 texts. Arguments are turned into UTF-8, a path is resolved by FullPath, the tree is
 * read with ReadPath or changed through WritePath, SlotAt or DeletePath, and results go back
 * through AnsiFromUtf8. ParseText replaces the store as a whole. Destroy drops it, after which the
 * reading and writing calls fail or give an empty or zero result.
 */
#include "core/script/json_object.h"

#include <string>

#include "core/script/json_gbk.h"
#include "core/script/json_merge.h"
#include "core/script/json_number.h"
#include "core/script/json_parser.h"
#include "core/script/json_path.h"
#include "core/script/json_scan.h"
#include "core/script/json_store.h"
#include "core/script/json_writer.h"

namespace quillet {

using json::Kind;
using json::Lookup;
using json::Path;
using json::Value;

namespace {

// Joins leaf values before splitting them again, so a value that holds this
// text comes back in pieces and an empty last value disappears; callers of the
// original object saw exactly that.
constexpr std::string_view kNodeSeparator = "[2020年7月20日20时0分0秒]";

// True for an empty text or one made only of script blanks, since SkipScriptBlanks then runs to
// the end.
bool IsBlank(std::string_view s) { return json::SkipScriptBlanks(s, 0) == s.size(); }

// The argument of a script's eval(): nothing at all evaluates to no value.
json::ParseResult Evaluate(std::string_view utf8, json::Arena* arena = nullptr) {
  // Blank input is a success that carries the ParseResult's default value rather than an error.
  if (IsBlank(utf8)) {
    json::ParseResult r;
    r.ok = true;
    return r;
  }
  return arena == nullptr ? json::ParseEvaluated(utf8) : json::ParseEvaluated(utf8, *arena);
}

// AddMember's and SetMember's value: a script literal, or else the value put
// in single quotes as it is (so a quote or line break in it fails, and
// backslash sequences are read as escapes).
json::ParseResult MemberValue(std::string_view value, bool isLiteral) {
  const std::string utf8 = json::Utf8FromAnsi(value);
  if (isLiteral) return json::ParseLiteral(utf8);
  // A quote in the value ends the literal early: for it's the text 'it's' reads as "it" with s'
  // left over, so the parse fails.
  return json::ParseLiteral("'" + utf8 + "'");
}

// Every WriteResult other than kFailed counts as success.
bool WriteSucceeded(json::WriteResult r) { return r != json::WriteResult::kFailed; }

// The resolved path's steps, plus the value's own depth, plus the levels a caller adds, must stay
// within kMaxDepth, the limit the parser also keeps. For example, 3 steps, a value of depth 2 and
// extra 1 give 6.
bool FitsDepth(const Path& path, const Value& value, int extra = 0) {
  return path.steps.size() + static_cast<std::size_t>(value.Depth() + extra) <=
         static_cast<std::size_t>(json::kMaxDepth);
}

// Gathers the text, number and boolean values among the direct children of an object or array, in
// order. Null and absent values are dropped, and nested containers are entered depth-first only
// when recursive is set. A value that is itself a leaf gives nothing.
void CollectLeaves(const Value& value, bool recursive, std::vector<const Value*>& out) {
  auto visit = [&](const Value& v) {
    switch (v.kind()) {
      case Kind::kText:
      case Kind::kNumber:
      case Kind::kBoolean:
        out.push_back(&v);
        break;
      case Kind::kArray:
      case Kind::kObject:
        if (recursive) CollectLeaves(v, recursive, out);
        break;
      default:
        break;
    }
  };
  if (value.kind() == Kind::kObject) {
    for (const json::Member& m : value.AsObject().Members()) visit(m.value);
  } else if (value.kind() == Kind::kArray) {
    for (const Value& v : value.AsArray()) visit(v);
  }
}

}  // namespace

// A default-built object is the full variant, the only one whose Parse honours literal mode.
JsonObject::JsonObject() : JsonObject(Variant::kFull) {}

JsonObject::JsonObject(Variant variant) : variant_(variant) { Initialize(); }

// Releases only this object's hold on the store; anyone holding it from GetEngine keeps it alive.
void JsonObject::Destroy() { store_.reset(); }

JsonObject JsonObject::Copy() const { return *this; }

void JsonObject::Initialize() { store_ = std::make_shared<JsonStore>(); }

// Hands out the shared store itself, so changes made through it show here until the next ParseText
// replaces the store.
std::shared_ptr<JsonStore> JsonObject::GetEngine() const { return store_; }

bool JsonObject::Parse(std::string_view text, bool asLiteral) {
  // Only the full variant has the literal mode.
  return ParseText(text, asLiteral && variant_ == Variant::kFull);
}

bool JsonObject::ParseText(std::string_view text, bool asLiteral) {
  // Once destroyed, the object stays unusable until Initialize gives it a store again.
  if (!store_) return false;
  // A fresh store is made rather than the old one cleared, so earlier holders of the old store
  // keep its tree, text and arena intact.
  store_ = std::make_shared<JsonStore>();
  JsonStore& store = *store_;
  store.root = Value::Null();
  // The document's texts stay slices of its one converted text.
  store.text = json::Utf8FromAnsi(text);
  // Both parses may leave texts and containers in store.arena and slices of store.text, which is
  // why all three live in one store.
  json::ParseResult r =
      asLiteral ? json::ParseLiteral(store.text, store.arena) : Evaluate(store.text, &store.arena);
  if (r.ok) store.root = std::move(r.value);
  // A parse that fails, yields nothing or yields null reports false, yet the store is replaced
  // either way: parsing "null" leaves a null root and returns false.
  return !store.root.IsNullish();
}

// Resets the root in the current store, so holders from GetEngine see the new empty object too.
bool JsonObject::Clear() {
  if (!store_) return false;
  store_->root = Value::NewObject();
  return true;
}

Text JsonObject::ToText() const {
  if (!store_) return Text();
  // A parsed document (its root still the parsed one) writes back to about
  // the size of its text: one allocation instead of a chain of doublings,
  // each copied and, at this size, mapped afresh.
  std::string out;
  if (store_->root.IsBorrowed()) out.reserve(store_->text.size() + 64);
  // A failed Stringify gives an empty Text rather than a partial one; placeholders turn back into
  // backslashes on the way out.
  if (!json::Stringify(store_->root, out)) return Text();
  return json::AnsiFromUtf8(std::move(out), true);
}

// A path that begins with kRootVariable is taken as written if it already leads to a non-nullish
// value. Otherwise the QualifyPath form is returned, whether or not it leads anywhere. `found`
// tells whether the returned path names a non-nullish value.
Path JsonObject::FullPath(std::string_view path, bool* found) const {
  const std::string utf8 = json::Utf8FromAnsi(path);
  // pathsUsed is set on every resolution, const calls included, since only the pointed-to store
  // changes.
  if (store_) store_->pathsUsed = true;
  Lookup lookup;
  auto nonNull = [&](const Path& p) {
    if (!store_ || !p.ok) return false;
    json::ReadPath(store_->root, p, lookup);
    return !lookup.failed && lookup.value != nullptr && !lookup.value->IsNullish();
  };
  if (utf8.compare(0, json::kRootVariable.size(), json::kRootVariable) == 0) {
    Path direct = json::ParsePath(utf8);
    if (nonNull(direct)) {
      if (found != nullptr) *found = true;
      return direct;
    }
  }
  Path qualified = json::ParsePath(json::QualifyPath(utf8));
  const bool isFound = nonNull(qualified);
  if (found != nullptr) *found = isFound;
  return qualified;
}

void JsonObject::Read(std::string_view path, Lookup& out) const {
  // Failure is preset so that a missing store reports failed with no value.
  out.failed = true;
  out.value = nullptr;
  if (!store_) return;
  json::ReadPath(store_->root, FullPath(path), out);
}

// Rewrites path in place into its qualified form, unless it begins with kRootVariable and already
// names a non-nullish value as written; in that case it is kept and true is returned. Otherwise
// the result is FullPath's `found`, which is also why FullPath runs first.
bool JsonObject::ResolvePath(Text& path) const {
  if (!store_) return false;
  bool found = false;
  FullPath(path, &found);
  if (path.compare(0, json::kRootVariable.size(), json::kRootVariable) == 0) {
    // Left alone only when it names a value as it stands.
    Lookup lookup;
    const Path direct = json::ParsePath(json::Utf8FromAnsi(path));
    if (direct.ok) {
      json::ReadPath(store_->root, direct, lookup);
      if (!lookup.failed && lookup.value != nullptr && !lookup.value->IsNullish()) return true;
    }
  }
  path = json::QualifyPath(path);
  return found;
}

// A member holding null counts as not existing, since FullPath looks for a non-nullish value.
bool JsonObject::Exists(std::string_view path) const {
  bool found = false;
  FullPath(path, &found);
  return found;
}

bool JsonObject::SetValue(std::string_view path, std::string_view value, bool asObject) {
  if (!store_) return false;
  bool found = false;
  const Path full = FullPath(path, &found);
  Value& root = store_->root;

  // Text mode stores the argument as a text with its backslashes as placeholders. The result is
  // the write's success and ToBoolean of the stored text, so a text that ToBoolean counts false
  // gives false though it was written.
  if (!asObject) {
    Value text = Value::Text(json::BackslashesToPlaceholders(json::Utf8FromAnsi(value)));
    const bool truth = json::ToBoolean(text);
    return WriteSucceeded(json::WritePath(root, full, std::move(text))) && truth;
  }

  Lookup lookup;
  json::ReadPath(root, full, lookup);
  const bool targetIsObject = found && lookup.value->kind() == Kind::kObject;
  // Merges instead of replacing when the path already names a non-nullish value and either this is
  // the reply variant or that value is an object. The argument is read as a literal (an empty one
  // as {}) and folded in by Extend. A target that is neither object nor array is left untouched by
  // Extend.
  if (found && (variant_ == Variant::kReply || targetIsObject)) {
    const std::string source = value.empty() ? std::string("{}") : json::Utf8FromAnsi(value);
    json::ParseResult merged = json::ParseLiteral(source);
    // A merge that would take the tree past kMaxDepth fails before anything changes.
    if (!merged.ok || !FitsDepth(full, merged.value)) return false;
    Value* slot = json::SlotAt(root, full);
    if (slot == nullptr) return json::ToBoolean(*lookup.value);  // e.g. a length: stays
    json::Extend(*slot, merged.value);
    return json::ToBoolean(*slot);
  }

  // Otherwise the argument is evaluated as a script would and written whole over the path.
  json::ParseResult evaluated = Evaluate(json::Utf8FromAnsi(value));
  if (!evaluated.ok) return false;
  const bool truth = json::ToBoolean(evaluated.value);
  return WriteSucceeded(json::WritePath(root, full, std::move(evaluated.value))) && truth;
}

// Behaves like SetValue's object mode without the merge: the argument is always evaluated and
// written over the path, and the result adds the value's truth to the write's success.
bool JsonObject::SetJson(std::string_view path, std::string_view jsonText) {
  if (!store_) return false;
  const Path full = FullPath(path);
  json::ParseResult evaluated = Evaluate(json::Utf8FromAnsi(jsonText));
  if (!evaluated.ok) return false;
  const bool truth = json::ToBoolean(evaluated.value);
  return WriteSucceeded(json::WritePath(store_->root, full, std::move(evaluated.value))) && truth;
}

// Codes: -1 when the lookup fails, 0 for a missing, absent or null value, 1 boolean, 2 number, 4
// object, 5 array, 6 text. 3 is never returned.
int JsonObject::GetType(std::string_view path) const {
  Lookup lookup;
  Read(path, lookup);
  if (lookup.failed) return -1;
  if (lookup.value == nullptr) return 0;
  switch (lookup.value->kind()) {
    case Kind::kAbsent:
    case Kind::kNull:
      return 0;
    case Kind::kBoolean:
      return 1;
    case Kind::kNumber:
      return 2;
    case Kind::kObject:
      return 4;
    case Kind::kArray:
      return 5;
    case Kind::kText:
      return 6;
  }
  return -1;
}

// Any kind of value is shown through ToDisplayText, with placeholders turned back into
// backslashes; a failed lookup gives an empty text.
Text JsonObject::GetText(std::string_view path, bool asJson) const {
  if (asJson) return GetJsonText(path);
  Lookup lookup;
  Read(path, lookup);
  if (lookup.failed || lookup.value == nullptr) return Text();
  return json::AnsiFromUtf8(json::ToDisplayText(*lookup.value), true);
}

// Serializes the value at the resolved path, or, with withIndex, the element or member named by
// the index's decimal text: index 2 appends the step "2", and -1 appends the step "-1".
Text JsonObject::JsonTextOf(std::string_view path, bool withIndex, long index) const {
  if (!store_) return Text();
  Path full = FullPath(path);
  if (withIndex) full.steps.push_back(json::PathStep{std::to_string(index)});
  Lookup lookup;
  json::ReadPath(store_->root, full, lookup);
  if (lookup.failed || lookup.value == nullptr) return Text();
  std::string out;
  if (!json::Stringify(*lookup.value, out)) return Text();
  return json::AnsiFromUtf8(std::move(out), true);
}

Text JsonObject::GetJsonText(std::string_view path) const { return JsonTextOf(path, false, 0); }

long JsonObject::GetNames(std::vector<Text>& names, std::string_view path) const {
  names.clear();
  Lookup lookup;
  Read(path, lookup);
  // Only an object has names; an array or a leaf gives an empty list and 0.
  if (lookup.failed || lookup.value == nullptr || lookup.value->kind() != Kind::kObject) return 0;
  // Names travel as one CR LF-joined text, so a name holding CR LF splits and
  // an empty last name is dropped, as the original listing did.
  Text joined;
  bool first = true;
  for (const json::Member& m : lookup.value->AsObject().Members()) {
    if (!first) joined += "\r\n";
    first = false;
    joined += json::AnsiFromUtf8(m.name, true);
  }
  names = TextSplit(joined, "\r\n");
  // The count is that of the split pieces, not of the object's members.
  return static_cast<long>(names.size());
}

// Only arrays count; an object with members still gives 0.
long JsonObject::GetCount(std::string_view path) const {
  Lookup lookup;
  Read(path, lookup);
  if (lookup.failed || lookup.value == nullptr || lookup.value->kind() != Kind::kArray) return 0;
  return static_cast<long>(lookup.value->AsArray().size());
}

// The copy is independent of this store: the subtree is written out and read back in evaluated
// mode. A text value is therefore read once more as a statement: a text holding [1] gives an array
// root, and one that is no literal leaves a null root.
JsonObject JsonObject::GetObject(std::string_view path) const {
  JsonObject copy(variant_);
  copy.ParseText(JsonTextOf(path, false, 0), false);
  return copy;
}

bool JsonObject::AddMember(std::string_view value, std::string_view path, bool isLiteral,
                           bool atFront) {
  return AppendMember(value, path, isLiteral, atFront);
}

bool JsonObject::AppendMember(std::string_view value, std::string_view path, bool isLiteral,
                              bool atFront) {
  if (!store_) return false;
  // A blank literal parses to nothing, so no element is pushed, yet the target below is still made
  // an array.
  const bool pushesNothing = isLiteral && IsBlank(json::Utf8FromAnsi(value));
  json::ParseResult member;
  if (!pushesNothing) {
    member = MemberValue(value, isLiteral);
    if (!member.ok) return false;
  }
  const Path full = FullPath(path);
  Lookup lookup;
  json::ReadPath(store_->root, full, lookup);
  // The extra level counts the array the element lands in.
  if (lookup.failed || !FitsDepth(full, member.value, 1)) return false;
  // A target that is missing or not an array is first replaced by a new empty array; a path where
  // WritePath cannot store fails.
  if (lookup.value == nullptr || lookup.value->kind() != Kind::kArray) {
    if (json::WritePath(store_->root, full, Value::NewArray()) != json::WriteResult::kStored) {
      return false;
    }
  }
  Value* slot = json::SlotAt(store_->root, full);
  if (slot == nullptr || slot->kind() != Kind::kArray) return false;
  json::Array& array = slot->AsArray();
  if (!pushesNothing) {
    if (atFront) {
      array.insert(array.begin(), std::move(member.value));
    } else {
      array.push_back(std::move(member.value));
    }
  }
  // The result is whether the array now holds anything: a blank literal at a path holding 3 leaves
  // [] there and returns false.
  return !array.empty();
}

// Works like GetObject, for the element or member named by the index.
JsonObject JsonObject::GetMemberObject(long index, std::string_view path) const {
  JsonObject copy(variant_);
  copy.ParseText(JsonTextOf(path, true, index), false);
  return copy;
}

Text JsonObject::GetMemberText(long index, std::string_view path, bool asJson) const {
  if (asJson) return JsonTextOf(path, true, index);
  if (!store_) return Text();
  Path full = FullPath(path);
  full.steps.push_back(json::PathStep{std::to_string(index)});
  Lookup lookup;
  json::ReadPath(store_->root, full, lookup);
  // Without asJson only text values come back; a number or boolean element gives an empty text,
  // unlike GetText.
  if (lookup.failed || lookup.value == nullptr || lookup.value->kind() != Kind::kText) {
    return Text();
  }
  return json::AnsiFromUtf8(lookup.value->AsText(), true);
}

// Writes the value at the index step under the path, replacing what is there; the result is the
// write's success together with the value's truth.
bool JsonObject::SetMember(long index, std::string_view path, std::string_view value,
                           bool isLiteral) {
  if (!store_) return false;
  json::ParseResult member = MemberValue(value, isLiteral);
  if (!member.ok) return false;
  Path full = FullPath(path);
  full.steps.push_back(json::PathStep{std::to_string(index)});
  const bool truth = json::ToBoolean(member.value);
  return WriteSucceeded(json::WritePath(store_->root, full, std::move(member.value))) && truth;
}

bool JsonObject::RemoveMember(long index, std::string_view path) {
  if (!store_) return false;
  const Path full = FullPath(path);
  Value* slot = nullptr;
  Lookup lookup;
  json::ReadPath(store_->root, full, lookup);
  if (lookup.failed || lookup.value == nullptr || lookup.value->kind() != Kind::kArray) {
    return false;
  }
  slot = json::SlotAt(store_->root, full);
  if (slot == nullptr || slot->kind() != Kind::kArray) return false;
  json::Array& array = slot->AsArray();
  const long size = static_cast<long>(array.size());
  // A negative index counts from the end. In five elements, -2 gives start 3 and removes the
  // fourth; -7 gives -2 and is clamped to the first; 5 or more removes nothing and returns false.
  long start = index < 0 ? size + index : index;
  if (start < 0) start = 0;  // a script's splice clamps a start before the first element
  if (start >= size) return false;
  array.erase(array.begin() + start);
  return true;
}

bool JsonObject::Delete(std::string_view path) {
  if (!store_) return false;
  return json::DeletePath(store_->root, FullPath(path));
}

bool JsonObject::SetNumber(std::string_view path, double number) {
  if (!store_) return false;
  // The number travels as its decimal text, which has no negative zero.
  if (number == 0) number = 0;
  const Path full = FullPath(path);
  // Zero gives false even when it was written, as the truth of the stored number.
  return WriteSucceeded(json::WritePath(store_->root, full, Value::Number(number))) && number != 0;
}

double JsonObject::GetNumber(std::string_view path) const {
  Lookup lookup;
  Read(path, lookup);
  // A boolean reads as -1 for true and 0 for false. A text counts only when TextToNumber accepts
  // all of it, blanks around allowed: " 12 " gives 12 and "12px" gives 0. Any other kind, and a
  // failed lookup, gives 0.
  if (lookup.failed || lookup.value == nullptr) return 0;
  const Value& v = *lookup.value;
  switch (v.kind()) {
    case Kind::kNumber:
      return v.AsNumber();
    case Kind::kBoolean:
      return v.AsBoolean() ? -1 : 0;
    case Kind::kText: {
      double number = 0;
      return json::TextToNumber(v.AsText(), number) ? number : 0;
    }
    default:
      return 0;
  }
}

long JsonObject::GetNodeValues(std::vector<Text>& values, std::string_view path,
                               bool recursive) const {
  values.clear();
  Lookup lookup;
  Read(path, lookup);
  if (lookup.failed || lookup.value == nullptr) return 0;
  std::vector<const Value*> leaves;
  // Only leaves are joined; null members and, without recursive, nested containers leave no entry
  // at all.
  CollectLeaves(*lookup.value, recursive, leaves);
  const Text separator = Gbk(kNodeSeparator);
  Text joined;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    if (i > 0) joined += separator;
    // Here U+2400 placeholders stay as they are and are not turned back into backslashes, unlike
    // in GetText.
    joined += json::AnsiFromUtf8(json::ToDisplayText(*leaves[i]), false);
  }
  // The count is that of the split pieces: three leaves whose last is an empty text give two
  // values.
  values = TextSplit(joined, separator);
  return static_cast<long>(values.size());
}

}  // namespace quillet
