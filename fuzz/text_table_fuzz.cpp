// The code page 936 table against iconv: for arbitrary input, in both
// directions and with each Unicode form, the table converter must give the
// bytes that iconv with the same replacement rules gives. The first byte
// picks the direction and form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/transcoder.h"

namespace {

using quillet::detail::Charset;
using quillet::detail::CharsetKind;

const Charset kGbk{"CP936", CharsetKind::kGbk};
const Charset kUnicode[] = {
    {"UTF-8", CharsetKind::kUtf8},
    {"UTF-16LE", CharsetKind::kUtf16Le},
    {"UTF-32LE", CharsetKind::kUtf32Le},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Charset& unicode = kUnicode[data[0] % 3];
  const bool toGbk = (data[0] & 0x80) != 0;
  const Charset& from = toGbk ? unicode : kGbk;
  const Charset& to = toGbk ? kGbk : unicode;
  const std::string_view input = quillet::detail::CutAtTerminator(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), from.kind);
  std::string byTable;
  std::string byIconv;
  const bool tableOk = quillet::detail::Transcode(input, from, to, byTable);
  const bool iconvOk = quillet::detail::TranscodeWithIconv(input, from, to, byIconv);
  if (tableOk != iconvOk || byTable != byIconv) std::abort();
  return 0;
}
