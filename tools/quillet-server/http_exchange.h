#pragma once

// One HTTP exchange as the service's modules see it, apart from the library
// that reads and writes the wire: the request as received (body complete,
// within the listener's limits) and the response a handler fills in.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::server {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target up to "?", as sent
  std::string query;   // after "?", undecoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The client's address, without port: the peer's, or the one a trusted
  // proxy names (see TrustedProxies).
  std::string client;
  std::string peer;  // the address the connection comes from
  bool tls = false;

  // The value of a query parameter, percent-decoded ("+" stays); empty when
  // absent.
  std::string QueryValue(std::string_view name) const;
  // A header's value (names compared ignoring ASCII case); empty when absent.
  std::string Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  // When not empty the body is this file, streamed from disk.
  std::string filePath;
  std::vector<std::pair<std::string, std::string>> headers;

  // What the log line says about the exchange; the method and path and the
  // HTTP status when empty. Never a secret.
  std::string action;
  std::string outcome;
  std::string detail;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// The routes of one site: exact paths and path prefixes per method. Leading
// slashes are collapsed before matching ("//api.php" is "/api.php"): the
// account client's base URL ends with "/" and the action path starts with
// one. HEAD is answered by the GET route without the body.
class HttpRoutes {
 public:
  void Get(std::string path, HttpHandler handler);
  void Post(std::string path, HttpHandler handler);
  // Every GET path that starts with `prefix`.
  void GetPrefix(std::string prefix, HttpHandler handler);

  // Runs the matching handler; 404 (or 405 for a known path and another
  // method) otherwise.
  void Handle(const HttpRequest& request, HttpResponse& response) const;

 private:
  struct Route {
    std::string method;
    std::string path;
    bool prefix = false;
    HttpHandler handler;
  };
  std::vector<Route> routes_;
};

// The path with its run of leading slashes collapsed to one.
std::string_view CollapseLeadingSlashes(std::string_view path);

}  // namespace quillet::server
