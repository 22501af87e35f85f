#pragma once

// Where one character ends in UTF-8, UTF-16LE and code page 936 input, and
// what it is. Both converters (iconv's and the table's) cut broken input at
// the same places with these, so each broken piece becomes exactly one
// replacement character in either.

#include <cstddef>
#include <cstdint>

namespace quillet::detail {

inline constexpr std::uint32_t kBrokenSequence = 0xFFFFFFFF;

inline std::uint8_t ByteAt(const char* p) { return static_cast<std::uint8_t>(*p); }

// Decodes the UTF-8 sequence at `p` (`left` > 0 bytes available). Returns its
// length and sets `cp` for a well-formed character; for a broken one its
// longest valid beginning (at least one byte) and kBrokenSequence.
inline std::size_t DecodeUtf8(const char* p, std::size_t left, std::uint32_t& cp) {
  const std::uint8_t b = ByteAt(p);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  std::size_t need;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    cp = b & 0x0Fu;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    cp = b & 0x07u;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    cp = kBrokenSequence;
    return 1;
  }
  std::size_t n = 1;
  while (n < need && n < left) {
    const std::uint8_t c = ByteAt(p + n);
    if (c < (n == 1 ? lo : 0x80) || c > (n == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (c & 0x3Fu);
    ++n;
  }
  if (n < need) cp = kBrokenSequence;
  return n;
}

// Decodes the UTF-16LE character at `p` (`left` >= 2): a surrogate pair is
// one character of four bytes, a lone surrogate a broken piece of two.
inline std::size_t DecodeUtf16(const char* p, std::size_t left, std::uint32_t& cp) {
  const std::uint32_t unit = ByteAt(p) | (ByteAt(p + 1) << 8);
  if (unit < 0xD800 || unit > 0xDFFF) {
    cp = unit;
    return 2;
  }
  cp = kBrokenSequence;
  if (unit > 0xDBFF || left < 4) return 2;
  const std::uint32_t next = ByteAt(p + 2) | (ByteAt(p + 3) << 8);
  if (next < 0xDC00 || next > 0xDFFF) return 2;
  cp = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
  return 4;
}

// Code page 936: a byte 0x81-0xFE followed by a trail byte (0x40-0xFE but
// 0x7F) is one character, mapped or not; after anything else the lead byte
// stands alone.
inline bool IsGbkLead(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsGbkTrail(std::uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

inline std::size_t GbkSequenceLength(const char* p, std::size_t left) {
  return left >= 2 && IsGbkLead(ByteAt(p)) && IsGbkTrail(ByteAt(p + 1)) ? 2 : 1;
}

}  // namespace quillet::detail
