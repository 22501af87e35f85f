#pragma once

// GET /healthz for load balancers and watchdogs: 200 with a short JSON body
// when the store answers, 503 when it does not. It reads no account.

#include "http_exchange.h"

namespace quillet::server {

class AccountStore;

void RegisterHealthPage(HttpRoutes& routes, AccountStore& store);

}  // namespace quillet::server
