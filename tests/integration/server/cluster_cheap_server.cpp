// quillet-server for the load tests of the clustered deployment: the same
// service, options and store, but passwords hashed at the cheapest cost, so
// that hundreds of registrations take seconds on a shared 2-core machine.
// Everything the load tests look at (replies, the database, the proxy, a
// killed instance, a restarted database) is the service's own; only the
// cost of one hash differs. Never for a real service.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "password_hash.h"
#include "quillet_server.h"
#include "server_options.h"

int main(int argc, char** argv) {
  using namespace quillet::server;
  ParsedOptions options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) {
    std::fprintf(stderr, "cluster_cheap_server: %s\n", options.error.c_str());
    return 2;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  options.config.log = std::make_shared<ServerLog>(options.logLevel);
  options.config.account.passwordCost = CheapestPasswordCost();
  QuilletServer server(options.config);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "cluster_cheap_server: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "cluster_cheap_server: pid %d on %s\n", static_cast<int>(getpid()),
               server.BaseUrl().c_str());
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop(kDefaultStopGrace);
  return 0;
}
