/*
 * Builds the account host from a ServerConfig: the constructor fills in defaults, and Start opens
 * the store, puts the account service, update site, account index and health page into one route
 * table, then binds one or two listeners that share that table. Stop tears these down in the
 * reverse order. Start and Stop both treat a non-null http_ as the sign of a running server, so a
 * second Start returns true without binding again and a second Stop does nothing.
 */
#include "quillet_server.h"

#include "community_site.h"
#include "health_page.h"
#include "listen_url.h"
#include "update_site.h"

namespace quillet::server {

QuilletServer::QuilletServer(ServerConfig config)
    : config_(std::move(config)), store_(MakeAccountStore(config_.dbPath)) {
  // A null log is replaced here so that every later use of *config_.log, in Start and in Log(),
  // has an object behind it.
  if (!config_.log) config_.log = std::make_shared<ServerLog>();
  // Only a positive thread count overrides the limits; 0 leaves workerThreads as the limits
  // already hold it.
  if (config_.threads > 0) config_.limits.workerThreads = config_.threads;
}

// Zero grace, so destruction does not wait for requests in flight.
QuilletServer::~QuilletServer() { Stop(std::chrono::milliseconds(0)); }

bool QuilletServer::Start(std::string* error) {
  if (http_) return true;
  if (config_.port == kListenerOff && config_.tlsPort == kListenerOff) {
    if (error) *error = "no listener: both the plain and the TLS port are off";
    return false;
  }
  if (std::string cause; !store_->Open(config_.dbPath, &cause)) {
    if (error) *error = "cannot open the database " + LoggableDb(config_.dbPath) + ": " + cause;
    return false;
  }
  // The sink captures the shared log pointer and the loggable path by value, so it reads none of
  // this server's fields when the store calls it.
  store_->SetErrorSink([log = config_.log, path = LoggableDb(config_.dbPath)](
                           const std::string& operation, const std::string& cause) {
    log->Event(LogLevel::kError, "store", "failed",
               "op=" + LogField(operation) + " db=" + LogField(path, 400) +
                   " cause=" + LogField(cause, 200));
  });
  store_->SetSessionLimits(config_.account.sessions);
  account_ = std::make_unique<AccountService>(*store_, config_.account, *config_.log);
  // A fresh table on each Start keeps a Start after Stop from registering every route a second
  // time.
  routes_ = HttpRoutes();
  account_->Register(routes_);
  UpdateSite(config_.updateDir).Register(routes_);
  RegisterAccountIndex(routes_, *store_);
  RegisterHealthPage(routes_, *store_);

  http_ = std::make_unique<HttpServer>(config_.limits, *config_.log);
  // Undoes what Start built so far, leaving http_ null and both ports 0, so a failed Start can
  // simply be tried again.
  const auto fail = [&] {
    http_.reset();
    account_.reset();
    store_->Close();
    port_ = tlsPort_ = 0;
    return false;
  };
  const auto listen = [&](const char* name, int port, std::optional<TlsIdentity> tls) {
    HttpListener listener;
    listener.name = name;
    listener.bind = config_.bind;
    listener.port = port;
    listener.tls = std::move(tls);
    listener.routes = &routes_;
    return http_->Listen(listener, error);
  };
  if (config_.port != kListenerOff) {
    port_ = listen("account", config_.port, std::nullopt);
    // The port Listen returns is the one actually bound, so a configured 0 becomes the free port
    // that was picked; 0 or below means Listen failed and set `error`.
    if (port_ <= 0) return fail();
  }
  if (config_.tlsPort != kListenerOff) {
    TlsIdentity identity;
    if (config_.tls) {
      identity = *config_.tls;
    } else if (!MakeSelfSignedIdentity(&identity, error)) {
      return fail();
    }
    tlsPort_ = listen("account-tls", config_.tlsPort, std::move(identity));
    if (tlsPort_ <= 0) return fail();
  }
  http_->Start();
  return true;
}

void QuilletServer::Stop(std::chrono::milliseconds grace) {
  if (!http_) return;
  http_->Stop(grace);
  http_.reset();
  account_.reset();
  store_->Close();
}

std::string QuilletServer::BaseUrl() const {
  // With plain off and TLS bound to 8443, port_ stays 0, so BaseUrl gives the https URL for 8443
  // instead of an http one with port 0.
  if (port_ == 0 && tlsPort_ != 0) return TlsBaseUrl();
  return ListenUrl("http", config_.bind, port_);
}

std::string QuilletServer::TlsBaseUrl() const {
  return tlsPort_ == 0 ? std::string() : ListenUrl("https", config_.bind, tlsPort_);
}

}  // namespace quillet::server
