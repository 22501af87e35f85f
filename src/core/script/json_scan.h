#pragma once

// Byte-run scanning shared by the reader and the writer of JSON text, and the
// white space a script skips between tokens.

#include <array>
#include <cstddef>
#include <string_view>

namespace quillet::json {

// Marks the bytes that end a run.
using ByteSet = std::array<bool, 256>;

// The end of the run of unmarked bytes of s[i, n). Four bytes are tested per
// step: texts are mostly long plain runs, and the fewer loop tests the better.
inline std::size_t RunEnd(const ByteSet& stops, const char* s, std::size_t i, std::size_t n) {
  const auto stop = [&](std::size_t k) { return stops[static_cast<unsigned char>(s[k])]; };
  while (i + 4 <= n && !(stop(i) | stop(i + 1) | stop(i + 2) | stop(i + 3))) i += 4;
  while (i < n && !stop(i)) ++i;
  return i;
}

// The length of the script white space or line terminator beyond ASCII that
// starts at s[i] (UTF-8): the no-break space, the Unicode space separators
// (among them the ideographic space U+3000, which Chinese text is full of),
// U+2028, U+2029 and the byte order mark. 0 for anything else.
inline std::size_t UnicodeBlankLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  switch (at(0)) {
    case 0xC2:
      return at(1) == 0xA0 ? 2 : 0;  // U+00A0
    case 0xE1:
      return (at(1) == 0x9A && at(2) == 0x80) || (at(1) == 0xA0 && at(2) == 0x8E) ? 3 : 0;
    case 0xE2:
      if (at(1) == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
        const unsigned c = at(2);
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3 : 0;
      }
      return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:
      return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;  // U+3000
    case 0xEF:
      return at(1) == 0xBB && at(2) == 0xBF ? 3 : 0;  // U+FEFF
    default:
      return 0;
  }
}

// The position after the script white space and line terminators that start
// at s[i].
inline std::size_t SkipScriptBlanks(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      ++i;
    } else if (const std::size_t n = UnicodeBlankLength(s, i)) {
      i += n;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace quillet::json
