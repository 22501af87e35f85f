#include "core/script/json_parser.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/script/json_number.h"
#include "core/script/json_scan.h"

namespace quillet::json {

namespace {

// Bytes that end the plain run of a text literal.
constexpr ByteSet kStringStops = [] {
  ByteSet t{};
  t['"'] = t['\''] = t['\\'] = t['\n'] = t['\r'] = true;
  return t;
}();

constexpr ByteSet kBlanks = [] {
  ByteSet t{};
  t[' '] = t['\t'] = t['\n'] = t['\r'] = t['\v'] = t['\f'] = true;
  return t;
}();

constexpr std::uint64_t kEightSpaces = 0x2020202020202020ull;

// Up to this many members a repeated name is looked for one by one.
constexpr std::size_t kLinearSearchLimit = 64;

// One of 64 bits picked by a cheap mix of a member name's length and ends.
std::uint64_t NameBit(std::string_view name) {
  std::size_t mix = name.size() * 31;
  if (!name.empty()) {
    mix += static_cast<unsigned char>(name.front()) * 7u + static_cast<unsigned char>(name.back());
  }
  return std::uint64_t{1} << (mix & 63);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // Lone surrogates keep their three-byte form so that nothing is lost in the
  // tree; they become "?" only when a text leaves for code page 936.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends one UTF-16 code unit of a \\u escape. A low surrogate right after a
// high one joins it into the character they stand for, as in a UTF-16
// string, whichever way the two were written.
void AppendUnit(std::string& out, std::uint32_t unit) {
  const std::size_t n = out.size();
  if (unit >= 0xDC00 && unit <= 0xDFFF && n >= 3 &&
      static_cast<unsigned char>(out[n - 3]) == 0xED &&
      (static_cast<unsigned char>(out[n - 2]) & 0xF0) == 0xA0) {
    const std::uint32_t high = 0xD000 | ((static_cast<unsigned char>(out[n - 2]) & 0x3F) << 6) |
                               (static_cast<unsigned char>(out[n - 1]) & 0x3F);
    out.resize(n - 3);
    AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
    return;
  }
  AppendUtf8(out, unit);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of digits (0 to 8) that the eight bytes at p start with, and
// their value in `value`.
int LeadingDigits(const char* p, std::uint64_t& value) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  // A digit's byte reads 0x33 here (the first character is the lowest byte;
  // a carry out of a non-digit only disturbs the bytes after it).
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
  const std::uint64_t others =
      ((v & kHigh) | (((v + 0x0606060606060606ull) & kHigh) >> 4)) ^ 0x3333333333333333ull;
  const int count = others == 0 ? 8 : std::countr_zero(others) / 8;
  if (count == 0) return 0;
  // The digits move to the top bytes, zeros before them: the same number.
  // Pairs, then fours, then all eight, each step one multiply.
  v = (v - 0x3030303030303030ull) << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
      32;
  value = v;
  return count;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsIdentifierStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsIdentifierPart(unsigned char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Without an arena every part of the value owns its memory. With one, texts
// and names are slices of the source where they hold no escape, and
// everything else is carved from the arena; the source must then live as
// long as the arena.
class Parser {
 public:
  explicit Parser(std::string_view s, Arena* arena = nullptr) : s_(s), arena_(arena) {}

  bool ParseDocument(Value& out) {
    SkipBlanks();
    if (!ParseValue(out, 0)) return false;
    SkipBlanks();
    return pos_ == s_.size();
  }

  // A statement: one literal, optionally followed by semicolons.
  bool ParseStatement(Value& out) {
    SkipBlanks();
    if (!ParseValue(out, 0)) return false;
    SkipBlanks();
    while (pos_ < s_.size() && s_[pos_] == ';') {
      ++pos_;
      SkipBlanks();
    }
    return pos_ == s_.size();
  }

  bool ParseStringAt(std::size_t& pos, std::string& out) {
    pos_ = pos;
    if (!ParseString(out)) return false;
    pos = pos_;
    return true;
  }

 private:
  void SkipBlanks() {
    const std::size_t n = s_.size();
    // Compact text has no blanks at all: one test.
    if (pos_ < n && static_cast<unsigned char>(s_[pos_] - 0x21) < 0x5F) return;
    // Pretty-printed text indents with long runs of spaces: they go eight at a time.
    const auto eightSpaces = [&] {
      std::uint64_t word = 0;
      if (n - pos_ >= 8) std::memcpy(&word, s_.data() + pos_, 8);
      return word == kEightSpaces;
    };
    while (pos_ < n) {
      if (eightSpaces()) {
        pos_ += 8;
      } else if (kBlanks[static_cast<unsigned char>(s_[pos_])]) {
        ++pos_;
      } else if (const std::size_t wide = UnicodeBlankLength(s_, pos_)) {
        pos_ += wide;
      } else {
        break;
      }
    }
  }

  // Whether the word or number before `at` goes on there: a letter, digit or
  // other character (not white space such as U+3000) follows.
  bool IdentifierGoesOn(std::size_t at) const {
    if (at >= s_.size()) return false;
    const auto c = static_cast<unsigned char>(s_[at]);
    return IsIdentifierPart(c) && (c < 0x80 || UnicodeBlankLength(s_, at) == 0);
  }

  bool ParseValue(Value& out, int depth) {
    if (pos_ >= s_.size()) return false;
    switch (s_[pos_]) {
      case '{':
        return ParseObject(out, depth + 1);
      case '[':
        return ParseArray(out, depth + 1);
      case '"':
      case '\'': {
        std::string_view text;
        if (!ReadQuoted(text)) return false;
        out = arena_ == nullptr ? Value::Text(text) : Value::BorrowedText(Stable(text));
        return true;
      }
      case 't':
        return ParseWord("true", Value::Boolean(true), out);
      case 'f':
        return ParseWord("false", Value::Boolean(false), out);
      case 'n':
        return ParseWord("null", Value::Null(), out);
      default: {
        double number = 0;
        if (!ParseNumber(number)) return false;
        out = Value::Number(number);
        return true;
      }
    }
  }

  bool ParseWord(std::string_view word, Value value, Value& out) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    if (IdentifierGoesOn(pos_)) return false;
    out = std::move(value);
    return true;
  }

  bool ParseNumber(double& number) {
    const char* const begin = s_.data() + pos_;
    const char* const end = s_.data() + s_.size();
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    if (p == end) return false;
    // The digits go into one integer as long as they fit (19 of them always
    // do); the point and the exponent make the power of ten.
    std::uint64_t digits = 0;
    int taken = 0;
    bool dropped = false;
    int exponent = 0;
    // Reads the run of digits at p; `scale` is added to the exponent per
    // digit taken (after the point), `dropScale` per digit dropped (before it).
    const auto run = [&](int scale, int dropScale) {
      const char* const first = p;
      static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};
      std::uint64_t chunk = 0;
      while (end - p >= 8) {
        const int count = LeadingDigits(p, chunk);
        if (count == 0 || taken + count > 19) break;
        digits = digits * kPowers[count] + chunk;
        taken += count;
        exponent += count * scale;
        p += count;
        if (count < 8) break;
      }
      for (; p != end && IsDigit(*p); ++p) {
        if (taken < 19) {
          digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
          ++taken;
          exponent += scale;
        } else {
          dropped = true;
          exponent += dropScale;
        }
      }
      return p != first;
    };
    if (*p == '0') {
      ++p;
    } else if (IsDigit(*p) && *p != '0') {
      run(0, 1);
    } else {
      return false;
    }
    if (p != end && *p == '.') {
      ++p;
      if (!run(-1, 0)) return false;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
      ++p;
      const bool below = p != end && *p == '-';
      if (p != end && (*p == '+' || *p == '-')) ++p;
      const char* const first = p;
      int written = 0;
      for (; p != end && IsDigit(*p); ++p) {
        if (written < 100000) written = written * 10 + (*p - '0');
      }
      if (p == first) return false;
      exponent += below ? -written : written;
    }
    pos_ = static_cast<std::size_t>(p - s_.data());
    // "1x" or "01" are no numbers a script would read as one literal.
    if (IdentifierGoesOn(pos_) || (p != end && *p == '.')) return false;
    if (dropped || !ScaledToDouble(digits, exponent, number)) {
      number = DecimalToDouble(std::string_view(begin, static_cast<std::size_t>(p - begin)));
      return true;
    }
    if (negative) number = -number;
    return true;
  }

  bool ParseHex(std::size_t count, std::uint32_t& value) {
    if (s_.size() - pos_ < count) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int d = HexDigit(s_[pos_ + i]);
      if (d < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
    pos_ += count;
    return true;
  }

  // The legacy octal escape of script literals, whose first digit `first`
  // has been read: up to three digits while the value stays below 0400
  // ("\\101" is "A", "\\400" is a space and "0", "\\08" is U+0000 and "8").
  std::uint32_t ReadOctalEscape(char first) {
    std::uint32_t v = static_cast<std::uint32_t>(first - '0');
    const int digits = first <= '3' ? 3 : 2;
    for (int k = 1; k < digits && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k) {
      v = v * 8 + static_cast<std::uint32_t>(s_[pos_++] - '0');
    }
    return v;
  }

  // A text or name read into scratch_ (or made up) as a slice that lives as
  // long as the arena; slices of the source already do.
  std::string_view Stable(std::string_view text) {
    return text.data() == scratch_.data() ? arena_->Keep(text) : text;
  }

  // Reads a quoted literal. `out` views its content: the source itself when
  // it holds no escape (nearly always), else scratch_.
  bool ReadQuoted(std::string_view& out) {
    const char quote = s_[pos_++];
    const std::size_t start = pos_;
    pos_ = RunEnd(kStringStops, s_.data(), pos_, s_.size());
    if (pos_ < s_.size() && s_[pos_] == quote) {
      out = s_.substr(start, pos_ - start);
      ++pos_;
      return true;
    }
    scratch_.assign(s_.data() + start, pos_ - start);
    if (!ParseStringRest(quote, scratch_)) return false;
    out = scratch_;
    return true;
  }

  bool ParseString(std::string& out) {
    const char quote = s_[pos_++];
    return ParseStringRest(quote, out);
  }

  // The rest of a quoted literal opened by `quote`, appended to `out`.
  bool ParseStringRest(char quote, std::string& out) {
    for (;;) {
      const std::size_t run = pos_;
      pos_ = RunEnd(kStringStops, s_.data(), pos_, s_.size());
      out.append(s_.data() + run, pos_ - run);
      if (pos_ >= s_.size()) return false;
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return true;
      }
      if (c == '\n' || c == '\r') return false;  // a script text cannot span lines
      if (c != '\\') {                           // the other quote
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 't':
          out += '\t';
          break;
        case 'n':
          out += '\n';
          break;
        case 'f':
          out += '\f';
          break;
        case 'r':
          out += '\r';
          break;
        case 'v':
          out += '\v';
          break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
          AppendUtf8(out, ReadOctalEscape(e));
          break;
        case '\r':  // an escaped line break continues the literal
          if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
          break;
        case '\n':
          break;
        case 'x': {
          std::uint32_t v = 0;
          if (!ParseHex(2, v)) return false;
          AppendUtf8(out, v);
          break;
        }
        case 'u': {
          std::uint32_t v = 0;
          if (!ParseHex(4, v)) return false;
          AppendUnit(out, v);
          break;
        }
        default:  // any other escaped character stands for itself
          out += e;
          break;
      }
    }
  }

  bool ParseName(Name& name) {
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    std::string_view text;
    if (c == '"' || c == '\'') {
      if (!ReadQuoted(text)) return false;
    } else if (IsIdentifierStart(static_cast<unsigned char>(c))) {
      const std::size_t start = pos_;
      while (IdentifierGoesOn(pos_)) ++pos_;
      text = s_.substr(start, pos_ - start);
    } else if (c >= '0' && c <= '9') {  // {1: "a"} names the member "1"
      double number = 0;
      if (!ParseNumber(number)) return false;
      scratch_ = NumberToText(number);
      text = scratch_;
    } else {
      return false;
    }
    name = arena_ == nullptr ? Name(text) : Name::Borrowing(Stable(text));
    return true;
  }

  // A repeated name keeps its first place and takes the last value: folds
  // the members from `base` on the stack so, and returns their new end.
  // Names are nearly always distinct, so a bit per name spares most searches.
  std::size_t FoldRepeatedNames(std::size_t base) {
    std::uint64_t seen = 0;
    std::size_t end = base;
    bool indexed = false;
    for (std::size_t i = base; i < members_.size(); ++i) {
      const std::string_view name = members_[i].name.view();
      const std::uint64_t bit = NameBit(name);
      std::size_t found = end;
      if ((seen & bit) != 0) {
        if (!indexed && end - base >= kLinearSearchLimit) {
          names_.clear();
          for (std::size_t k = base; k < end; ++k) names_.emplace(members_[k].name.view(), k);
          indexed = true;
        }
        if (indexed) {
          const auto it = names_.find(name);
          if (it != names_.end()) found = it->second;
        } else {
          for (std::size_t k = base; k < end; ++k) {
            if (members_[k].name.view() == name) {
              found = k;
              break;
            }
          }
        }
      }
      seen |= bit;
      if (found != end) {
        members_[found].value = std::move(members_[i].value);
        continue;
      }
      if (end != i) members_[end] = std::move(members_[i]);
      if (indexed) names_.emplace(members_[end].name.view(), end);
      ++end;
    }
    return end;
  }

  // Moves stack[base, end) into slots of their own on the heap.
  template <typename T>
  static Slots<T> OwnedSlots(std::vector<T>& stack, std::size_t base, std::size_t end) {
    Slots<T> slots;
    slots.reserve(end - base);
    for (std::size_t i = base; i < end; ++i) slots.push_back(std::move(stack[i]));
    return slots;
  }

  // Moves stack[base, end) into a container body in the arena: one piece that
  // holds the body and then its slots.
  template <typename Body, typename T>
  Body* ArenaBody(std::vector<T>& stack, std::size_t base, std::size_t end) {
    static_assert(sizeof(Body) % alignof(T) == 0);
    const std::size_t count = end - base;
    auto* at = static_cast<std::byte*>(arena_->Allocate(sizeof(Body) + count * sizeof(T)));
    T* data = reinterpret_cast<T*>(at + sizeof(Body));
    for (std::size_t i = base; i < end; ++i) new (data + (i - base)) T(std::move(stack[i]));
    return new (at) Body(Slots<T>::Borrowing(data, count));
  }

  Value MakeObject(std::size_t base, std::size_t end) {
    if (arena_ == nullptr) return Value::NewObject(Object(OwnedSlots(members_, base, end)));
    return Value::BorrowedObject(ArenaBody<Object>(members_, base, end));
  }

  Value MakeArray(std::size_t base, std::size_t end) {
    if (arena_ == nullptr) return Value::NewArray(OwnedSlots(elements_, base, end));
    return Value::BorrowedArray(ArenaBody<Array>(elements_, base, end));
  }

  // Containers collect their pieces on the parser's stacks first, so that
  // each gets one allocation of the right size instead of growing step by step.
  bool ParseObject(Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++pos_;
    const std::size_t base = members_.size();
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
    } else {
      for (;;) {
        SkipBlanks();
        Member member;
        if (!ParseName(member.name)) return false;
        SkipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != ':') return false;
        ++pos_;
        SkipBlanks();
        if (!ParseValue(member.value, depth)) return false;
        members_.push_back(std::move(member));
        SkipBlanks();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (s_[pos_] != '}') return false;
        ++pos_;
        break;
      }
    }
    const std::size_t end = FoldRepeatedNames(base);
    out = MakeObject(base, end);
    members_.resize(base);
    return true;
  }

