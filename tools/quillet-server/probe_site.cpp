/*
 * Builds and serves the probe's HTTPS site. ProbeSiteConfigFromBuild takes the port from the
 * build's page address, and ProbePageHtml makes the default page. ProbeSite::Start puts the
 * routes, a TLS identity and one listener on a fresh HttpServer; Stop and the destructor tear it
 * down.
 */
#include "probe_site.h"

#include "listen_url.h"
#include "quillet/build_settings.h"

namespace quillet::server {

namespace {

int PortOfUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = url.find('/', hostStart);
  const std::string host =
      url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  const std::size_t colon = host.rfind(':');
  if (colon == std::string::npos) return url.rfind("https", 0) == 0 ? 443 : 80;
  try {
    return std::stoi(host.substr(colon + 1));
  } catch (...) {
    return 443;
  }
}

}  // namespace

ProbeSiteConfig ProbeSiteConfigFromBuild() {
  ProbeSiteConfig config;
  config.port = PortOfUrl(quillet::build::kProbePageUrl);
  config.marker = quillet::build::kProbeMarkerUtf8;
  return config;
}

std::string ProbePageHtml(const std::string& marker) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillet</title></head>\n"
         "<body><form action=\"/s\"><input name=\"wd\"><input type=\"submit\" value=\"" +
         marker + "\"></form></body></html>\n";
}

ProbeSite::ProbeSite(ProbeSiteConfig config) : config_(std::move(config)) {
  if (!config_.log) config_.log = std::make_shared<ServerLog>();
}

ProbeSite::~ProbeSite() { Stop(); }

bool ProbeSite::Start(std::string* error) {
  if (https_) return true;
  TlsIdentity identity;
  if (config_.tls) {
    identity = *config_.tls;
  } else if (!MakeSelfSignedIdentity(&identity, error)) {
    return false;
  }
  std::function<std::string()> page = config_.page;
  // The default page is rendered once and captured by value.
  if (!page) page = [fixed = ProbePageHtml(config_.marker)] { return fixed; };
  // Clearing the routes keeps a Start after Stop from stacking earlier routes; the listener holds
  // a pointer to routes_, so it must outlive https_.
  routes_ = HttpRoutes();
  routes_.Get("/", [page](const HttpRequest&, HttpResponse& response) {
    response.contentType = "text/html; charset=utf-8";
    response.body = page();
  });
  if (config_.routes) config_.routes(routes_);

  https_ = std::make_unique<HttpServer>(config_.limits, *config_.log);
  HttpListener listener;
  listener.name = "https-site";
  listener.bind = config_.bind;
  listener.port = config_.port;
  listener.tls = std::move(identity);
  listener.routes = &routes_;
  // Listen gives the bound port, the free one chosen when port is 0. On failure the server is
  // dropped so a later Start retries.
  port_ = https_->Listen(listener, error);
  if (port_ <= 0) {
    https_.reset();
    port_ = 0;
    return false;
  }
  https_->Start();
  return true;
}

void ProbeSite::Stop(std::chrono::milliseconds grace) {
  if (!https_) return;
  https_->Stop(grace);
  https_.reset();
}

std::string ProbeSite::Url() const { return ListenUrl("https", config_.bind, port_); }

}  // namespace quillet::server
