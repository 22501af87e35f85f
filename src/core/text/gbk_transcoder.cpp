#include "core/text/gbk_transcoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text/gbk_table.h"
#include "core/text/unicode_sequences.h"

namespace quillet::detail {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool AllAscii(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return (word & kHighBits) == 0;
}

bool HasZeroByte(std::uint64_t w) { return ((w - 0x0101010101010101ull) & ~w & kHighBits) != 0; }

// 32 ASCII bytes, with kNoZero none of them zero.
template <bool kNoZero = false>
bool AllAscii32(const char* p) {
  std::uint64_t words[4];
  std::memcpy(words, p, 32);
  if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) return false;
  if constexpr (kNoZero) {
    // Below 0x80, adding 0x7F sets the top bit of every byte but zero.
    constexpr std::uint64_t k = 0x7F7F7F7F7F7F7F7Full;
    return ((words[0] + k) & (words[1] + k) & (words[2] + k) & (words[3] + k) & kHighBits) ==
           kHighBits;
  }
  return true;
}

template <typename Buffer>
char* Base(Buffer& out) {
  return reinterpret_cast<char*>(out.data());
}

void AppendBytes(std::string& out, const char* begin, const char* end) {
  out.append(begin, static_cast<std::size_t>(end - begin));
}

void AppendBytes(std::vector<std::uint8_t>& out, const char* begin, const char* end) {
  out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(begin),
             reinterpret_cast<const std::uint8_t*>(end));
}

// Output bytes per input byte at the most: a lone lead byte becomes U+FFFD.
template <CharsetKind To>
constexpr std::size_t kWidest = To == CharsetKind::kUtf8      ? 3
                                : To == CharsetKind::kUtf16Le ? 2
                                                              : 4;

// A character of the table (so below U+10000) in UTF-16LE or UTF-32LE.
template <CharsetKind To>
char* PutWide(char* o, std::uint32_t cp) {
  o[0] = static_cast<char>(cp & 0xFF);
  o[1] = static_cast<char>(cp >> 8);
  if constexpr (To == CharsetKind::kUtf16Le) return o + 2;
  o[2] = 0;
  o[3] = 0;
  return o + 4;
}

template <CharsetKind To>
char* PutAscii8(char* o, const char* p) {
  if constexpr (To == CharsetKind::kUtf8) {
    std::memcpy(o, p, 8);
    return o + 8;
  } else {
    constexpr std::size_t width = kWidest<To>;
    std::memset(o, 0, 8 * width);
    for (std::size_t k = 0; k < 8; ++k) o[k * width] = p[k];
    return o + 8 * width;
  }
}

// 1 when `b` and `trail` make a pair, else 0.
inline std::uint32_t PairFlag(std::uint32_t b, std::uint32_t trail) {
  return static_cast<std::uint32_t>(b - 0x81u < 0x7Eu) &
         static_cast<std::uint32_t>(trail - 0x40u < 0xBFu) &
         static_cast<std::uint32_t>(trail != 0x7F);
}

// Writes the character of `b` (and `next`, when it is b's trail); returns
// the input bytes it took. Both lookups are made and one is kept by masks,
// not branches: random mixtures of ASCII and Chinese defeat branch
// prediction. The input count comes from the bytes, not from a lookup, so
// where the next character starts waits for no memory. `noWayBack` collects
// GbkTable::kNoWayBack of the UTF-8 characters written.
template <CharsetKind To>
inline std::uint32_t PutGbkCharacter(char*& o, const GbkTable& table, std::uint32_t b,
                                     std::uint32_t next, std::uint32_t& noWayBack) {
  const std::uint32_t pair = PairFlag(b, next);
  const std::size_t index = pair * ((b - 0x81u) * GbkTable::kTrails + (next - 0x40u));
  const std::uint32_t keepPair = 0u - pair;
  if constexpr (To == CharsetKind::kUtf8) {
    const std::uint32_t fromSingle = table.SingleUtf8(static_cast<std::uint8_t>(b));
    const std::uint32_t bytes = fromSingle ^ ((fromSingle ^ table.PairUtf8(index)) & keepPair);
    std::memcpy(o, &bytes, 4);  // the count byte is overwritten next
    // The next character's place is taken from the input (a pair is three
    // bytes, a single byte one), so it does not wait for the table; the rare
    // others (two-byte letters, replacements) are corrected on a branch that
    // is almost never taken.
    const std::uint32_t guess = 1 + 2 * pair;
    o += guess;
    const std::uint32_t count = bytes >> 24;
    if (count != guess) [[unlikely]] {
      noWayBack |= count;
      o += static_cast<std::ptrdiff_t>(count & 3) - static_cast<std::ptrdiff_t>(guess);
      asm volatile("");  // keep it a branch: a conditional move would wait for the table
    }
  } else {
    const std::uint32_t fromSingle = table.Single(static_cast<std::uint8_t>(b));
    o = PutWide<To>(o, fromSingle ^ ((fromSingle ^ table.Pair(index)) & keepPair));
  }
  return 1 + pair;
}

