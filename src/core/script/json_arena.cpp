#include "core/script/json_arena.h"

#include <algorithm>
#include <cstring>

namespace quillet::json {

namespace {

// Blocks grow with the document, up to this size each.
constexpr std::size_t kLargestBlock = std::size_t{1} << 24;

}  // namespace

void Arena::ExpectAbout(std::size_t bytes) {
  nextBlock_ = std::clamp(bytes, nextBlock_, kLargestBlock);
}

void* Arena::AllocateInNewBlock(std::size_t bytes) {
  // A piece larger than half a block gets a block of its own; the current one
  // stays in use for what follows.
  if (bytes > nextBlock_ / 2) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    return blocks_.back().get();
  }
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(nextBlock_));
  cursor_ = blocks_.back().get() + bytes;
  left_ = nextBlock_ - bytes;
  nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
  return blocks_.back().get();
}

std::string_view Arena::Keep(std::string_view text) {
  if (text.empty()) return {};
  char* copy = static_cast<char*>(Allocate(text.size()));
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

}  // namespace quillet::json
