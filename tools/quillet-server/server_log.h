#pragma once

// The service's log: one line per request and per event on stderr,
//   2026-01-31T08:15:02.114Z info 127.0.0.1 user_logon 200 account=123456789 ms=41
// time (UTC, ISO 8601), level, client address ("-" for events of the
// service itself), action, outcome code, then optional detail. Fields that
// come from the network are cleaned so that a request cannot forge lines.
// Nothing that grants access (password, token, verification code) is ever
// written, except verification codes under the development mail log.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::server {

enum class LogLevel { kError = 0, kWarn = 1, kInfo = 2, kDebug = 3 };

std::optional<LogLevel> ParseLogLevel(std::string_view name);
std::string_view LogLevelName(LogLevel level);

class ServerLog {
 public:
  // Receives each finished line (with its newline); stderr when empty.
  using Sink = std::function<void(std::string_view line)>;

  explicit ServerLog(LogLevel level = LogLevel::kInfo, Sink sink = {});

  bool Enabled(LogLevel level) const { return level <= level_; }
  void Write(LogLevel level, std::string_view client, std::string_view action,
             std::string_view outcome, std::string_view detail = {});

  // Shorthands for events of the service itself.
  void Event(LogLevel level, std::string_view action, std::string_view outcome,
             std::string_view detail = {}) {
    Write(level, "-", action, outcome, detail);
  }

 private:
  LogLevel level_;
  Sink sink_;
  std::mutex mutex_;
};

// A value made safe for one log field: control characters, spaces, quotes
// and backslashes become \xNN, and it is cut to `maxBytes` (marked "...").
std::string LogField(std::string_view text, std::size_t maxBytes = 96);

}  // namespace quillet::server