// Converts p..stop (reading at most up to `end`, where a pair may finish) to
// `o`, which has room for kWidest bytes per input byte and 16 more. Where
// eight bytes are at hand, four characters are read from one load by shifts,
// so that finding where the next character starts waits for no memory.
// With kStopAtZero the input ends at its first zero byte, where p is left:
// a text is cut at its terminator in the same pass.
template <CharsetKind To, bool kStopAtZero = false>
char* DecodeGbk(const char*& pRef, const char* stop, const char* end, const GbkTable& table,
                char* o, std::uint32_t& noWayBack) {
  const char* p = pRef;
  while (stop - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (kStopAtZero) {
      if (HasZeroByte(w)) break;  // the careful loop below ends there
    }
    if ((w & kHighBits) == 0) {
      o = PutAscii8<To>(o, p);
      p += 8;
      if constexpr (To == CharsetKind::kUtf8) {
        // Long ASCII runs (markup, code, English) go 32 bytes a step.
        while (stop - p >= 32 && AllAscii32<kStopAtZero>(p)) {
          std::memcpy(o, p, 32);
          o += 32;
          p += 32;
        }
      }
      continue;
    }
    // Four characters take at most eight bytes, the last trail included.
    std::size_t used = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t n =
          PutGbkCharacter<To>(o, table, static_cast<std::uint32_t>(w & 0xFF),
                              static_cast<std::uint32_t>((w >> 8) & 0xFF), noWayBack);
      w >>= 8 * n;
      used += n;
    }
    p += used;
  }
  while (p < stop) {
    const std::uint32_t b = ByteAt(p);
    if constexpr (kStopAtZero) {
      if (b == 0) break;
    }
    const std::uint32_t trail = end - p >= 2 ? ByteAt(p + 1) : 0;
    p += PutGbkCharacter<To>(o, table, b, trail, noWayBack);
  }
  pRef = p;
  return o;
}

template <CharsetKind To, typename Buffer>
void FromGbk(std::string_view in, const GbkTable& table, Buffer& out) {
  constexpr std::size_t widest = kWidest<To>;
  const char* p = in.data();
  const char* const end = p + in.size();
  // Short texts go through a buffer on the stack: one allocation of the
  // exact size, nothing to clear.
  std::uint32_t noWayBack = 0;  // not asked for here
  constexpr std::size_t kShort = 256;
  if (in.size() <= kShort) {
    char buffer[kShort * widest + 16];
    const char* const o = DecodeGbk<To>(p, end, end, table, buffer, noWayBack);
    AppendBytes(out, buffer, o);
    return;
  }
  std::size_t used = out.size();
  // Typical text needs no more than this (ASCII 1:1, a pair 2:3 in UTF-8);
  // more room is made only when broken bytes widen it further.
  constexpr std::size_t slack = 256;
  const std::size_t typical =
      To == CharsetKind::kUtf8 ? in.size() + in.size() / 2 : in.size() * widest;
  out.resize(used + typical + slack);
  while (p < end) {
    if (out.size() - used < slack) out.resize(out.size() * 2 + slack);
    // As much input as the room holds even at its widest.
    const std::size_t fits = (out.size() - used - 16) / widest;
    const char* const stop = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), fits);
    used = static_cast<std::size_t>(
        DecodeGbk<To>(p, stop, end, table, Base(out) + used, noWayBack) - Base(out));
  }
  out.resize(used);
}

