#pragma once

#include <string>

namespace quillet::server {

// "scheme://host:port/", with an IPv6 address in brackets.
inline std::string ListenUrl(const std::string& scheme, const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace quillet::server
