/*
 * Gives handlers a request and response free of the wire library, and a small router that picks a
 * handler by method and path. Query values are decoded lazily: each QueryValue call splits the raw
 * query again and returns the first matching parameter. Header lookups scan the header list in
 * order, comparing names without regard to ASCII case. Handle runs at most one handler per
 * request, the first registered route that matches, and fills in 404 or 405 itself when none does.
 * Routes are only added before serving; Handle is const and only reads the route list.
 */
#include "http_exchange.h"

#include "core/text/encodings.h"
#include "form_fields.h"

namespace quillet::server {
namespace {

// Only the ASCII letters A to Z are folded to lower case (adding 32 turns 'A' into 'a'); other
// bytes, including UTF-8, must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string HttpRequest::QueryValue(std::string_view name) const {
  // Both the name and the value are percent-decoded before comparing, so an encoded parameter name
  // still matches. For duplicate names the first one wins.
  for (const auto& [key, value] : SplitFormBody(query)) {
    if (UrlDecode(key) == name) return UrlDecode(value);
  }
  return {};
}

std::string HttpRequest::Header(std::string_view name) const {
  // When a header is repeated, the first occurrence in the list is returned.
  for (const auto& [key, value] : headers) {
    if (SameIgnoringCase(key, name)) return value;
  }
  return {};
}

std::string_view CollapseLeadingSlashes(std::string_view path) {
  std::size_t slashes = 0;
  while (slashes < path.size() && path[slashes] == '/') ++slashes;
  // Keeps the last slash of the run. For "///a", slashes is 3 and substr(2) gives "/a"; "/a", "a"
  // and the empty string come back unchanged.
  return slashes > 1 ? path.substr(slashes - 1) : path;
}

void HttpRoutes::Get(std::string path, HttpHandler handler) {
  routes_.push_back({"GET", std::move(path), false, std::move(handler)});
}

void HttpRoutes::Post(std::string path, HttpHandler handler) {
  routes_.push_back({"POST", std::move(path), false, std::move(handler)});
}

void HttpRoutes::GetPrefix(std::string prefix, HttpHandler handler) {
  routes_.push_back({"GET", std::move(prefix), true, std::move(handler)});
}

void HttpRoutes::Handle(const HttpRequest& request, HttpResponse& response) const {
  // Only the path used for matching is collapsed; request.path still holds the target as sent, for
  // handlers and logs.
  const std::string_view path = CollapseLeadingSlashes(request.path);
  // HEAD is routed as GET; the server later drops the body when it writes a reply to a HEAD
  // request.
  const std::string_view method =
      request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  bool pathKnown = false;
  for (const Route& route : routes_) {
    // A prefix route needs at least one character after the prefix: "/files/" matches "/files/a"
    // but not "/files/" itself.
    const bool matches = route.prefix ? path.substr(0, route.path.size()) == route.path &&
                                            path.size() > route.path.size()
                                      : path == route.path;
    if (!matches) continue;
    if (route.method == method) {
      route.handler(request, response);
      return;
    }
    // A matching path under another method is remembered, so the result is 405 instead of 404 if
    // no route with the right method follows.
    pathKnown = true;
  }
  response.status = pathKnown ? 405 : 404;
  response.body = pathKnown ? "method not allowed\n" : "not found\n";
}

}  // namespace quillet::server
