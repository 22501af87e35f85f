#pragma once

// The command line of quillet-server.

#include <string>
#include <vector>

#include "quillet_server.h"

namespace quillet::server {

// --https-port off: no HTTPS site.
inline constexpr int kListenerOff = -1;

struct ParsedOptions {
  ServerConfig config;
  // The HTTPS site's port: the build's probe page port unless given; 0 picks
  // a free one; kListenerOff disables that listener.
  int httpsPort = 0;
  bool showHelp = false;
  std::string error;  // not empty: the arguments are unusable
};

// Arguments after the program name. "--name value" and "--name=value".
ParsedOptions ParseServerOptions(const std::vector<std::string>& args);

std::string ServerUsage();

}  // namespace quillet::server
