#include "throttle.h"

#include <algorithm>

namespace quillet::server {
namespace {

// Keys are pruned every so many attempts; beyond the hard limit the keys
// that wait for nothing are dropped first, so a flood of fresh keys costs
// bounded memory and never frees a key that is being made to wait.
constexpr std::size_t kPruneEvery = 1024;
constexpr std::size_t kMaxKeys = 1 << 18;

}  // namespace

std::int64_t Throttle::Attempt(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (++sincePrune_ >= kPruneEvery || entries_.size() >= kMaxKeys) Prune(now);
  Entry& e = entries_[key];
  if (e.until > now) return e.until - now;
  if (e.attempts > 0 && now - e.last > policy_.forgetAfter) e = Entry{};
  ++e.attempts;
  e.last = now;
  // The last free attempt already makes the next one wait.
  const int past = e.attempts - policy_.freeAttempts;
  if (past >= 0) {
    const int shift = std::min(past, 40);
    const std::int64_t wait =
        shift >= 40 ? policy_.maxWait : std::min(policy_.maxWait, policy_.firstWait << shift);
    e.until = now + wait;
  }
  return 0;
}

std::int64_t Throttle::Wait(const std::string& key, std::int64_t now) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  return it == entries_.end() || it->second.until <= now ? 0 : it->second.until - now;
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
    return item.second.until <= now && now - item.second.last > policy_.forgetAfter;
  });
  if (entries_.size() < kMaxKeys) return;
  std::erase_if(entries_, [&](const auto& item) { return item.second.until <= now; });
}

}  // namespace quillet::server
