#pragma once

// The requests accepted within their time window, by sign, with the reply
// each was given. A signed request stays valid for as long as its time stamp
// is near the server's clock; an eavesdropper who sends the same bytes again
// inside that window must not make the service act once more (one sign-in
// body, many sessions). A repeat gets the first reply again and nothing is
// done: so a client that sends the very same request twice within a second
// (time stamps count whole seconds) is still answered as before. Each sign
// is remembered until its stamp can no longer pass.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillet::server {

struct RememberedReply {
  long code = 0;
  std::string json;
  std::string account;
};

class SeenSigns {
 public:
  // At most this many signs are kept; beyond, the oldest are forgotten
  // first, so memory stays bounded under a flood.
  explicit SeenSigns(std::size_t capacity = std::size_t{1} << 18) : capacity_(capacity) {}

  enum class Use {
    kFirst,    // never seen: handle it, then Remember() the reply
    kRepeat,   // seen and answered: `earlier` holds that reply
    kPending,  // seen, its first handling not finished yet
    kFailed,   // a shared store could not be asked (never from memory)
  };
  // `sign` offered with its stamp's last acceptable second `expires`; `now`
  // prunes what has expired.
  Use Offer(const std::string& sign, std::int64_t expires, std::int64_t now,
            RememberedReply* earlier);
  // The reply given to the first use of `sign`.
  void Remember(const std::string& sign, RememberedReply reply);

  // Forgets `sign` (its handling failed on the server's side: a retry may
  // act).
  void Forget(const std::string& sign);

  // Signs forgotten before they expired because the capacity was reached.
  std::size_t Evicted() const;

 private:
  struct Entry {
    std::int64_t expires = 0;
    std::optional<RememberedReply> reply;
  };
  struct Item {
    std::string sign;
    std::int64_t expires;
  };
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<Item> order_;  // in the order seen
  std::size_t evicted_ = 0;
};

}  // namespace quillet::server