// Writes the code page 936 bytes of `cp`, or "?" when it has none. Two bytes
// are always stored; the second is overwritten next when only one counts.
char* PutEncoded(char* o, const GbkTable& table, std::uint32_t cp) {
  const std::uint16_t encoded = table.Encoded(cp);
  std::memcpy(o, &encoded, 2);
  return o + GbkTable::EncodedLength(encoded);
}

struct Utf8Form {
  std::uint32_t contMask;   // the continuation bytes' top bits...
  std::uint32_t contValue;  // ...must read 10
  std::uint32_t lowest;     // no overlong form
};

// Per length 0 (no lead byte of up to three bytes), 1, 2, 3.
constexpr Utf8Form kForms[4] = {
    {0, 1, 0}, {0, 0, 0}, {0xC000, 0x8000, 0x80}, {0xC0C000, 0x808000, 0x800}};

constexpr std::array<std::uint8_t, 256> kLeadLength = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 0x80; ++b) t[b] = 1;
  for (int b = 0xC0; b < 0xE0; ++b) t[b] = 2;
  for (int b = 0xE0; b < 0xF0; ++b) t[b] = 3;
  return t;
}();

// The character of well-formed UTF-8 of up to three bytes at `p` (four
// readable) and its length, computed without branches, because random
// mixtures of ASCII and Chinese defeat branch prediction; kBrokenSequence
// for anything else, which the caller reads the careful way.
inline std::uint32_t FastUtf8(const char* p, std::size_t& length) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  const std::uint32_t b0 = w & 0xFF;
  const std::uint32_t b1 = (w >> 8) & 0x3F;
  const std::uint32_t b2 = (w >> 16) & 0x3F;
  const std::uint32_t n = kLeadLength[b0];
  const std::uint32_t is1 = 0u - (n == 1);
  const std::uint32_t is2 = 0u - (n == 2);
  const std::uint32_t is3 = 0u - (n == 3);
  const std::uint32_t cp = (b0 & is1) | ((((b0 & 0x1F) << 6) | b1) & is2) |
                           ((((b0 & 0x0F) << 12) | (b1 << 6) | b2) & is3);
  const Utf8Form& form = kForms[n];
  const bool valid =
      ((w & form.contMask) == form.contValue) & (cp >= form.lowest) & ((cp & 0xF800) != 0xD800);
  length = n;
  return valid ? cp : kBrokenSequence;
}

