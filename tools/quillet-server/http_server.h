#pragma once

// The service's HTTP layer, made for hostile networks: Boost.Beast on Asio.
// A few I/O threads multiplex every connection, so slow or idle clients hold
// no thread; handlers run on a separate pool of workers, so a slow handler
// (password hashing, a busy database) holds no connection's I/O. Every
// request is bounded: header bytes and count, body bytes (chunked or not),
// time to receive it whole; TLS handshakes and writes have deadlines;
// connections are capped in total and per client address; when too many
// requests wait for a worker, new ones get 503 at once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "http_exchange.h"
#include "server_log.h"
#include "tls_identity.h"
#include "trusted_proxies.h"

namespace quillet::server {

struct HttpLimits {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaderCount = 64;
  std::size_t maxBodyBytes = 1 << 20;
  // From accepting a connection (or answering its previous request) until a
  // request has arrived whole; a client that is slower is dropped.
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds handshakeTimeout{5000};
  std::chrono::milliseconds writeTimeout{15000};
  std::size_t maxConnections = 1024;
  std::size_t maxConnectionsPerAddress = 256;
  int ioThreads = 2;
  int workerThreads = 0;  // 0: one per processor, at least 2
  // Requests waiting for a worker or being handled; more get 503.
  std::size_t maxPendingRequests = 512;
  // Proxies whose X-Real-IP / X-Forwarded-For name the client of a request.
  // Their connections are many clients' and count against maxConnections
  // only, not against the cap per address.
  TrustedProxies trustedProxies;
};

struct HttpListener {
  std::string name;  // for the log: "account", "https-site", ...
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::optional<TlsIdentity> tls;
  // Must outlive the server.
  const HttpRoutes* routes = nullptr;
};

class HttpServer {
 public:
  HttpServer(HttpLimits limits, ServerLog& log);
  ~HttpServer();  // Stop(0)
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (connections queue until Start). The bound port, or
  // -1 with `error` saying "cannot listen on ADDRESS:PORT: cause".
  int Listen(const HttpListener& listener, std::string* error);
  void Start();
  // Stops accepting and closes connections that wait for a request; the
  // requests in flight are finished and answered within `grace`, then every
  // connection is closed. Safe to call more than once.
  void Stop(std::chrono::milliseconds grace);

  // Connections open now (for tests).
  std::size_t OpenConnections() const;

  // Shared with the connections, which may outlive a call into the server.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillet::server
