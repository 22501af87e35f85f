#include "core/script/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <limits>

namespace quillet {
namespace {

// Backtracking budget of one attempt from one start position. Well-formed
// expressions stay far below; nested quantifiers such as (a*)*b over a run of
// a's reach it within milliseconds and the run fails instead of hanging.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000'000;
// Backtracking memory of the interpreter, in KiB. Long subjects with a
// repeated group need frames per repetition; this caps them instead of the
// process.
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
// The JIT's own stack for matches that outgrow the small one it starts on,
// kept off the thread's stack so a 10 MiB subject cannot overflow it.
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 16 * 1024 * 1024;

// UTF-16 units that a UTF-8 range holds: one per character, two for the
// characters beyond the BMP (4-byte sequences).
std::uint32_t Utf16Units(const unsigned char* begin, const unsigned char* end) {
  std::uint32_t units = 0;
  for (const unsigned char* p = begin; p < end; ++p) {
    if ((*p & 0xC0) != 0x80) units += (*p >= 0xF0) ? 2 : 1;
  }
  return units;
}

std::size_t CodePointLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

struct MatchResources {
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  pcre2_match_data* data = nullptr;
  ~MatchResources() {
    pcre2_match_data_free(data);
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
  }
};

}  // namespace

struct CompiledRegex::Code {
  pcre2_code* code = nullptr;
  bool jit = false;
};

std::unique_ptr<CompiledRegex> CompiledRegex::Compile(std::string_view utf8Pattern,
                                                      const RegexOptions& options) {
  // ECMAScript flavour: \u0041 and \x41 escapes, a back reference to a group
  // that has not matched matches the empty text, [] and [^] are legal, "$"
  // without multi-line matches only at the very end, and the dot never takes
  // a line break (no dot-all). \w, \d and \b stay ASCII as in ECMAScript.
  std::uint32_t flags =
      PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS;
  if (!options.caseSensitive) flags |= PCRE2_CASELESS;
  flags |= options.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;

  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return nullptr;
  // Pages end their lines with CR LF as often as with LF.
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()),
                                   utf8Pattern.size(), flags, &error, &errorOffset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) return nullptr;

  auto* holder = new Code{code, pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0};
  return std::unique_ptr<CompiledRegex>(
      new CompiledRegex(holder, options.global, options.caseSensitive));
}

std::vector<std::uint32_t> Utf16MatchStarts(std::string_view utf8Subject,
                                            const RegexMatches& matches) {
  const auto* subject = reinterpret_cast<const unsigned char*>(utf8Subject.data());
  std::vector<std::uint32_t> starts;
  starts.reserve(static_cast<std::size_t>(matches.Count()));
  std::size_t counted = 0;  // UTF-8 offset up to which units are counted
  std::uint32_t units = 0;
  for (long m = 0; m < matches.Count(); ++m) {
    // \K inside a lookahead can put a start after its end, and so before the
    // start of the next match; the running count never goes backwards.
    const std::size_t begin = matches.Begin(m, 0);
    const std::size_t countTo = begin < counted ? counted : begin;
    units += Utf16Units(subject + counted, subject + countTo);
    counted = countTo;
    starts.push_back(units);
  }
  return starts;
}

std::uint32_t* RegexMatches::Extend(std::size_t n) {
  if (capacity_ - size_ < n) {
    const std::size_t capacity = std::max<std::size_t>({64, capacity_ * 2, size_ + n});
    void* grown = std::realloc(offsets_.get(), capacity * sizeof(std::uint32_t));
    if (grown == nullptr) return nullptr;
    static_cast<void>(offsets_.release());
    offsets_.reset(static_cast<std::uint32_t*>(grown));
    capacity_ = capacity;
  }
  std::uint32_t* const slot = offsets_.get() + size_;
  size_ += n;
  return slot;
}

CompiledRegex::CompiledRegex(Code* code, bool global, bool caseSensitive)
    : code_(code), global_(global), caseSensitive_(caseSensitive) {}

CompiledRegex::~CompiledRegex() {
  pcre2_code_free(code_->code);
  delete code_;
}