// Every input character is at least as long as its code page 936 code or
// "?", so the output never outgrows the input.
template <CharsetKind From, typename Buffer>
void ToGbk(std::string_view in, const GbkTable& table, Buffer& out) {
  const std::size_t used = out.size();
  constexpr std::size_t kShort = 256;
  char buffer[kShort + 16];
  const bool onStack = in.size() <= kShort;
  if (!onStack) out.resize(used + in.size() + 16);
  char* const base = onStack ? buffer : Base(out) + used;
  char* o = base;
  const char* p = in.data();
  const char* const end = p + in.size();
  std::uint32_t cp = 0;
  if constexpr (From == CharsetKind::kUtf8) {
    while (p < end) {
      if (end - p >= 8 && AllAscii(p)) {
        std::memcpy(o, p, 8);
        o += 8;
        p += 8;
        while (end - p >= 32 && AllAscii32(p)) {
          std::memcpy(o, p, 32);
          o += 32;
          p += 32;
        }
        continue;
      }
      std::size_t length = 0;
      cp = end - p >= 4 ? FastUtf8(p, length) : kBrokenSequence;
      if (cp == kBrokenSequence) length = DecodeUtf8(p, static_cast<std::size_t>(end - p), cp);
      p += length;
      o = PutEncoded(o, table, cp);
    }
  } else if constexpr (From == CharsetKind::kUtf16Le) {
    while (end - p >= 2) {
      std::uint64_t word = 0;
      if (end - p >= 8) std::memcpy(&word, p, 8);
      if (end - p >= 8 && (word & 0xFF80FF80FF80FF80ull) == 0) {
        o[0] = p[0];
        o[1] = p[2];
        o[2] = p[4];
        o[3] = p[6];
        o += 4;
        p += 8;
        continue;
      }
      p += DecodeUtf16(p, static_cast<std::size_t>(end - p), cp);
      o = PutEncoded(o, table, cp);
    }
    if (p < end) *o++ = '?';  // an odd last byte
  } else {
    while (end - p >= 4) {
      cp = ByteAt(p) | (ByteAt(p + 1) << 8) | (ByteAt(p + 2) << 16) |
           (static_cast<std::uint32_t>(ByteAt(p + 3)) << 24);
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kBrokenSequence;
      p += 4;
      o = PutEncoded(o, table, cp);
    }
    if (p < end) *o++ = '?';  // a cut last unit
  }
  if (onStack) {
    AppendBytes(out, buffer, o);
  } else {
    out.resize(used + static_cast<std::size_t>(o - base));
  }
}

template <typename Buffer>
bool TableInto(std::string_view input, CharsetKind from, CharsetKind to, Buffer& out) {
  const bool decode = from == CharsetKind::kGbk && IsUnicode(to);
  const bool encode = IsUnicode(from) && to == CharsetKind::kGbk;
  if (!decode && !encode) return false;
  const GbkTable& table = Gbk936();
  if (!table.usable()) return false;
  switch (decode ? to : from) {
    case CharsetKind::kUtf8:
      decode ? FromGbk<CharsetKind::kUtf8>(input, table, out)
             : ToGbk<CharsetKind::kUtf8>(input, table, out);
      break;
    case CharsetKind::kUtf16Le:
      decode ? FromGbk<CharsetKind::kUtf16Le>(input, table, out)
             : ToGbk<CharsetKind::kUtf16Le>(input, table, out);
      break;
    default:
      decode ? FromGbk<CharsetKind::kUtf32Le>(input, table, out)
             : ToGbk<CharsetKind::kUtf32Le>(input, table, out);
      break;
  }
  return true;
}

}  // namespace

bool GbkTextToUtf8(std::string_view text, std::string& out) {
  const GbkTable& table = Gbk936();
  if (!table.usable()) return false;
  FromGbk<CharsetKind::kUtf8>(CutAtTerminator(text, CharsetKind::kGbk), table, out);
  return true;
}

std::size_t GbkTextToUtf8Into(std::string_view gbk, char* out, bool* reversible,
                              std::size_t* textSize) {
  const GbkTable& table = Gbk936();
  if (!table.usable()) return kNoTable;
  const char* p = gbk.data();
  const char* const end = p + gbk.size();
  std::uint32_t noWayBack = 0;
  const char* const o = DecodeGbk<CharsetKind::kUtf8, true>(p, end, end, table, out, noWayBack);
  *reversible = (noWayBack & GbkTable::kNoWayBack) == 0;
  *textSize = static_cast<std::size_t>(p - gbk.data());
  return static_cast<std::size_t>(o - out);
}

bool Utf8TextToGbk(std::string_view utf8, std::string& out) {
  const GbkTable& table = Gbk936();
  if (!table.usable()) return false;
  ToGbk<CharsetKind::kUtf8>(CutAtTerminator(utf8, CharsetKind::kUtf8), table, out);
  return true;
}

bool TranscodeWithTable(std::string_view input, CharsetKind from, CharsetKind to,
                        std::string& out) {
  return TableInto(input, from, to, out);
}

bool TranscodeWithTable(std::string_view input, CharsetKind from, CharsetKind to,
                        std::vector<std::uint8_t>& out) {
  return TableInto(input, from, to, out);
}

}  // namespace quillet::detail
