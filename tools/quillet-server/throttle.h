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

// Keys are pruned every so many attempts; beyond the hard limit the keys
// that wait for nothing are dropped first, so a flood of fresh keys costs
// bounded room and never frees a key that is being made to wait.
inline constexpr std::size_t kThrottlePruneEvery = 1024;
inline constexpr std::size_t kThrottleMaxKeys = std::size_t{1} << 18;

// What is known of one key: its attempts in a row, the last one's time and
// until when it waits.
struct ThrottleEntry {
  std::int64_t attempts = 0;
  std::int64_t last = 0;
  std::int64_t until = 0;
};

// One attempt of a key in `entry` at `now`, under `policy`: 0 when it may
// try now, and `entry` counts the attempt; otherwise the seconds it has to
// wait, and `entry` is left as it was. Every store of counters applies
// attempts through this, so they all count alike.
std::int64_t ApplyAttempt(const ThrottlePolicy& policy, ThrottleEntry& entry, std::int64_t now);

// Whether an entry may be forgotten at `now`: it makes nobody wait and its
// key has been quiet for longer than `forgetAfter`.
bool ThrottleEntryForgotten(const ThrottleEntry& entry, std::int64_t forgetAfter, std::int64_t now);

// Counters in memory, for one process; keys of several policies may share
// it (each entry keeps the quiet time after which it is forgotten).
class Throttle {
 public:
  // 0 when `key` may try now, and the attempt is counted; otherwise the
  // seconds it has to wait (nothing is counted).
  std::int64_t Attempt(const std::string& key, const ThrottlePolicy& policy, std::int64_t now);
  // Like Attempt, but counts nothing: the seconds `key` has to wait, or 0.
  std::int64_t Wait(const std::string& key, std::int64_t now) const;
  // The key starts afresh (its owner proved who they are).
  void Clear(const std::string& key);

  // Keys remembered now (for tests).
  std::size_t Size() const;

 private:
  struct Entry {
    ThrottleEntry counts;
    std::int64_t forgetAfter = 0;
  };
  void Prune(std::int64_t now);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t sincePrune_ = 0;
};

}  // namespace quillet::server
