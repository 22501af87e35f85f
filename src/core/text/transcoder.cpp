/*
 * Maps declared character-set names and Windows code-page numbers to a Charset (an iconv name plus
 * its kind), and routes conversions between them. Transcode clears the output, tries the code page
 * 936 table first and falls back to iconv. Conversions between two legacy sets run as two legs
 * through UTF-32LE, so either leg can use the table. CutAtTerminator trims input at its first zero
 * code unit.
 */
#include "core/text/transcoder.h"

#include <cstring>

#include "core/text/gbk_transcoder.h"

namespace quillet::detail {
namespace {

// Drops spaces, tabs and quotes and lowercases only A-Z, so ` "UTF-8" ` becomes `utf-8`; other
// bytes pass unchanged.
std::string LowerAscii(std::string_view name) {
  std::string lower;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '"' || c == '\'') continue;
    lower.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
  }
  return lower;
}

}  // namespace

Charset CharsetFromName(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "utf-8" || n == "utf8") return {"UTF-8", CharsetKind::kUtf8};
  if (n == "utf-16le" || n == "utf-16" || n == "unicode")
    return {"UTF-16LE", CharsetKind::kUtf16Le};
  if (n == "utf-32le" || n == "utf-32") return {"UTF-32LE", CharsetKind::kUtf32Le};
  // Pages that declare GB2312 are written in GBK in practice; decoding them as
  // GB2312 would lose every character outside the small set.
  if (n == "gbk" || n == "gb2312" || n == "cp936" || n == "x-gbk" || n == "windows-936" ||
      n == "ms936" || n == "euc-cn") {
    return {"CP936", CharsetKind::kGbk};
  }
  if (n == "ansi") return {"CP936", CharsetKind::kGbk};
  // Any other name is passed on lowered, so iconv decides whether it knows it.
  return {n, CharsetKind::kOther};
}

Charset CharsetFromCodePage(unsigned codePage) {
  switch (codePage) {
    case 0:  // the system ANSI code page
    case 3:  // the thread's ANSI code page
    case 936:
      return {"CP936", CharsetKind::kGbk};
    case 65001:
      return {"UTF-8", CharsetKind::kUtf8};
    case 1200:
      return {"UTF-16LE", CharsetKind::kUtf16Le};
    case 12000:
      return {"UTF-32LE", CharsetKind::kUtf32Le};
    case 20127:
      return {"ASCII", CharsetKind::kOther};
    case 28591:
      return {"ISO-8859-1", CharsetKind::kOther};
    case 54936:
      return {"GB18030", CharsetKind::kOther};
    default:
      break;
  }
  // Unlisted pages in range become "CP" plus the number, e.g. 1252 gives "CP1252"; the empty name
  // returned otherwise makes the iconv route return false.
  if (codePage >= 1 && codePage <= 65000) {
    return {"CP" + std::to_string(codePage), CharsetKind::kOther};
  }
  return {"", CharsetKind::kOther};
}

namespace {

template <typename Buffer>
bool TranscodeInto(std::string_view input, const Charset& from, const Charset& to, Buffer& out) {
  if (!IsUnicode(from.kind) && !IsUnicode(to.kind) && !from.iconvName.empty() &&
      !to.iconvName.empty()) {
    // Between two legacy sets through code points, so that either half can
    // take the table.
    const Charset wide{"UTF-32LE", CharsetKind::kUtf32Le};
    std::string units;
    // The second leg runs only when the first succeeded; `units` holds the code points between
    // them.
    return TranscodeInto(input, from, wide, units) && TranscodeInto(units, wide, to, out);
  }
  // The table path appends, so clearing here makes every result replace the previous contents of
  // `out`.
  out.clear();
  if (TranscodeWithTable(input, from.kind, to.kind, out)) return true;
  return TranscodeWithIconv(input, from, to, out);
}

}  // namespace

bool IsUnicode(CharsetKind kind) {
  return kind != CharsetKind::kOther && kind != CharsetKind::kGbk;
}

bool Transcode(std::string_view input, const Charset& from, const Charset& to, std::string& out) {
  return TranscodeInto(input, from, to, out);
}

bool Transcode(std::string_view input, const Charset& from, const Charset& to,
               std::vector<std::uint8_t>& out) {
  return TranscodeInto(input, from, to, out);
}

std::string_view CutAtTerminator(std::string_view input, CharsetKind kind) {
  if (input.empty()) return input;
  if (kind == CharsetKind::kUtf8 || !IsUnicode(kind)) {
    const void* zero = std::memchr(input.data(), 0, input.size());
    return zero == nullptr
               ? input
               : input.substr(
                     0, static_cast<std::size_t>(static_cast<const char*>(zero) - input.data()));
  }
  const std::size_t unit = kind == CharsetKind::kUtf32Le ? 4 : 2;
  // A cut last unit is dropped: 7 bytes of UTF-16LE give whole = 6.
  const std::size_t whole = input.size() - input.size() % unit;
  const char* p = input.data();
  for (std::size_t i = 0; i < whole; i += unit) {
    // A unit ends the text only when all its bytes are zero; U+0100, stored as 00 01, does not.
    const bool zero =
        unit == 2 ? (p[i] | p[i + 1]) == 0 : (p[i] | p[i + 1] | p[i + 2] | p[i + 3]) == 0;
    if (zero) return input.substr(0, i);
  }
  return input.substr(0, whole);
}

}  // namespace quillet::detail
