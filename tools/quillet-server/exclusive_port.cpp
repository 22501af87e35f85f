/*
 * Sets the socket options a listener needs and formats the error text shown when it cannot bind;
 * only SO_REUSEADDR is set here.
 */
#include "exclusive_port.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cstring>

namespace quillet::server {

void UseExclusivePort(httplib::Server& server) {
  server.set_socket_options([](int sock) {
    int yes = 1;
    // The option is set on each socket the library creates, before it binds, so it also applies
    // when the server is restarted over TIME_WAIT connections.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

std::string ListenFailure(const std::string& bind, int port, int savedErrno) {
  std::string text = "cannot listen on " + bind + ":" + std::to_string(port);
  // An errno of 0 means no cause was recorded, so the text then stops after the port.
  if (savedErrno != 0) text += std::string(": ") + std::strerror(savedErrno);
  return text;
}

}  // namespace quillet::server
