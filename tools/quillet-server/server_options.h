#pragma once

// The command line of quillet-server. Every option is one row of a table,
// which also writes --help, so the help always lists every option with its
// default.

#include <string>
#include <vector>

#include "quillet_server.h"
#include "server_log.h"

namespace quillet::server {

struct ParsedOptions {
  ServerConfig config;
  // The HTTPS site's port: the build's probe page port unless given; 0 picks
  // a free one; kListenerOff disables that listener.
  int httpsPort = 0;
  // Both or neither: the certificate of every TLS listener.
  std::string tlsCertFile;
  std::string tlsKeyFile;
  LogLevel logLevel = LogLevel::kInfo;
  bool showHelp = false;
  bool showVersion = false;
  std::string error;  // not empty: the arguments are unusable
};

// Arguments after the program name. "--name value" and "--name=value".
ParsedOptions ParseServerOptions(const std::vector<std::string>& args);

std::string ServerUsage();

// "quillet-server 1.2.3.4\n"
std::string ServerVersionText();

}  // namespace quillet::server
