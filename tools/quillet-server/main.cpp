// quillet-server: the bundled service. Prints what it listens on, logs one
// line per request, stops on SIGTERM or SIGINT after the requests in flight;
// every change is committed as it is made.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "community_site.h"
#include "probe_site.h"
#include "quillet/build_settings.h"
#include "quillet_server.h"
#include "server_config_file.h"
#include "server_options.h"
#include "update_site.h"

namespace {

// Every connection is a descriptor: take what the hard limit allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Leaves room for the database, the update files and the log.
std::size_t DescriptorsForConnections() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return limit.rlim_cur > 64 ? static_cast<std::size_t>(limit.rlim_cur - 64) : 16;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet::server;
  ServerStartOptions start = ParseServerStart(
      {std::vector<std::string>(argv + 1, argv + argc), DefaultServerConfigFile()});
  for (const std::string& problem : start.configProblems) {
    std::fprintf(stderr, "quillet-server: %s\n", problem.c_str());
  }
  if (!start.configProblems.empty()) return 1;
  ParsedOptions& options = start.options;
  if (!options.error.empty()) {
    std::fprintf(stderr, "quillet-server: %s\n%s", options.error.c_str(),
                 ServerUsageWithConfigFile().c_str());
    return 2;
  }
  if (options.showHelp) {
    std::fputs(ServerUsageWithConfigFile().c_str(), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::fputs(ServerVersionText().c_str(), stdout);
    return 0;
  }

  auto log = std::make_shared<ServerLog>(options.logLevel);
  const auto fail = [&log](const std::string& what, const std::string& why) {
    log->Event(LogLevel::kError, what, "failed", why);
    return 1;
  };
  RaiseDescriptorLimit();
  const std::size_t descriptors = DescriptorsForConnections();
  if (options.config.limits.maxConnections > descriptors) {
    log->Event(LogLevel::kWarn, "limits", "lowered",
               "max-connections=" + std::to_string(descriptors) + " (descriptor limit)");
    options.config.limits.maxConnections = descriptors;
  }

  std::optional<TlsIdentity> tls;
  if (!options.tlsCertFile.empty()) {
    TlsIdentity identity;
    std::string error;
    if (!ReadTlsIdentity(options.tlsCertFile, options.tlsKeyFile, &identity, &error)) {
      return fail("tls", error);
    }
    tls = std::move(identity);
  }

  // Block the stop signals in every thread; this one waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A file size limit reached (a quota, a full volume) must fail the write,
  // which is logged and answered, not end the service.
  signal(SIGXFSZ, SIG_IGN);

  log->Event(
      LogLevel::kInfo, "start", "ok",
      std::string("version=") + quillet::build::kVersion + " pid=" + std::to_string(getpid()));
  if (!start.configFile.empty()) {
    log->Event(LogLevel::kInfo, "config", "ok", "file=" + LogField(start.configFile, 400));
  }
  options.config.log = log;
  options.config.tls = tls;
  QuilletServer server(options.config);
  std::string error;
  if (!server.Start(&error)) return fail("start", error);
  log->Event(LogLevel::kInfo, "store", "ok",
             server.Store().Kind() + "=" + LogField(LoggableDb(options.config.dbPath), 400));
  if (server.Port() != 0)
    log->Event(LogLevel::kInfo, "listen", "ok", "account=" + server.BaseUrl());
  if (server.TlsPort() != 0) {
    log->Event(LogLevel::kInfo, "listen", "ok", "account-tls=" + server.TlsBaseUrl());
  }

  // The HTTPS side: the probe page, the community pages of that host and,
  // for updates fetched over HTTPS, the update site.
  ProbeSiteConfig site = ProbeSiteConfigFromBuild();
  site.bind = options.config.bind;
  site.port = options.httpsPort;
  site.tls = tls;
  site.log = log;
  site.limits = options.config.limits;
  site.page = [&server, marker = site.marker] {
    return CommunityHomeHtml(marker, server.Store().CountAccounts(),
                             static_cast<std::int64_t>(FeaturedPosts().size()));
  };
  site.routes = [updateDir = options.config.updateDir](HttpRoutes& routes) {
    RegisterCommunityPages(routes);
    UpdateSite(updateDir).Register(routes);
  };
  ProbeSite probeSite(site);
  if (options.httpsPort != kListenerOff) {
    if (!probeSite.Start(&error)) {
      server.Stop(std::chrono::milliseconds(0));
      return fail("start", error);
    }
    log->Event(LogLevel::kInfo, "listen", "ok", "https-site=" + probeSite.Url());
  }

  int signal = 0;
  sigwait(&stopSignals, &signal);
  log->Event(LogLevel::kInfo, "stop", "ok",
             std::string("signal=") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
  probeSite.Stop(kDefaultStopGrace);
  server.Stop(kDefaultStopGrace);
  log->Event(LogLevel::kInfo, "stopped", "ok");
  return 0;
}
