#pragma once

// The bundled service's account host: the account API, index.php, the
// update site and the health page, on a plain HTTP listener and, when asked
// for, the same over TLS. Every response carries a "Date:" header, so the
// host also serves as the time site.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "account_service.h"
#include "account_store.h"
#include "http_exchange.h"
#include "http_server.h"
#include "server_log.h"
#include "tls_identity.h"

namespace quillet::server {

// A listener's port meaning "do not listen".
inline constexpr int kListenerOff = -1;

// How long SIGTERM waits for the requests in flight.
inline constexpr std::chrono::milliseconds kDefaultStopGrace{5000};

struct ServerConfig {
  std::string bind = "127.0.0.1";
  int port = 18080;                // 0: any free port (see Port()); kListenerOff: none
  int tlsPort = kListenerOff;      // the same routes over TLS
  std::optional<TlsIdentity> tls;  // for tlsPort; throw-away self-signed when empty
  // An SQLite file, or a PostgreSQL connection URI shared by several instances.
  std::string dbPath = "quillet-server.db";
  int threads = 0;  // workers that run requests; 0: one per processor, at least 2
  HttpLimits limits;
  AccountServiceConfig account;
  std::string updateDir;  // empty: no update site
  // Null: a log of its own on stderr at the info level.
  std::shared_ptr<ServerLog> log;
};

class QuilletServer {
 public:
  explicit QuilletServer(ServerConfig config);
  ~QuilletServer();
  QuilletServer(const QuilletServer&) = delete;
  QuilletServer& operator=(const QuilletServer&) = delete;

  // Opens the database, binds and starts serving. False with `error` set
  // when the database or a port cannot be had.
  bool Start(std::string* error);
  // Stops accepting, finishes the requests in flight within `grace` and
  // closes the database. Safe to call more than once.
  void Stop(std::chrono::milliseconds grace = kDefaultStopGrace);

  int Port() const { return port_; }        // the plain listener's, 0 when none
  int TlsPort() const { return tlsPort_; }  // 0 when none
  std::string BaseUrl() const;              // "http://host:port/" (https when plain is off)
  std::string TlsBaseUrl() const;           // "https://host:port/", empty when none
  AccountStore& Store() { return *store_; }
  ServerLog& Log() { return *config_.log; }

 private:
  ServerConfig config_;
  std::unique_ptr<AccountStore> store_;
  std::unique_ptr<AccountService> account_;
  HttpRoutes routes_;
  std::unique_ptr<HttpServer> http_;
  int port_ = 0;
  int tlsPort_ = 0;
};

}  // namespace quillet::server
