#pragma once

// The signs of requests accepted within their time window. A signed request
// stays valid for as long as its time stamp is near the server's clock; an
// eavesdropper who sends the same bytes again inside that window would act
// once more (one sign-in body, many sessions). Each sign is remembered until
// its stamp can no longer pass, and a repeat is refused.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quillet::server {

class SeenSigns {
 public:
  // At most this many signs are kept; beyond, the oldest are forgotten
  // first (and the log says so), so memory stays bounded under a flood.
  explicit SeenSigns(std::size_t capacity = std::size_t{1} << 20) : capacity_(capacity) {}

  // True the first time `sign` is offered before it expires at `expires`;
  // false for a repeat. `now` prunes what has expired.
  bool FirstUse(const std::string& sign, std::int64_t expires, std::int64_t now);

  // Signs forgotten before they expired because the capacity was reached.
  std::size_t Evicted() const;

 private:
  struct Item {
    std::string sign;
    std::int64_t expires;
  };
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> expiries_;
  std::deque<Item> order_;  // in the order seen
  std::size_t evicted_ = 0;
};

}  // namespace quillet::server
