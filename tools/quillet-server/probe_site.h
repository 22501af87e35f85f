#pragma once

// The public HTTPS site of the connectivity probe, played on loopback: one
// page "/" that carries the probe marker (UTF-8, undecoded bytes are what the
// program searches), served over TLS, by default with a throw-away
// self-signed certificate made at start so that no key material is kept.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http_exchange.h"
#include "http_server.h"
#include "server_log.h"
#include "tls_identity.h"

namespace quillet::server {

struct ProbeSiteConfig {
  std::string bind = "127.0.0.1";
  int port = 18443;    // 0: any free port (see Port())
  std::string marker;  // UTF-8 text the page carries
  // The page "/" serves; ProbePageHtml(marker) when empty. The community
  // site shares the host and gives its home page here (it must carry the
  // marker too).
  std::function<std::string()> page{};
  // Adds the host's other pages before it starts listening.
  std::function<void(HttpRoutes&)> routes{};
  // The certificate to present; a throw-away self-signed one when empty.
  std::optional<TlsIdentity> tls{};
  HttpLimits limits{};
  // Null: a log of its own on stderr at the info level.
  std::shared_ptr<ServerLog> log{};
};

// The build's probe page address and marker (port from the page address,
// 443 when it names none).
ProbeSiteConfig ProbeSiteConfigFromBuild();

// The page body: a small UTF-8 home page whose search button carries `marker`.
std::string ProbePageHtml(const std::string& marker);

class ProbeSite {
 public:
  explicit ProbeSite(ProbeSiteConfig config);
  ~ProbeSite();
  ProbeSite(const ProbeSite&) = delete;
  ProbeSite& operator=(const ProbeSite&) = delete;

  // Makes the certificate when none is given, binds and serves. False with
  // `error` set (when given) when that fails.
  bool Start(std::string* error);
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

  int Port() const { return port_; }
  std::string Url() const;  // "https://host:port/"

 private:
  ProbeSiteConfig config_;
  HttpRoutes routes_;
  std::unique_ptr<HttpServer> https_;
  int port_ = 0;
};

}  // namespace quillet::server
