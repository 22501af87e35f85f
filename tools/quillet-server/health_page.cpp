/*
 * Registers the health route, which asks the account store to answer a ping and reports the result
 * as 200 or 503. The route also returns a short JSON body naming the store's kind.
 */
#include "health_page.h"

#include "account_store.h"
#include "json_reply.h"

namespace quillet::server {

void RegisterHealthPage(HttpRoutes& routes, AccountStore& store) {
  routes.Get("/healthz", [&store](const HttpRequest&, HttpResponse& response) {
    std::string cause;
    // Ping fills cause only for the log line; the body says just "unavailable" so the failure text
    // is never sent to the client.
    const bool ok = store.Ping(&cause);
    response.status = ok ? 200 : 503;
    response.contentType = "application/json";
    // no-store keeps caches from serving an old status to a watchdog that polls this route.
    response.headers.emplace_back("Cache-Control", "no-store");
    response.body = std::string("{\"status\":") + (ok ? "\"ok\"" : "\"unavailable\"") +
                    ",\"store\":" + JsonString(store.Kind()) + "}\n";
    if (!ok) response.detail = "store: " + cause;
  });
}

}  // namespace quillet::server
