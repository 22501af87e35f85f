#include "core/text/gbk_table.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "core/text/unicode_sequences.h"

namespace quillet::detail {

namespace {

class Descriptor {
 public:
  Descriptor() : cd_(iconv_open("UTF-16LE", "CP936")) {}
  ~Descriptor() {
    if (ok()) iconv_close(cd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // One iconv call from `in` into `out`; returns -1 on a stop with errno set.
  std::size_t Run(char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
    return iconv(cd_, &in, &inLeft, &out, &outLeft);
  }

  // The unit of a one-byte input, 0 when iconv gives none or more than one.
  std::uint16_t Single(std::uint8_t b) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char* inPtr = &in;
    std::size_t inLeft = 1;
    unsigned char out[8];
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        sizeof out - outLeft != 2) {
      return 0;
    }
    return static_cast<std::uint16_t>(out[0] | (out[1] << 8));
  }

 private:
  iconv_t cd_;
};

}  // namespace

const GbkTable& Gbk936() {
  static const GbkTable* const table = [] {
    auto* t = new GbkTable();  // lives as long as the process, like iconv's own tables
    t->Build();
    return t;
  }();
  return *table;
}

void GbkTable::Build() {
  Descriptor cd;
  if (!cd.ok()) return;

  constexpr std::uint16_t kReplacement = 0xFFFD;
  for (unsigned b = 1; b < 0x100; ++b) {
    const std::uint16_t unit = cd.Single(static_cast<std::uint8_t>(b));
    singles_[b] = kReplacement;
    if (IsGbkLead(static_cast<std::uint8_t>(b))) {
      if (unit != 0) return;  // a lead byte that is a character alone: not code page 936
      continue;
    }
    if (b < 0x80 && unit != b) return;
    if (unit == 0 || unit == kReplacement) continue;
    singles_[b] = unit;
  }
  for (std::uint16_t& unit : pairs_) unit = kReplacement;

  // Every lead-trail pair in one pass: an unmapped pair stops iconv, is
  // left 0 and skipped; each mapped pair must give exactly one unit.
  std::vector<char> input;
  std::vector<std::uint16_t> codes;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsGbkTrail(static_cast<std::uint8_t>(trail))) continue;
      input.push_back(static_cast<char>(lead));
      input.push_back(static_cast<char>(trail));
      codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
    }
  }
  std::vector<unsigned char> output(input.size() * 2);
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::size_t pair = 0;
  while (inLeft > 0) {
    char* out = reinterpret_cast<char*>(output.data());
    std::size_t outLeft = output.size();
    const char* runStart = in;
    const std::size_t r = cd.Run(in, inLeft, out, outLeft);
    const int error = errno;
    const std::size_t consumed = static_cast<std::size_t>(in - runStart);
    const std::size_t produced = output.size() - outLeft;
    if (consumed % 2 != 0 || produced != consumed) return;
    for (std::size_t k = 0; k < produced; k += 2, ++pair) {
      const auto unit = static_cast<std::uint16_t>(output[k] | (output[k + 1] << 8));
      const std::uint16_t code = codes[pair];
      if (unit == 0 || unit == kReplacement) return;
      pairs_[PairIndex(static_cast<std::uint8_t>(code >> 8), code & 0xFF)] = unit;
    }
    if (r != static_cast<std::size_t>(-1)) continue;
    if (error != EILSEQ) return;
    in += 2;  // the unmapped pair
    inLeft -= 2;
    ++pair;
  }
  BuildDerived();
  usable_ = true;
}

namespace {

std::uint32_t PackedUtf8(std::uint16_t unit) {
  if (unit < 0x80) return unit | 1u << 24;
  if (unit < 0x800) return (0xC0u | unit >> 6) | (0x80u | (unit & 0x3F)) << 8 | 2u << 24;
  return (0xE0u | unit >> 12) | (0x80u | ((unit >> 6) & 0x3F)) << 8 |
         (0x80u | (unit & 0x3F)) << 16 | 3u << 24;
}

}  // namespace

// The UTF-8 forms, and the way back: each character to the first code that
// has it (iconv's choice too: no character has two codes).
void GbkTable::BuildDerived() {
  for (std::size_t k = 0; k < kLeads * kTrails; ++k) pairsUtf8_[k] = PackedUtf8(pairs_[k]);
  for (std::size_t b = 0; b < 256; ++b) singlesUtf8_[b] = PackedUtf8(singles_[b]);
  for (std::uint16_t& e : encoded_) e = '?';
  for (std::uint16_t b = 0; b < 256; ++b) {
    const std::uint16_t unit = singles_[b];
    if ((unit != 0xFFFD || b == 0) && encoded_[unit] == '?') encoded_[unit] = b;
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsGbkTrail(static_cast<std::uint8_t>(trail))) continue;
      const std::uint16_t unit =
          pairs_[PairIndex(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail))];
      if (unit != 0xFFFD && encoded_[unit] == '?') {
        encoded_[unit] = static_cast<std::uint16_t>(lead | trail << 8);
      }
    }
  }
  encoded_['?'] = '?';
  for (unsigned b = 0; b < 256; ++b) {
    if (encoded_[singles_[b]] != b) singlesUtf8_[b] |= kNoWayBack << 24;
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const std::size_t k =
          PairIndex(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      if (!IsGbkTrail(static_cast<std::uint8_t>(trail)) ||
          encoded_[pairs_[k]] != (lead | trail << 8)) {
        pairsUtf8_[k] |= kNoWayBack << 24;
      }
    }
  }
}

}  // namespace quillet::detail
