/*
 * Decides whether a slash-separated name stays a plain relative path by cutting it at each "/" and
 * testing every segment on its own.
 */
#include "core/update/relative_name.h"

#include <algorithm>

namespace quillet {

namespace {

constexpr std::size_t kMaxNameLength = 1024;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

bool IsSafeRelativeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find('/', start);
    const std::string_view segment =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A leading, trailing or doubled "/" yields an empty segment here, so "/a", "a/" and "a//b"
    // are refused. "..." passes, being neither "." nor "..".
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (!std::all_of(segment.begin(), segment.end(), IsNameChar)) return false;
    // The last segment has no "/" after it, and reaching it means every segment passed.
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace quillet
