#pragma once

// Character-set names and the conversions behind the encodings: code page
// 936 through a table read from iconv, everything else through iconv with
// per-thread cached descriptors, both with the same replacement rules.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::detail {

// kGbk is code page 936: every byte 0x81-0xFE starts a two-byte character,
// so an unmapped pair is one character, not a lead byte and an ASCII-looking
// trail.
enum class CharsetKind { kUtf8, kUtf16Le, kUtf32Le, kGbk, kOther };

struct Charset {
  std::string iconvName;
  CharsetKind kind = CharsetKind::kOther;
};

// Resolves a declared character-set name ("utf-8", "GB2312", "big5", ...).
Charset CharsetFromName(std::string_view name);

// Resolves a Windows code-page number; an empty iconv name when unknown.
Charset CharsetFromCodePage(unsigned codePage);

// Unicode (UTF-8, UTF-16LE, UTF-32LE) rather than a legacy set.
bool IsUnicode(CharsetKind kind);

// Converts `input` (already cut at its terminator). An invalid input sequence
// becomes U+FFFD, a character the target cannot hold becomes "?". False when
// iconv knows either character set not. Code page 936 <-> Unicode goes
// through the table (gbk_table.h), everything else through iconv.
bool Transcode(std::string_view input, const Charset& from, const Charset& to, std::string& out);
bool Transcode(std::string_view input, const Charset& from, const Charset& to,
               std::vector<std::uint8_t>& out);

// The same through iconv alone, with the same replacement rules: the
// reference the table is held to.
bool TranscodeWithIconv(std::string_view input, const Charset& from, const Charset& to,
                        std::string& out);
bool TranscodeWithIconv(std::string_view input, const Charset& from, const Charset& to,
                        std::vector<std::uint8_t>& out);

// The input up to its first zero code unit of `kind` (odd trailing bytes of
// UTF-16/UTF-32 dropped).
std::string_view CutAtTerminator(std::string_view input, CharsetKind kind);

}  // namespace quillet::detail
