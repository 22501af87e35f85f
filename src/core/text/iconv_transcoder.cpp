#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/transcoder.h"
#include "core/text/unicode_sequences.h"

namespace quillet::detail {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Descriptors are costly to open; each thread keeps its own, so no lock and no
// shared conversion state.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (Entry& e : entries_) iconv_close(e.cd);
  }

  iconv_t Get(const std::string& from, const std::string& to) {
    for (Entry& e : entries_) {
      if (e.from == from && e.to == to) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return e.cd;
      }
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == kNoConverter) return cd;
    entries_.push_back(Entry{from, to, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string from;
    std::string to;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

iconv_t CachedConverter(const std::string& from, const std::string& to) {
  thread_local ConverterCache cache;
  return cache.Get(from, to);
}

// The length of the broken piece (or of the character the target lacks) at
// `p`, which one replacement stands for.
std::size_t BrokenLength(CharsetKind kind, const char* p, std::size_t left) {
  std::size_t n = 1;
  std::uint32_t cp = 0;
  switch (kind) {
    case CharsetKind::kUtf8:
      n = DecodeUtf8(p, left, cp);
      break;
    case CharsetKind::kUtf16Le:
      n = left < 2 ? left : DecodeUtf16(p, left, cp);
      break;
    case CharsetKind::kUtf32Le:
      n = 4;
      break;
    case CharsetKind::kGbk:
      n = GbkSequenceLength(p, left);
      break;
    case CharsetKind::kOther:
      n = 1;
      break;
  }
  return n < left ? n : left;
}

std::string_view Replacement(CharsetKind target) {
  switch (target) {
    case CharsetKind::kUtf8:
      return std::string_view("\xEF\xBF\xBD", 3);
    case CharsetKind::kUtf16Le:
      return std::string_view("\xFD\xFF", 2);
    case CharsetKind::kUtf32Le:
      return std::string_view("\xFD\xFF\x00\x00", 4);
    case CharsetKind::kGbk:
    case CharsetKind::kOther:
      break;
  }
  return "?";
}

std::size_t InitialCapacity(std::size_t inputSize, CharsetKind target) {
  switch (target) {
    case CharsetKind::kUtf8:
      return inputSize + inputSize / 2 + 16;
    case CharsetKind::kUtf16Le:
      return inputSize * 2 + 16;
    case CharsetKind::kUtf32Le:
      return inputSize * 4 + 16;
    case CharsetKind::kGbk:
    case CharsetKind::kOther:
      break;
  }
  return inputSize + 16;
}

// One iconv pass. A stop on EILSEQ/EINVAL is either an invalid input sequence
// or (for a non-Unicode target) a character the target lacks; both are
// replaced and the walk goes on after the offending sequence.
template <typename Buffer>
char* Base(Buffer& out) {
  return reinterpret_cast<char*>(out.data());
}

// Appends the conversion of `input` to `out`.
template <typename Buffer>
void RunConverter(iconv_t cd, std::string_view input, CharsetKind from, CharsetKind to,
                  Buffer& out) {
  std::size_t used = out.size();
  out.resize(used + InitialCapacity(input.size(), to));
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  const std::string_view replacement = Replacement(to);
  for (;;) {
    char* outPtr = Base(out) + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t r = inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    used = static_cast<std::size_t>(outPtr - Base(out));
    if (r != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (error == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    if (error != EILSEQ && error != EINVAL) break;
    // EINVAL is a sequence cut short by the end of the input: the same rule
    // as anywhere else, one replacement per broken piece.
    const std::size_t skip = BrokenLength(from, in, inLeft);
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + 16);
    std::memcpy(Base(out) + used, replacement.data(), replacement.size());
    used += replacement.size();
    in += skip;
    inLeft -= skip;
  }
  out.resize(used);
}

// The next Unicode tag character (U+E0000..U+E007F, inside some flag emoji)
// of a Unicode input at or after `from`: its offset, or npos; `length` is its
// size in bytes.
std::size_t FindTagCharacter(std::string_view s, CharsetKind kind, std::size_t from,
                             std::size_t& length) {
  const auto b = [&](std::size_t i) { return ByteAt(s.data() + i); };
  switch (kind) {
    case CharsetKind::kUtf8:
      length = 4;
      for (std::size_t i = from; i + 4 <= s.size(); ++i) {
        const void* lead = std::memchr(s.data() + i, 0xF3, s.size() - 3 - i);
        if (lead == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(lead) - s.data());
        if (b(i + 1) == 0xA0 && (b(i + 2) == 0x80 || b(i + 2) == 0x81) &&
            (b(i + 3) & 0xC0) == 0x80) {
          return i;
        }
      }
      break;
    case CharsetKind::kUtf16Le:
      length = 4;
      for (std::size_t i = from; i + 4 <= s.size(); i += 2) {
        if (b(i) == 0x40 && b(i + 1) == 0xDB && b(i + 3) == 0xDC && b(i + 2) < 0x80) return i;
      }
      break;
    case CharsetKind::kUtf32Le:
      length = 4;
      for (std::size_t i = from; i + 4 <= s.size(); i += 4) {
        if (b(i + 3) == 0 && b(i + 2) == 0x0E && b(i + 1) == 0 && b(i) < 0x80) return i;
      }
      break;
    case CharsetKind::kGbk:
    case CharsetKind::kOther:
      break;
  }
  return std::string_view::npos;
}

// glibc's converters skip a tag character without a trace where the target
// lacks it. Such a character is one that cannot be represented like any
// other, so it becomes "?": each tag is converted alone, and an empty
// result is replaced.
template <typename Buffer>
void RunConverterKeepingTags(iconv_t cd, std::string_view input, CharsetKind from, CharsetKind to,
                             Buffer& out) {
  std::size_t start = 0;
  std::size_t length = 0;
  for (std::size_t at = FindTagCharacter(input, from, 0, length); at != std::string_view::npos;
       at = FindTagCharacter(input, from, start, length)) {
    RunConverter(cd, input.substr(start, at - start), from, to, out);
    const std::size_t before = out.size();
    RunConverter(cd, input.substr(at, length), from, to, out);
    if (out.size() == before) out.push_back('?');
    start = at + length;
  }
  RunConverter(cd, input.substr(start), from, to, out);
}

template <typename Buffer>
bool TranscodeInto(std::string_view input, const Charset& from, const Charset& to, Buffer& out) {
  out.clear();
  if (from.iconvName.empty() || to.iconvName.empty()) return false;
  if (!IsUnicode(from.kind) && !IsUnicode(to.kind)) {
    // Between two legacy sets the failing sequence's length is unknown at the
    // target side, so decode to code points first.
    const Charset wide{"UTF-32LE", CharsetKind::kUtf32Le};
    std::string units;
    return TranscodeInto(input, from, wide, units) && TranscodeInto(units, wide, to, out);
  }
  iconv_t cd = CachedConverter(from.iconvName, to.iconvName);
  if (cd == kNoConverter) return false;
  if (IsUnicode(from.kind) && !IsUnicode(to.kind)) {
    RunConverterKeepingTags(cd, input, from.kind, to.kind, out);
  } else {
    RunConverter(cd, input, from.kind, to.kind, out);
  }
  return true;
}

}  // namespace

bool TranscodeWithIconv(std::string_view input, const Charset& from, const Charset& to,
                        std::string& out) {
  return TranscodeInto(input, from, to, out);
}

bool TranscodeWithIconv(std::string_view input, const Charset& from, const Charset& to,
                        std::vector<std::uint8_t>& out) {
  return TranscodeInto(input, from, to, out);
}

}  // namespace quillet::detail