  bool ParseArray(Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++pos_;
    const std::size_t base = elements_.size();
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
    } else {
      for (;;) {
        SkipBlanks();
        Value element;
        if (!ParseValue(element, depth)) return false;
        elements_.push_back(std::move(element));
        SkipBlanks();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (s_[pos_] != ']') return false;
        ++pos_;
        break;
      }
    }
    out = MakeArray(base, elements_.size());
    elements_.resize(base);
    return true;
  }

  std::string_view s_;
  Arena* arena_;
  std::size_t pos_ = 0;
  std::vector<Member> members_;
  std::vector<Value> elements_;
  std::string scratch_;
  std::unordered_map<std::string_view, std::size_t> names_;
};

}  // namespace

bool ParseQuotedAt(std::string_view s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\'')) return false;
  return Parser(s).ParseStringAt(pos, out);
}

namespace {

ParseResult Literal(std::string_view source, Arena* arena) {
  ParseResult r;
  r.ok = Parser(source, arena).ParseDocument(r.value);
  if (!r.ok) r.value = Value();
  return r;
}

ParseResult Evaluated(std::string_view source, Arena* arena) {
  ParseResult r = Literal(source, arena);
  if (!r.ok || r.value.kind() != Kind::kText) return r;
  // In an arena the text's characters stay where they are.
  std::string copy;
  std::string_view content = r.value.AsText();
  if (arena == nullptr) {
    copy = content;
    content = copy;
  }
  r.value = Value();
  const std::size_t first = SkipScriptBlanks(content, 0);
  if (first == content.size()) return r;  // eval of nothing: no value, no error
  // At the start of a statement a brace opens a block, never an object.
  if (content[first] == '{') {
    r.ok = false;
    return r;
  }
  r.ok = Parser(content, arena).ParseStatement(r.value);
  if (!r.ok) r.value = Value();
  return r;
}

}  // namespace

ParseResult ParseLiteral(std::string_view source) { return Literal(source, nullptr); }

ParseResult ParseEvaluated(std::string_view source) { return Evaluated(source, nullptr); }

ParseResult ParseLiteral(std::string_view source, Arena& arena) { return Literal(source, &arena); }

ParseResult ParseEvaluated(std::string_view source, Arena& arena) {
  return Evaluated(source, &arena);
}

}  // namespace quillet::json
