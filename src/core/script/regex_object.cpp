#include "core/script/regex_object.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/script/regex_engine.h"
#include "core/script/regex_replace.h"
#include "core/text/encodings.h"
#include "core/text/gbk_transcoder.h"
#include "core/text/text_walk.h"

namespace quillet {
namespace {

// A Text ends at its first zero byte.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Character boundaries of a code page 936 subject at or just after every
// kStride bytes, so a boundary-aware search can start near its target
// instead of walking the subject from the front for every question.
class BoundaryAnchors {
 public:
  static constexpr std::size_t kStride = 1024;

  explicit BoundaryAnchors(std::string_view subject) {
    std::size_t pos = 0;
    for (std::size_t target = 0; target < subject.size(); target += kStride) {
      while (pos < target) pos += detail::CharWidthAt(subject, pos);
      anchors_.push_back(static_cast<std::uint32_t>(pos));
    }
  }

  // The last anchor at or before `offset` (0 for an empty subject).
  std::size_t AtOrBefore(std::size_t offset) const {
    std::size_t k = offset / kStride;
    if (k >= anchors_.size()) k = anchors_.empty() ? 0 : anchors_.size() - 1;
    while (k > 0 && anchors_[k] > offset) --k;
    return anchors_.empty() ? 0 : anchors_[k];
  }

 private:
  std::vector<std::uint32_t> anchors_;
};

// Byte offset handed out for `text` (code page 936) found in `subject` at or
// after `searchStart`. The engine counts the subject in UTF-16 units while a
// double-byte character takes two bytes here, so the unit index is only a
// lower bound of the real byte offset: the first occurrence of the text from
// there on is taken. Exact comparison: the text is the subject's own, so
// the search never stops at a differently cased look-alike. An empty text, or
// one no longer found after a lossy conversion, answers 0 while the search
// start lies inside the subject and -2 otherwise. `subjectSize` is the
// subject's length, given alone when the subject itself is not kept.
long PositionOf(std::string_view subject, const BoundaryAnchors* anchors, std::string_view text,
                std::uint32_t searchStart, std::size_t subjectSize) {
  if (searchStart >= subjectSize) return -2;
  if (text.empty()) return 0;
  const std::size_t anchor = anchors ? anchors->AtOrBefore(searchStart) : 0;
  long found =
      TextFind(subject.substr(anchor), text, static_cast<long>(searchStart - anchor) + 1, false);
  return found > 0 ? static_cast<long>(anchor) + found - 1 : -2;
}

}  // namespace

struct RegexObject::State {
  // A run over `utf8Subject`, the subject converted. The code page 936
  // subject is kept as given when it cannot be had back from the UTF-8
  // (broken or unmapped codes turn into U+FFFD), else it is made from the
  // UTF-8 on first use: most callers only ask for counts and texts, and a
  // second copy of a large subject costs more than the run.
  State(std::unique_ptr<char[]> buffer, std::size_t size, RegexMatches found, Text kept,
        bool gbkKept)
      : utf8Buffer(std::move(buffer)),
        utf8Subject(utf8Buffer.get(), utf8Buffer ? size : 0),
        matches(std::move(found)),
        gbk_(std::move(kept)),
        gbkMade_(gbkKept) {}

  std::unique_ptr<char[]> utf8Buffer;
  std::string_view utf8Subject;
  RegexMatches matches;

  const Text& Subject() const {
    if (!gbkMade_) {
      std::call_once(gbkOnce_, [&] { gbk_ = Utf8ToAnsi(utf8Subject); });
    }
    return gbk_;
  }

  // What positions are built from, made on the first question about a
  // position.
  struct Positions {
    std::vector<std::uint32_t> utf16Starts;
    BoundaryAnchors anchors;  // of the code page 936 subject
  };
  const Positions& PositionsFor() const {
    std::call_once(positionsOnce_, [&] {
      positions_.emplace(
          Positions{Utf16MatchStarts(utf8Subject, matches), BoundaryAnchors(Subject())});
    });
    return *positions_;
  }

  Text GroupText(long match, long group) const {
    if (!matches.IsSet(match, group)) return Text();
    std::uint32_t begin = matches.Begin(match, group);
    std::uint32_t end = matches.End(match, group);
    if (end <= begin) return Text();
    return Utf8ToAnsi(utf8Subject.substr(begin, end - begin));
  }

