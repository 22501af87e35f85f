#pragma once

// The bundled server's update site on a free loopback port, serving a
// folder, over HTTP or (given a certificate and its key) over HTTPS.

#include <memory>
#include <string>

namespace quillet::server {
class HttpRoutes;
class HttpServer;
class ServerLog;
}  // namespace quillet::server

namespace quillet::test {

class UpdateSiteServer {
 public:
  explicit UpdateSiteServer(const std::string& directory, const std::string& certificateFile = {},
                            const std::string& keyFile = {});
  ~UpdateSiteServer();
  UpdateSiteServer(const UpdateSiteServer&) = delete;
  UpdateSiteServer& operator=(const UpdateSiteServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with a certificate), the form of the
  // update server setting.
  std::string BaseUrl() const;

 private:
  std::unique_ptr<server::ServerLog> log_;
  std::unique_ptr<server::HttpRoutes> routes_;
  std::unique_ptr<server::HttpServer> http_;
  int port_ = 0;
  bool https_ = false;
};

}  // namespace quillet::test
