#pragma once

// Counts attempts per key (an account, an e-mail address, a client address)
// and makes a key wait, for a time that doubles with every attempt past the
// free ones, up to a cap. A key that stays quiet long enough starts afresh.
// The cap keeps an attacker from locking an owner out for long; the doubling
// makes guessing slow. Times are Unix seconds from the caller's clock, so
// tests drive it with their own.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quillet::server {

struct ThrottlePolicy {
  int freeAttempts = 5;            // attempts in a row without a wait between them
  std::int64_t firstWait = 1;      // seconds, after the last free attempt
  std::int64_t maxWait = 60;       // seconds
  std::int64_t forgetAfter = 900;  // seconds without an attempt
};

class Throttle {
 public:
  explicit Throttle(ThrottlePolicy policy) : policy_(policy) {}

  // 0 when `key` may try now, and the attempt is counted; otherwise the
  // seconds it has to wait (nothing is counted).
  std::int64_t Attempt(const std::string& key, std::int64_t now);
  // Like Attempt, but counts nothing: the seconds `key` has to wait, or 0.
  std::int64_t Wait(const std::string& key, std::int64_t now) const;
  // The key starts afresh (its owner proved who they are).
  void Clear(const std::string& key);

  // Keys remembered now (for tests).
  std::size_t Size() const;

 private:
  struct Entry {
    int attempts = 0;
    std::int64_t last = 0;
    std::int64_t until = 0;
  };
  void Prune(std::int64_t now);

  ThrottlePolicy policy_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t sincePrune_ = 0;
};

}  // namespace quillet::server
