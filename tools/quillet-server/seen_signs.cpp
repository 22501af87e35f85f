#include "seen_signs.h"

namespace quillet::server {

SeenSigns::Use SeenSigns::Offer(const std::string& sign, std::int64_t expires, std::int64_t now,
                                RememberedReply* earlier) {
  std::lock_guard lock(mutex_);
  // Stamps differ in age, so an old entry may sit behind a fresh one; it is
  // dropped when it reaches the front, and lookups check the time anyway.
  while (!order_.empty() && (order_.front().expires < now || order_.size() >= capacity_)) {
    const Item& front = order_.front();
    const auto it = entries_.find(front.sign);
    if (it != entries_.end() && it->second.expires == front.expires) {
      if (front.expires >= now) ++evicted_;
      entries_.erase(it);
    }
    order_.pop_front();
  }
  const auto [it, inserted] = entries_.try_emplace(sign, Entry{expires, std::nullopt});
  if (!inserted) {
    if (it->second.expires >= now) {
      if (!it->second.reply) return Use::kPending;
      if (earlier) *earlier = *it->second.reply;
      return Use::kRepeat;
    }
    it->second = Entry{expires, std::nullopt};
  }
  order_.push_back(Item{sign, expires});
  return Use::kFirst;
}

void SeenSigns::Remember(const std::string& sign, RememberedReply reply) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(sign);
  if (it != entries_.end()) it->second.reply = std::move(reply);
}

void SeenSigns::Forget(const std::string& sign) {
  std::lock_guard lock(mutex_);
  entries_.erase(sign);
}

std::size_t SeenSigns::Evicted() const {
  std::lock_guard lock(mutex_);
  return evicted_;
}

}  // namespace quillet::server
