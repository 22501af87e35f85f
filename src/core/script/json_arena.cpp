#include "core/script/json_arena.h"

#include <cstring>

namespace quillet::json {

namespace {

// Blocks of this size come from the heap's free lists and are reused from one
// document to the next; bigger ones would be mapped and faulted in afresh each
// time. A piece above a quarter block gets a block of its own.
constexpr std::size_t kBlock = std::size_t{64} << 10;

}  // namespace

void* Arena::AllocateInNewBlock(std::size_t bytes) {
  if (bytes > kBlock / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    return blocks_.back().get();
  }
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlock));
  cursor_ = blocks_.back().get() + bytes;
  left_ = kBlock - bytes;
  return blocks_.back().get();
}

std::string_view Arena::Keep(std::string_view text) {
  if (text.empty()) return {};
  char* copy = static_cast<char*>(Allocate(text.size()));
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

}  // namespace quillet::json
