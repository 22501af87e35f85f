#pragma once

// The PCRE2 side of RegexObject: compiles an ECMAScript-style expression and
// collects its matches over a UTF-8 subject. Knows nothing of code page 936;
// the object converts on the way in and out.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

struct RegexOptions {
  bool caseSensitive = false;
  bool multiline = true;
  bool global = true;
};

// Offsets of one match list, flat: for match m and group g (0 = whole match)
// the UTF-8 byte range [Begin, End). Groups that took no part are unset.
class RegexMatches {
 public:
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

  RegexMatches() = default;
  // A moved-from list is empty, never a count without its offsets.
  RegexMatches(RegexMatches&& other) noexcept { Swap(other); }
  RegexMatches& operator=(RegexMatches&& other) noexcept {
    RegexMatches taken(std::move(other));
    Swap(taken);
    return *this;
  }

  long Count() const { return count_; }
  // Capture groups of the expression, not counting group 0.
  long GroupCount() const { return groupCount_; }
  bool IsSet(long match, long group) const { return Begin(match, group) != kUnset; }
  std::uint32_t Begin(long match, long group) const { return offsets_[Slot(match, group)]; }
  std::uint32_t End(long match, long group) const { return offsets_[Slot(match, group) + 1]; }

 private:
  friend class CompiledRegex;
  std::size_t Slot(long match, long group) const {
    return (static_cast<std::size_t>(match) * static_cast<std::size_t>(groupCount_ + 1) +
            static_cast<std::size_t>(group)) *
           2;
  }

  // Room for `n` more offsets at the end, null when memory runs out. The
  // block grows by realloc: a large one is moved by remapping its pages, not
  // by copying them, so hundreds of thousands of matches cost no copies.
  std::uint32_t* Extend(std::size_t n);
  void Swap(RegexMatches& other) noexcept {
    std::swap(count_, other.count_);
    std::swap(groupCount_, other.groupCount_);
    std::swap(offsets_, other.offsets_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  long count_ = 0;
  long groupCount_ = 0;
  std::unique_ptr<std::uint32_t[], Free> offsets_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Where each match starts when `utf8Subject` (the subject the matches were
// found in) is counted in UTF-16 units, in one pass over the subject.
std::vector<std::uint32_t> Utf16MatchStarts(std::string_view utf8Subject,
                                            const RegexMatches& matches);

class CompiledRegex {
 public:
  // Null for a pattern the engine rejects (or that is not valid UTF-8).
  static std::unique_ptr<CompiledRegex> Compile(std::string_view utf8Pattern,
                                                const RegexOptions& options);
  ~CompiledRegex();
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;

  long GroupCount() const;

  // ASCII characters that every match contains (the engine's fixed first
  // and last code units), as far as they can be told without knowing case
  // folding beyond ASCII: letters count only for a case-sensitive pattern.
  // A subject without one of them cannot match.
  std::string RequiredAscii() const;

  // Whether FindAll checks that the subject is UTF-8. kKnownValid is for a
  // subject that a converter has just written (a pass over the whole subject
  // saved); anything else must be checked, the engine's behaviour on broken
  // UTF-8 is undefined. Builds with assertions check either way.
  enum class Utf8Check { kCheck, kKnownValid };

  // Every match over `utf8Subject` (only the first unless global). False when
  // the run could not complete: a backtracking or memory limit was reached,
  // or the subject is not valid UTF-8. Runaway patterns end here instead of
  // hanging the caller.
  bool FindAll(std::string_view utf8Subject, RegexMatches* out,
               Utf8Check check = Utf8Check::kCheck) const;

 private:
  struct Code;
  CompiledRegex(Code* code, bool global, bool caseSensitive);
  Code* code_;
  bool global_;
  bool caseSensitive_;
};

}  // namespace quillet
