#pragma once

// Code page 936 as a pair of lookup tables, read from iconv once on first use.
// The tables hold exactly what iconv maps, so converting through them gives
// the same bytes as converting through iconv (the tests compare every code),
// several times faster and without a descriptor per call.

#include <cstddef>
#include <cstdint>

namespace quillet::detail {

class GbkTable {
 public:
  // False when iconv lacks code page 936 or maps it in a way the tables
  // cannot hold (a code to more than one UTF-16 unit); conversions then stay
  // with iconv.
  bool usable() const { return usable_; }

  static constexpr std::size_t kLeads = 0xFE - 0x81 + 1;
  static constexpr std::size_t kTrails = 0xFE - 0x40 + 1;

  // The place of a lead and trail byte (IsGbkLead, IsGbkTrail) in the pair
  // tables.
  static std::size_t PairIndex(std::uint8_t lead, std::uint8_t trail) {
    return (lead - 0x81u) * kTrails + (trail - 0x40u);
  }

  // The character of a pair: U+FFFD when the pair has no mapping (no code
  // maps to U+FFFD itself).
  std::uint16_t Pair(std::size_t index) const { return pairs_[index]; }
  std::uint16_t Pair(std::uint8_t lead, std::uint8_t trail) const {
    return pairs_[PairIndex(lead, trail)];
  }

  // The character of a byte read alone: ASCII itself, 0x80 the euro sign,
  // U+FFFD for a lead byte without its trail and for 0xFF.
  std::uint16_t Single(std::uint8_t b) const { return singles_[b]; }

  // The same characters in UTF-8: up to three bytes, the first lowest, and
  // in the top byte their count, plus kNoWayBack when converting the
  // character back gives other bytes than the code it came from (U+FFFD for
  // a broken or unmapped code, or a character whose first code is another).
  static constexpr std::uint32_t kNoWayBack = 4;
  std::uint32_t PairUtf8(std::size_t index) const { return pairsUtf8_[index]; }
  std::uint32_t SingleUtf8(std::uint8_t b) const { return singlesUtf8_[b]; }

  // The code page 936 bytes of a Unicode character, the first in the low
  // byte: one byte (ASCII, 0x80 for the euro sign) or a lead and a trail
  // byte; "?" when code page 936 cannot represent the character.
  std::uint16_t Encoded(std::uint32_t cp) const { return cp < 0x10000 ? encoded_[cp] : '?'; }
  // Their count: a lead byte is above 0x80.
  static std::size_t EncodedLength(std::uint16_t encoded) {
    return (encoded & 0xFF) > 0x80 ? 2 : 1;
  }

 private:
  friend const GbkTable& Gbk936();
  GbkTable() = default;
  void Build();
  void BuildDerived();

  bool usable_ = false;
  std::uint16_t pairs_[kLeads * kTrails] = {};
  std::uint16_t singles_[256] = {};
  std::uint32_t pairsUtf8_[kLeads * kTrails] = {};
  std::uint32_t singlesUtf8_[256] = {};
  std::uint16_t encoded_[0x10000] = {};
};

// The one table, built on first use (thread-safe).
const GbkTable& Gbk936();

}  // namespace quillet::detail
