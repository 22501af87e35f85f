#include "seen_signs.h"

namespace quillet::server {

bool SeenSigns::FirstUse(const std::string& sign, std::int64_t expires, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Stamps differ in age, so an old entry may sit behind a fresh one; it is
  // dropped when it reaches the front, and lookups check the time anyway.
  while (!order_.empty() && (order_.front().expires < now || order_.size() >= capacity_)) {
    const Item& front = order_.front();
    const auto it = expiries_.find(front.sign);
    if (it != expiries_.end() && it->second == front.expires) {
      if (front.expires >= now) ++evicted_;
      expiries_.erase(it);
    }
    order_.pop_front();
  }
  const auto [it, inserted] = expiries_.try_emplace(sign, expires);
  if (!inserted) {
    if (it->second >= now) return false;
    it->second = expires;
  }
  order_.push_back(Item{sign, expires});
  return true;
}

std::size_t SeenSigns::Evicted() const {
  std::lock_guard lock(mutex_);
  return evicted_;
}

}  // namespace quillet::server