long CompiledRegex::GroupCount() const {
  std::uint32_t count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<long>(count);
}

std::string CompiledRegex::RequiredAscii() const {
  std::string required;
  const auto take = [&](std::uint32_t typeWhat, std::uint32_t unitWhat) {
    std::uint32_t type = 0;
    std::uint32_t unit = 0;
    if (pcre2_pattern_info(code_->code, typeWhat, &type) != 0 || type != 1) return;
    if (pcre2_pattern_info(code_->code, unitWhat, &unit) != 0 || unit >= 0x80) return;
    // Without case sensitivity a letter may stand for a character beyond
    // ASCII as well (k for the Kelvin sign).
    const bool letter = ((unit | 0x20) >= 'a' && (unit | 0x20) <= 'z');
    if (letter && !caseSensitive_) return;
    required.push_back(static_cast<char>(unit));
  };
  take(PCRE2_INFO_FIRSTCODETYPE, PCRE2_INFO_FIRSTCODEUNIT);
  take(PCRE2_INFO_LASTCODETYPE, PCRE2_INFO_LASTCODEUNIT);
  return required;
}

bool CompiledRegex::FindAll(std::string_view utf8Subject, RegexMatches* out,
                            Utf8Check check) const {
  *out = RegexMatches();
  out->groupCount_ = GroupCount();
  // Offsets are kept in 32 bits; kUnset must stay out of reach.
  if (utf8Subject.size() >= RegexMatches::kUnset) return false;

  MatchResources res;
  res.context = pcre2_match_context_create(nullptr);
  res.data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (res.context == nullptr || res.data == nullptr) return false;
  pcre2_set_match_limit(res.context, kMatchLimit);
  pcre2_set_depth_limit(res.context, kDepthLimit);
  pcre2_set_heap_limit(res.context, kHeapLimitKib);

  const auto* subject = reinterpret_cast<const unsigned char*>(utf8Subject.data());
  const std::size_t length = utf8Subject.size();
  const std::size_t slots = static_cast<std::size_t>(out->groupCount_ + 1) * 2;
  std::size_t start = 0;
#ifndef NDEBUG
  check = Utf8Check::kCheck;
#endif
  // The first call checks the whole subject's UTF-8 unless it is known to be
  // valid; after that the JIT code is entered directly, which skips the
  // argument checks that cost more than a short match itself.
  bool checked = check == Utf8Check::kKnownValid;
  while (start <= length) {
    const int rc =
        checked && code_->jit
            ? pcre2_jit_match(code_->code, subject, length, start, 0, res.data, res.context)
            : pcre2_match(code_->code, subject, length, start, checked ? PCRE2_NO_UTF_CHECK : 0,
                          res.data, res.context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && res.jitStack == nullptr) {
      // The JIT starts on 32 KiB of the thread's stack, enough for nearly
      // every match and nothing to map per run; one that needs more is tried
      // again from the same start on a large stack of its own.
      res.jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (res.jitStack == nullptr) {
        *out = RegexMatches();
        return false;
      }
      pcre2_jit_stack_assign(res.context, nullptr, res.jitStack);
      continue;
    }
    if (rc < 0) {
      *out = RegexMatches();
      return false;
    }
    checked = true;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(res.data);
    const std::uint32_t pairs = pcre2_get_ovector_count(res.data);
    std::uint32_t* const slot = out->Extend(slots);
    if (slot == nullptr) {
      *out = RegexMatches();
      return false;
    }
    for (std::size_t i = 0; i < slots; ++i) {
      PCRE2_SIZE value = (i / 2 < pairs) ? ovector[i] : PCRE2_UNSET;
      slot[i] = value == PCRE2_UNSET ? RegexMatches::kUnset : static_cast<std::uint32_t>(value);
    }
    ++out->count_;
    const std::size_t begin = ovector[0];
    const std::size_t end = ovector[1];
    if (!global_) break;
    if (end > begin) {
      start = end;
    } else {
      // An empty match: go on one character later, as ECMAScript does.
      if (end >= length) break;
      start = end + CodePointLength(subject[end]);
    }
  }
  return true;
}

}  // namespace quillet
