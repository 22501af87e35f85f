/*
 * Formats and writes the log's lines. Write builds one line of time, level, client, action,
 * outcome and detail, cleaning the client, action and outcome fields with LogField. It then hands
 * the line to the sink, or to stderr, under the mutex. ParseLogLevel and LogLevelName both index
 * one name table in the order of LogLevel's values.
 */
#include "server_log.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

namespace quillet::server {
namespace {

// The order must match LogLevel's numbers 0 to 3, since both lookups convert between an index and
// the enum directly.
constexpr std::string_view kLevelNames[] = {"error", "warn", "info", "debug"};

std::string IsoTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // The milliseconds are split in two: the whole seconds go to gmtime_r and the remainder, such as
  // 114, becomes ".114Z".
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[40];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime fills 19 characters, so the 40-byte buffer leaves room for the ".mmmZ" suffix and its
  // terminator.
  std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(ms % 1000));
  return buffer;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A failed or zero-byte write ends the loop, so the rest of the line is dropped instead of
    // being retried.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<LogLevel> ParseLogLevel(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kLevelNames); ++i) {
    if (kLevelNames[i] == name) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

std::string_view LogLevelName(LogLevel level) { return kLevelNames[static_cast<int>(level)]; }

ServerLog::ServerLog(LogLevel level, Sink sink) : level_(level), sink_(std::move(sink)) {}

void ServerLog::Write(LogLevel level, std::string_view client, std::string_view action,
                      std::string_view outcome, std::string_view detail) {
  if (!Enabled(level)) return;
  std::string line = IsoTimeNow();
  line += ' ';
  line += LogLevelName(level);
  line += ' ';
  line += client.empty() ? std::string("-") : LogField(client, 64);
  line += ' ';
  line += action.empty() ? std::string("-") : LogField(action);
  line += ' ';
  line += outcome.empty() ? std::string("-") : LogField(outcome, 32);
  if (!detail.empty()) {
    // Detail is made by the service (key=value pairs); it may carry spaces
    // but never a line break.
    line += ' ';
    for (const char c : detail) {
      line += (c == '\n' || c == '\r') ? ' ' : c;
    }
  }
  line += '\n';
  // The lock covers only the output, so lines are formatted in parallel but are never interleaved
  // in the sink or on stderr.
  std::lock_guard lock(mutex_);
  if (sink_) {
    sink_(line);
  } else {
    WriteAll(STDERR_FILENO, line);
  }
}

std::string LogField(std::string_view text, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) {
    // The limit is checked before each byte, and an escaped byte adds four, so the text can run up
    // to three bytes past maxBytes before "..." is added. With maxBytes 3, "abcd" becomes
    // "abc...".
    if (out.size() >= maxBytes) {
      out += "...";
      break;
    }
    // The space (0x20) is escaped as well, so a field never splits into two of the line's
    // space-separated columns.
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quillet::server
