/*
 * Serves files from one directory under the /QuilletUpdate/ path prefix. FileFor turns a request
 * path into a file path only when the part after the prefix passes IsSafeName. Register installs a
 * GET handler that uses FileFor: it answers 404 for anything rejected or not a regular file, and
 * 403 for a file it cannot read. On success the response carries the file's path and a content
 * type rather than its bytes.
 */
#include "update_site.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace quillet::server {

namespace {

constexpr std::string_view kPrefix = "/QuilletUpdate/";

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Splits on '/' and rejects empty, "." and ".." segments as well as any other character, so
// "a//b", "/a", "a/" and "a/../b" all fail; names longer than 1024 bytes fail too.
bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > 1024) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find('/', start);
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (!std::all_of(segment.begin(), segment.end(), IsNameChar)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

// Trailing slashes are dropped while keeping at least one character, so "/srv/up/" becomes
// "/srv/up". An empty directory turns the site off.
UpdateSite::UpdateSite(std::string directory) : directory_(std::move(directory)) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

std::string UpdateSite::FileFor(std::string_view requestPath) const {
  if (directory_.empty() || requestPath.substr(0, kPrefix.size()) != kPrefix) return {};
  const std::string_view name = requestPath.substr(kPrefix.size());
  if (!IsSafeName(name)) return {};
  return directory_ + "/" + std::string(name);
}

void UpdateSite::Register(HttpRoutes& routes) const {
  if (directory_.empty()) return;
  // The handler keeps its own copy, so the site need not outlive the routes.
  routes.GetPrefix(
      std::string(kPrefix), [site = *this](const HttpRequest& request, HttpResponse& response) {
        const std::string path = site.FileFor(CollapseLeadingSlashes(request.path));
        struct stat info {};
        // stat follows symbolic links; directories and other non-regular entries answer 404 just
        // as missing ones do.
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
          response.status = 404;
          response.body = "not found\n";
          return;
        }
        if (::access(path.c_str(), R_OK) != 0) {
          response.status = 403;
          response.body = "unreadable\n";
          return;
        }
        // Only update.txt at the top of the folder is sent as text/plain; every other file,
        // including update.txt.sig, is sent as raw bytes.
        const bool description =
            CollapseLeadingSlashes(request.path) == std::string(kPrefix) + "update.txt";
        response.contentType = description ? "text/plain" : "application/octet-stream";
        response.filePath = path;
      });
}

}  // namespace quillet::server
