#pragma once

// Code page 936 <-> UTF-8 / UTF-16LE / UTF-32LE through the table read from
// iconv (gbk_table.h), byte for byte what iconv with the replacement rules of
// transcoder.h gives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/transcoder.h"

namespace quillet::detail {

// Appends the conversion to `out`. False (nothing appended) when the pair of
// character sets is not code page 936 and Unicode, or the table is unusable.
bool TranscodeWithTable(std::string_view input, CharsetKind from, CharsetKind to, std::string& out);
bool TranscodeWithTable(std::string_view input, CharsetKind from, CharsetKind to,
                        std::vector<std::uint8_t>& out);

// The short way for whole texts: code page 936 to UTF-8 and back, the input
// ending at its first zero byte. False (nothing appended) when the table is
// unusable.
bool GbkTextToUtf8(std::string_view text, std::string& out);
bool Utf8TextToGbk(std::string_view utf8, std::string& out);

// Code page 936 text to UTF-8 into `out`, which has room for
// GbkToUtf8Room(gbk.size()) bytes; the text ends at its first zero byte,
// found in the same pass, and `textSize` receives its length. Returns the
// bytes written and sets `reversible` when converting them back gives the
// text again (no broken or unmapped codes); kNoTable when the table is
// unusable.
inline constexpr std::size_t kNoTable = static_cast<std::size_t>(-1);
constexpr std::size_t GbkToUtf8Room(std::size_t gbkSize) { return gbkSize * 3 + 16; }
std::size_t GbkTextToUtf8Into(std::string_view gbk, char* out, bool* reversible,
                              std::size_t* textSize);

}  // namespace quillet::detail
