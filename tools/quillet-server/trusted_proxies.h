#pragma once

// The reverse proxies whose word about a client's address is taken. Behind
// nginx every connection comes from the proxy's address, so counting wrong
// passwords per connection address would count every client together and
// let one guesser lock all of them out. The proxy says who its client was in
// X-Real-IP and X-Forwarded-For; those headers are believed only on a
// connection from a proxy named here, since any client can send them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::server {

class TrustedProxies {
 public:
  // Adds "ADDRESS" or "ADDRESS/BITS" (IPv4 or IPv6), or several of them
  // separated by commas (spaces around them allowed). False with `error`
  // set, and nothing added, when any is not an address or range.
  bool Add(std::string_view list, std::string* error);

  bool empty() const { return ranges_.empty(); }
  // Whether `address` (as text) lies in a trusted range. An IPv4 address
  // written as IPv6 (::ffff:a.b.c.d) is the IPv4 one.
  bool Contains(std::string_view address) const;

  // The client's address for a request that came over a connection from
  // `peer` with `headers`. From a trusted proxy: X-Real-IP when sent, else
  // the right-most X-Forwarded-For entry that is not itself a trusted proxy
  // (the left-most when all are); a header that is not exactly one address
  // (or a list of them) gives `peer`. From any other peer: `peer`, whatever
  // the headers say. Addresses are given in their canonical text, so one
  // client cannot pass for several by writing its address differently.
  std::string ClientAddress(const std::string& peer,
                            const std::vector<std::pair<std::string, std::string>>& headers) const;

 private:
  struct Range {
    std::array<std::uint8_t, 16> bytes{};  // IPv4 as ::ffff:a.b.c.d
    int bits = 0;                          // of the 128
  };
  bool Covers(const std::array<std::uint8_t, 16>& address) const;
  std::vector<Range> ranges_;
};

}  // namespace quillet::server
