/*
 * Starts the bundled server's update site on loopback for tests. It registers the update site's
 * routes for a folder, listens over HTTPS when a certificate file is given and over plain HTTP
 * otherwise, and starts serving at once. Construction throws when the identity cannot be read or
 * the port cannot be bound, and destruction stops the server.
 */
#include "update_site_server.h"

#include <stdexcept>

#include "http_server.h"
#include "tls_identity.h"
#include "update_site.h"

namespace quillet::test {

UpdateSiteServer::UpdateSiteServer(const std::string& directory, const std::string& certificateFile,
                                   const std::string& keyFile)
    : log_(std::make_unique<server::ServerLog>(server::LogLevel::kWarn)),
      routes_(std::make_unique<server::HttpRoutes>()),
      https_(!certificateFile.empty()) {
  server::UpdateSite(directory).Register(*routes_);
  server::HttpListener listener;
  listener.name = "update-site";
  listener.routes = routes_.get();
  std::string error;
  if (https_) {
    server::TlsIdentity identity;
    if (!server::ReadTlsIdentity(certificateFile, keyFile, &identity, &error)) {
      throw std::runtime_error("cannot load the update site's certificate: " + error);
    }
    listener.tls = std::move(identity);
  }
  http_ = std::make_unique<server::HttpServer>(server::HttpLimits{}, *log_);
  port_ = http_->Listen(listener, &error);
  // A port of zero or less from Listen means nothing was bound, and error says why.
  if (port_ <= 0) throw std::runtime_error("cannot bind the update site: " + error);
  http_->Start();
}

// A zero wait stops the server without giving open requests time to finish.
UpdateSiteServer::~UpdateSiteServer() { http_->Stop(std::chrono::milliseconds(0)); }

std::string UpdateSiteServer::BaseUrl() const {
  return (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

}  // namespace quillet::test
