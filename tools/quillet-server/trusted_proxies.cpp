/*
 * Parses comma-separated address and prefix lists into 16-byte ranges and uses them to decide
 * which client address to report for a request. Every address is held as 16 bytes, with IPv4
 * placed in ::ffff:0:0/96 and an IPv4 prefix length raised by 96, so one byte-wise prefix test
 * covers both families. Add parses a whole list before appending any of it. Contains and Covers
 * test membership. ClientAddress reads X-Real-IP or walks X-Forwarded-For from the right only when
 * the connection's peer lies in a listed range. Output goes through Canonical, so equal addresses
 * always print the same way.
 */
#include "trusted_proxies.h"

#include <arpa/inet.h>

#include <optional>

namespace quillet::server {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

// Strips only spaces and tabs, at both ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// True for the ::ffff:a.b.c.d form: ten zero bytes followed by two 0xff bytes.
bool IsMappedIpv4(const Bytes& b) {
  for (int i = 0; i < 10; ++i) {
    if (b[i] != 0) return false;
  }
  return b[10] == 0xff && b[11] == 0xff;
}

// An IPv4 address lands in ::ffff:0:0/96, so one comparison serves both.
std::optional<Bytes> ParseAddress(std::string_view text, bool* ipv4 = nullptr) {
  // 45 characters is INET6_ADDRSTRLEN less its terminator, the longest textual IPv6 form; longer
  // input is rejected before copying.
  if (text.empty() || text.size() > 45) return std::nullopt;
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  const std::string copy(text);
  Bytes out{};
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xff;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v4.s_addr);
    for (int i = 0; i < 4; ++i) out[12 + i] = p[i];
    if (ipv4) *ipv4 = true;
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    for (int i = 0; i < 16; ++i) out[i] = v6.s6_addr[i];
    if (ipv4) *ipv4 = IsMappedIpv4(out);
    return out;
  }
  return std::nullopt;
}

std::string Canonical(const Bytes& b) {
  char text[INET6_ADDRSTRLEN] = {};
  if (IsMappedIpv4(b)) {
    in_addr v4{};
    auto* p = reinterpret_cast<std::uint8_t*>(&v4.s_addr);
    for (int i = 0; i < 4; ++i) p[i] = b[12 + i];
    inet_ntop(AF_INET, &v4, text, sizeof text);
  } else {
    in6_addr v6{};
    for (int i = 0; i < 16; ++i) v6.s6_addr[i] = b[i];
    inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  return text;
}

// Accepts decimal digits only, at most three and with no sign. Values above max fail, so "/33" on
// IPv4 or "/129" on IPv6 is rejected, while "/0" is accepted.
bool ParseBits(std::string_view text, int max, int* bits) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > max) return false;
  *bits = value;
  return true;
}

// Compares whole bytes while at least 8 bits remain, then the top bits of one byte. For example,
// bits 100 checks bytes 0 to 11 in full and byte 12 under mask 0xf0. With bits 0 the loop never
// runs, so every address matches.
bool InRange(const Bytes& address, const Bytes& network, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    const std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
    if ((address[i] & mask) != (network[i] & mask)) return false;
  }
  return true;
}

// The values of every header named `name`, in order.
std::vector<std::string_view> HeaderValues(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  std::vector<std::string_view> out;
  for (const auto& [key, value] : headers) {
    // HTTP field names are matched ASCII case-insensitively; a length mismatch rules a name out
    // before the per-character comparison.
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      same = lower(key[i]) == lower(name[i]);
    }
    if (same) out.push_back(value);
  }
  return out;
}

}  // namespace

// Each item is parsed and masked into added. The first bad item returns before ranges_ is touched,
// so a failed call adds nothing.
bool TrustedProxies::Add(std::string_view list, std::string* error) {
  std::vector<Range> added;
  const auto fail = [&](std::string_view item) {
    if (error) {
      *error = "not an IP address or address/bits range: \"" + std::string(item) + "\"";
    }
    return false;
  };
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // An empty item, as from "a,,b" or a trailing comma, fails as not an address. An item without
    // '/' is a single address covering all 128 bits.
    const std::string_view item = Trim(list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    const std::size_t slash = item.find('/');
    bool ipv4 = false;
    const auto address = ParseAddress(item.substr(0, slash), &ipv4);
    if (!address) return fail(item);
    Range range{*address, 128};
    if (slash != std::string_view::npos) {
      int bits = 0;
      if (!ParseBits(item.substr(slash + 1), ipv4 ? 32 : 128, &bits)) return fail(item);
      range.bits = ipv4 ? bits + 96 : bits;
    }
    // Bits past the prefix are ignored, as in "10.1.2.3/8".
    for (int i = 0; i < 16; ++i) {
      const int keep = std::min(8, std::max(0, range.bits - 8 * i));
      range.bytes[i] &= static_cast<std::uint8_t>(0xff00 >> keep);
    }
    added.push_back(range);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  ranges_.insert(ranges_.end(), added.begin(), added.end());
  return true;
}

// Text that does not parse is never contained.
bool TrustedProxies::Contains(std::string_view address) const {
  const auto bytes = ParseAddress(Trim(address));
  return bytes && Covers(*bytes);
}

bool TrustedProxies::Covers(const std::array<std::uint8_t, 16>& address) const {
  for (const Range& range : ranges_) {
    if (InRange(address, range.bytes, range.bits)) return true;
  }
  return false;
}

// An unparsable peer is returned exactly as given. With no ranges, or a peer outside them, the
// headers are not read at all.
std::string TrustedProxies::ClientAddress(
    const std::string& peer,
    const std::vector<std::pair<std::string, std::string>>& headers) const {
  const auto peerBytes = ParseAddress(peer);
  const std::string peerText = peerBytes ? Canonical(*peerBytes) : peer;
  if (ranges_.empty() || !Contains(peer)) return peerText;

  // nginx sets X-Real-IP itself, replacing whatever the client sent; two
  // of them mean the request did not come the way it should.
  const auto realIp = HeaderValues(headers, "X-Real-IP");
  if (!realIp.empty()) {
    // A single X-Real-IP value that does not parse also falls back to the peer.
    const auto address = realIp.size() == 1 ? ParseAddress(Trim(realIp[0])) : std::nullopt;
    return address ? Canonical(*address) : peerText;
  }

  // Each proxy appends the address it was reached from: read from the
  // right, past our own proxies; what lies further left was written by the
  // client and is not believed.
  std::string forwarded;
  // Several X-Forwarded-For headers are joined with commas in arrival order to form one list.
  for (std::string_view value : HeaderValues(headers, "X-Forwarded-For")) {
    if (!forwarded.empty()) forwarded += ',';
    forwarded += value;
  }
  if (forwarded.empty()) return peerText;
  std::string_view rest = forwarded;
  std::optional<Bytes> last;
  while (true) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view item =
        Trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    const auto address = ParseAddress(item);
    if (!address) return peerText;
    last = address;
    if (!Covers(*address)) return Canonical(*address);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(0, comma);
  }
  // Every item lay in a range, and last holds the left-most one.
  return Canonical(*last);
}

}  // namespace quillet::server
