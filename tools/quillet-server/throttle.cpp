/*
 * Holds the waiting rule for one key in ApplyAttempt, and an in-memory Throttle that maps keys to
 * entries under a mutex. The map is pruned every kPruneEvery attempts, or earlier once it reaches
 * kMaxKeys.
 */
#include "throttle.h"

#include <algorithm>

namespace quillet::server {
namespace {

constexpr std::size_t kPruneEvery = kThrottlePruneEvery;
constexpr std::size_t kMaxKeys = kThrottleMaxKeys;

}  // namespace

// With the default policy (5 free attempts, a first wait of 1, at most 60), attempts 1 to 4 wait
// for nothing. Attempt 5 gives past 0 and a wait of 1, attempt 6 a wait of 2, attempt 7 a wait of
// 4, and from attempt 11, where 1 << 6 = 64, the wait is capped at 60.
std::int64_t ApplyAttempt(const ThrottlePolicy& policy, ThrottleEntry& e, std::int64_t now) {
  // While a key waits, its attempt is not counted and the entry stays unchanged.
  if (e.until > now) return e.until - now;
  // A key quiet for longer than forgetAfter starts again from zero before this attempt is counted.
  if (e.attempts > 0 && now - e.last > policy.forgetAfter) e = ThrottleEntry{};
  ++e.attempts;
  e.last = now;
  // The last free attempt already makes the next one wait.
  const std::int64_t past = e.attempts - policy.freeAttempts;
  if (past >= 0) {
    // The shift is capped at 40 and at that value maxWait is used directly, so firstWait is never
    // shifted by an unbounded count.
    const int shift = static_cast<int>(std::min<std::int64_t>(past, 40));
    const std::int64_t wait =
        shift >= 40 ? policy.maxWait : std::min(policy.maxWait, policy.firstWait << shift);
    e.until = now + wait;
  }
  return 0;
}

bool ThrottleEntryForgotten(const ThrottleEntry& entry, std::int64_t forgetAfter,
                            std::int64_t now) {
  return entry.until <= now && now - entry.last > forgetAfter;
}

std::int64_t Throttle::Attempt(const std::string& key, const ThrottlePolicy& policy,
                               std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Pruning runs before the lookup, so a map at the limit makes room before a new key is added.
  if (++sincePrune_ >= kPruneEvery || entries_.size() >= kMaxKeys) Prune(now);
  Entry& e = entries_[key];
  // Each entry keeps its own policy's quiet time, so Prune can judge keys of different policies in
  // the same map.
  e.forgetAfter = policy.forgetAfter;
  return ApplyAttempt(policy, e.counts, now);
}

std::int64_t Throttle::Wait(const std::string& key, std::int64_t now) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  return it == entries_.end() || it->second.counts.until <= now ? 0 : it->second.counts.until - now;
}

void Throttle::Clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

std::size_t Throttle::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void Throttle::Prune(std::int64_t now) {
  sincePrune_ = 0;
  std::erase_if(entries_, [&](const auto& item) {
    return ThrottleEntryForgotten(item.second.counts, item.second.forgetAfter, now);
  });
  if (entries_.size() < kMaxKeys) return;
  // If the map is still at the limit, every key that is not waiting now is dropped, however recent
  // it is. Only keys that are being made to wait remain.
  std::erase_if(entries_, [&](const auto& item) { return item.second.counts.until <= now; });
}

}  // namespace quillet::server
