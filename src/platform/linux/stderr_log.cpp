#include "platform/linux/stderr_log.h"

#include <unistd.h>

#include <cerrno>

namespace quillet {

void StderrLog::Note(const std::string& line) {
  // One write per line, so lines of several threads never interleave.
  const std::string text = "quillet: " + line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace quillet