 private:
  mutable Text gbk_;
  const bool gbkMade_;
  mutable std::once_flag gbkOnce_;
  mutable std::once_flag positionsOnce_;
  mutable std::optional<Positions> positions_;
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

void RegexObject::Destroy() {
  state_.reset();
  subjectSize_ = 0;
  pattern_.clear();
}

RegexObject RegexObject::Copy() const { return *this; }

bool RegexObject::Create(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiline, bool global, bool quoteMarker) {
  state_.reset();
  subjectSize_ = 0;
  pattern_ = Text(UpToNul(pattern));
  if (quoteMarker) pattern_ = TextReplace(pattern_, Gbk("#引号"), "\"");

  std::unique_ptr<CompiledRegex> regex =
      CompiledRegex::Compile(AnsiToUtf8(pattern_), RegexOptions{caseSensitive, multiline, global});
  if (regex == nullptr) {
    subjectSize_ = UpToNul(subject).size();
    return false;
  }
  // An ASCII character in the converted subject comes from the same byte
  // here, so a subject without a character every match needs has no match,
  // and the conversion is saved. (Looking past a zero byte only means that
  // such a subject runs and finds nothing.)
  for (const char required : regex->RequiredAscii()) {
    if (subject.find(required) == std::string_view::npos) {
      state_ = std::make_shared<State>(nullptr, 0, RegexMatches(), Text(UpToNul(subject)), true);
      return true;
    }
  }
  // The converter writes into a buffer that is never cleared first: of its
  // worst-case room only what the text needs is ever touched. It finds the
  // zero byte that ends the subject on the way.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[detail::GbkToUtf8Room(subject.size())]);
  if (buffer == nullptr) {  // a subject too large for the memory at hand
    subjectSize_ = UpToNul(subject).size();
    return false;
  }
  bool reversible = false;
  std::size_t cutSize = 0;
  std::size_t size = detail::GbkTextToUtf8Into(subject, buffer.get(), &reversible, &cutSize);
  std::string_view cut = subject.substr(0, cutSize);
  if (size == detail::kNoTable) {
    cut = UpToNul(subject);
    const std::string converted = AnsiToUtf8(cut);
    std::memcpy(buffer.get(), converted.data(), converted.size());
    size = converted.size();
  }
  RegexMatches matches;
  // The converter writes UTF-8 only.
  if (!regex->FindAll(std::string_view(buffer.get(), size), &matches,
                      CompiledRegex::Utf8Check::kKnownValid)) {
    subjectSize_ = cut.size();
    return false;
  }
  state_ = std::make_shared<State>(std::move(buffer), size, std::move(matches),
                                   reversible ? Text() : Text(cut), !reversible);
  return true;
}

Text RegexObject::GetPattern() const { return pattern_; }

Text RegexObject::Replace(std::string_view replacement) const {
  if (state_ == nullptr) return Text();
  if (state_->matches.Count() == 0) return state_->Subject();
  return Utf8ToAnsi(
      ReplaceMatches(state_->utf8Subject, state_->matches, AnsiToUtf8(UpToNul(replacement))));
}

long RegexObject::GetMatchCount() const { return state_ ? state_->matches.Count() : 0; }

Text RegexObject::GetMatchText(long index, long* position) const {
  return Answer(index, 0, position);
}

Text RegexObject::GetSubMatchText(long matchIndex, long groupIndex, long* position) const {
  // Groups are counted from 1; 0 (the whole match) is no group.
  return Answer(matchIndex, groupIndex >= 1 ? groupIndex : -1, position);
}

Text RegexObject::Answer(long matchIndex, long groupIndex, long* position) const {
  const long match = matchIndex - 1;
  const bool matchKnown = state_ != nullptr && match >= 0 && match < state_->matches.Count();
  Text text;
  if (matchKnown && groupIndex >= 0 && groupIndex <= state_->matches.GroupCount()) {
    text = state_->GroupText(match, groupIndex);
  }
  if (position != nullptr) {
    if (state_ == nullptr) {
      // An unanswerable question still searches from the start of the subject.
      *position = PositionOf(std::string_view(), nullptr, text, 0, subjectSize_);
    } else {
      const State::Positions& positions = state_->PositionsFor();
      const std::uint32_t searchStart = matchKnown ? positions.utf16Starts[match] : 0;
      const Text& gbk = state_->Subject();
      *position = PositionOf(gbk, &positions.anchors, text, searchStart, gbk.size());
    }
  }
  return text;
}

long RegexObject::GetSubMatchCount() const {
  if (state_ == nullptr || state_->matches.Count() == 0) return 0;
  return state_->matches.GroupCount();
}

}  // namespace quillet
