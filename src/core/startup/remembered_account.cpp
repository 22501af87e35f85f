#include "core/startup/remembered_account.h"

#include <filesystem>
#include <system_error>

#include "core/startup/atomic_file.h"

namespace quillet {

namespace {
constexpr std::size_t kReadLimit = 64 * 1024;

// The value of "name=[value]": everything up to the last "]" of its line, so
// a value holding "]" itself ("ab]cd", written as "[ab]cd]") comes back
// whole. Files keep the shape they always had; a value without a closing
// bracket on its line gives the empty text.
Text RecordValue(const Text& text, std::string_view opening) {
  const std::size_t start = text.find(opening);
  if (start == Text::npos) return {};
  const std::size_t from = start + opening.size();
  std::size_t lineEnd = text.find_first_of("\r\n", from);
  if (lineEnd == Text::npos) lineEnd = text.size();
  const std::size_t close = text.rfind(']', lineEnd == 0 ? 0 : lineEnd - 1);
  if (close == Text::npos || close < from) return {};
  return text.substr(from, close - from);
}

}  // namespace

RememberedAccount ParseAccountFile(const Text& text) {
  RememberedAccount r;
  r.account = RecordValue(text, "userCode=[");
  if (TextContains(text, "userCode") && TextContains(text, "userPassword")) {
    r.autoLogOn = true;
    r.password = RecordValue(text, "userPassword=[");
  }
  return r;
}

Text AccountRecord(const Text& account) { return "userCode=[" + account + "]"; }

Text AccountAndPasswordRecord(const Text& account, const Text& password) {
  return "userCode=[" + account + "]\r\nuserPassword=[" + password + "]";
}

Text ReadAccountFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const std::string bytes = ReadFileBytes(path, kReadLimit);
  return Text(bytes.c_str());
}

bool WriteAccountFile(const std::string& path, const Text& record) {
  return WriteFileAtomically(path, record, /*ownerOnly=*/true);
}

bool RemoveAccountFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !ec;
}

}  // namespace quillet
