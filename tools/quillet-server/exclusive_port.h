#pragma once

// Listening sockets that own their port: SO_REUSEADDR only, never
// SO_REUSEPORT, so that a second server on the same port fails to start
// instead of silently sharing the clients (and splitting them between two
// databases).

#include <string>

namespace httplib {
class Server;
}

namespace quillet::server {

void UseExclusivePort(httplib::Server& server);

// "cannot listen on ADDRESS:PORT: CAUSE", the cause read from errno right
// after the failed bind.
std::string ListenFailure(const std::string& bind, int port, int savedErrno);

}  // namespace quillet::server
