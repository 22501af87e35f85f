#pragma once

// The memory of one parsed document. Everything a parse makes (container
// bodies, element and member slots, unescaped texts) is carved out of a few
// blocks and given back all at once when the document goes, instead of
// one heap allocation and one free per node.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace quillet::json {

class Arena {
 public:
  Arena() = default;
  ~Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `bytes` of memory aligned for any value of the tree.
  void* Allocate(std::size_t bytes) {
    bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (bytes > left_) return AllocateInNewBlock(bytes);
    void* at = cursor_;
    cursor_ += bytes;
    left_ -= bytes;
    return at;
  }
  // A copy of `text` that lives as long as the arena.
  std::string_view Keep(std::string_view text);

 private:
  static constexpr std::size_t kAlignment = alignof(std::max_align_t);

  void* AllocateInNewBlock(std::size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* cursor_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace quillet::json
