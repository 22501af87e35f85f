/*
 * Keeps the ordered header lines of one request with a parallel list of their names, so lines_[i]
 * and names_[i] describe the same header. Set replaces a line by case-insensitive name, while
 * AddLine appends without looking, so only AddLine can produce two lines of the same name.
 */
#include "core/net/request_headers.h"

#include <array>

#include "core/net/header_names.h"

namespace quillet {

namespace {

// The characters of an HTTP token (RFC 9110 tchar), one flag per byte.
constexpr std::array<bool, 256> kTokenChars = [] {
  // Every byte not set below stays false, including all bytes from 128 up.
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  // Sets each lower-case letter and its upper-case partner, 32 positions below it in ASCII.
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 32] = true;
  for (const char c : std::string_view("!#$%&'*+-.^_`|~"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool IsSafeValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; the literal alone would end at it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!kTokenChars[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool RequestHeaders::Set(std::string_view name, std::string_view value) {
  if (!IsHeaderName(name) || !IsSafeValue(value)) return false;
  std::string line;
  line.reserve(name.size() + 2 + value.size());
  line.append(name).append(": ").append(value);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (SameHeaderName(names_[i], name)) {
      lines_[i] = std::move(line);
      // The line keeps its position; only its text and the stored spelling of the name change.
      names_[i] = std::string(name);
      return true;
    }
  }
  lines_.push_back(std::move(line));
  names_.emplace_back(name);
  return true;
}

bool RequestHeaders::AddLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  Text name = HeaderLineName(line);
  // The whole line is checked for CR, LF and NUL; the name is the trimmed text before the first
  // colon, so "X-A : 1" qualifies.
  if (!IsHeaderName(name) || !IsSafeValue(line)) return false;
  lines_.emplace_back(line);
  names_.push_back(std::move(name));
  return true;
}

bool RequestHeaders::Has(std::string_view name) const {
  for (const std::string& existing : names_) {
    if (SameHeaderName(existing, name)) return true;
  }
  return false;
}

}  // namespace quillet
