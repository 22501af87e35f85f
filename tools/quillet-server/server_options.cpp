/*
 * One table of Option entries drives both the help text and the parser, so each option's name,
 * value form, default text and the lambda that applies it sit together. ParseServerOptions starts
 * from the build's app key, app id and probe site port. It then takes the arguments left to right,
 * as "--name=value" or "--name value", and stops at the first error. A later option overwrites an
 * earlier one, except --trusted-proxy, whose values are added to a list. A final check requires
 * --tls-cert and --tls-key to be given together.
 */
#include "server_options.h"

#include <arpa/inet.h>

#include <functional>
#include <limits>

#include "probe_site.h"
#include "quillet/build_settings.h"

namespace quillet::server {
namespace {

// Exactly 32 ASCII letters and digits; any other byte, or any other length, fails.
bool IsAppKey(const std::string& key) {
  if (key.size() != 32) return false;
  for (char c : key) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

bool ParseNumber(const std::string& text, long long max, long long* out) {
  // Eighteen digits at most keeps value * 10 from overflowing long long, so the comparison with
  // max afterwards is exact. For example, "65536" against 65535 fails there.
  if (text.empty() || text.size() > 18) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > max) return false;
  *out = value;
  return true;
}

// "N", "0" or "off".
std::string ParseListenerPort(const std::string& name, const std::string& value, int* port) {
  long long number = 0;
  // "off" maps to kListenerOff (-1), which stays distinct from 0, the request for a free port.
  if (value == "off") {
    *port = kListenerOff;
  } else if (ParseNumber(value, 65535, &number)) {
    *port = static_cast<int>(number);
  } else {
    return name + " wants a number from 0 to 65535 or off, not \"" + value + "\"";
  }
  return {};
}

std::string ParseCount(const std::string& name, const std::string& value, long long max,
                       std::size_t* out) {
  long long number = 0;
  // Zero is rejected, so counts run from 1 to max; "0" gives the same message as a word.
  if (!ParseNumber(value, max, &number) || number < 1) {
    return name + " wants a number from 1 to " + std::to_string(max) + ", not \"" + value + "\"";
  }
  *out = static_cast<std::size_t>(number);
  return {};
}

bool IsIpAddress(const std::string& text) {
  // Sixteen bytes hold an IPv6 address; host names fail both conversions and are refused.
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

struct Option {
  const char* name;
  const char* value;  // nullptr: a flag without a value
  const char* help;
  // A default of "-" leaves the "(default: ...)" suffix out of ServerUsage.
  std::string defaultText;
  // Applies the value; an error text when it is unusable.
  std::function<std::string(ParsedOptions&, const std::string&)> apply;
};

// Every return in a lambda must have the same type for its return type to be deduced; Text turns
// literal and empty returns into std::string to match the ones built with +.
std::string Text(std::string message) { return message; }

// A function-local static, built once on first use, shared by ServerUsage and the parser.
const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--port", "N|off", "port of the account service (0 picks a free one)", "18080",
       [](ParsedOptions& o, const std::string& v) {
         return ParseListenerPort("--port", v, &o.config.port);
       }},
      {"--https-port", "N|off", "port of the HTTPS probe and community site (0 picks a free one)",
       std::to_string(ProbeSiteConfigFromBuild().port),
       [](ParsedOptions& o, const std::string& v) {
         return ParseListenerPort("--https-port", v, &o.httpsPort);
       }},
      {"--tls-port", "N|off", "port of the account service over TLS (0 picks a free one)", "off",
       [](ParsedOptions& o, const std::string& v) {
         return ParseListenerPort("--tls-port", v, &o.config.tlsPort);
       }},
      {"--tls-cert", "FILE", "PEM certificate (chain) of the TLS listeners",
       "a throw-away self-signed one",
       [](ParsedOptions& o, const std::string& v) {
         // The file is stored even when empty, so the final pairing check sees what was given.
         o.tlsCertFile = v;
         return v.empty() ? Text("--tls-cert wants a file") : Text({});
       }},
      {"--tls-key", "FILE", "PEM private key of that certificate", "-",
       [](ParsedOptions& o, const std::string& v) {
         o.tlsKeyFile = v;
         return v.empty() ? Text("--tls-key wants a file") : Text({});
       }},
      {"--bind", "ADDRESS", "address to listen on", "127.0.0.1",
       [](ParsedOptions& o, const std::string& v) {
         if (!IsIpAddress(v)) return "--bind wants an IP address, not \"" + v + "\"";
         o.config.bind = v;
         return Text({});
       }},
      {"--db", "PATH|URI", "SQLite database file, or postgresql:// connection URI",
       "quillet-server.db",
       [](ParsedOptions& o, const std::string& v) {
         o.config.dbPath = v;
         return v.empty() ? Text("--db wants a file name or a postgresql:// URI") : Text({});
       }},
      {"--app-key", "KEY", "application key, 32 letters and digits", "the build's",
       [](ParsedOptions& o, const std::string& v) {
         o.config.account.appKey = v;
         return IsAppKey(v) ? Text({}) : Text("--app-key wants exactly 32 letters and digits");
       }},
      {"--cipher-key", "KEY", "accept RC4-enciphered \"data=\" requests with this key", "none",
       [](ParsedOptions& o, const std::string& v) {
         o.config.account.cipherKey = v;
         return v.empty() ? Text("--cipher-key wants a non-empty key") : Text({});
       }},
      {"--update-dir", "DIR", "serve /QuilletUpdate/ (update.txt and the files it lists) from DIR",
       "none",
       [](ParsedOptions& o, const std::string& v) {
         o.config.updateDir = v;
         return v.empty() ? Text("--update-dir wants a folder") : Text({});
       }},
      {"--workers", "N", "threads that run requests", "one per processor, at least 2",
       [](ParsedOptions& o, const std::string& v) {
         std::size_t n = 0;
         // A value out of range, such as "300", returns an error and stops the parse, so the 0
         // written into threads is never used.
         std::string error = ParseCount("--workers", v, 256, &n);
         o.config.threads = static_cast<int>(n);
         return error;
       }},
      {"--max-connections", "N", "open connections at most, all clients together",
       std::to_string(HttpLimits().maxConnections),
       [](ParsedOptions& o, const std::string& v) {
         return ParseCount("--max-connections", v, 1000000, &o.config.limits.maxConnections);
       }},
      {"--max-connections-per-address", "N", "open connections at most from one client address",
       std::to_string(HttpLimits().maxConnectionsPerAddress),
       [](ParsedOptions& o, const std::string& v) {
         return ParseCount("--max-connections-per-address", v, 1000000,
                           &o.config.limits.maxConnectionsPerAddress);
       }},
      {"--trusted-proxy", "ADDR[/BITS]",
       "a reverse proxy (address or range, IPv4 or IPv6; repeatable or a comma list) whose "
       "X-Real-IP or X-Forwarded-For names the client",
       "none",
       [](ParsedOptions& o, const std::string& v) {
         std::string error;
         // Add appends, so each repeated --trusted-proxy widens the list instead of replacing it.
         if (!o.config.limits.trustedProxies.Add(v, &error)) return "--trusted-proxy: " + error;
         return Text({});
       }},
      {"--log-level", "LEVEL", "error, warn, info or debug", "info",
       [](ParsedOptions& o, const std::string& v) {
         const auto level = ParseLogLevel(v);
         if (!level) return "--log-level wants error, warn, info or debug, not \"" + v + "\"";
         o.logLevel = *level;
         return Text({});
       }},
      {"--dev-mail-log", nullptr,
       "write e-mail verification codes into the log (a local service only)", "off",
       [](ParsedOptions& o, const std::string&) {
         o.config.account.devMailLog = true;
         return Text({});
       }},
      {"--version", nullptr, "print the version and exit", "-",
       [](ParsedOptions& o, const std::string&) {
         o.showVersion = true;
         return Text({});
       }},
      {"--help", nullptr, "show this text and exit", "-",
       [](ParsedOptions& o, const std::string&) {
         o.showHelp = true;
         return Text({});
       }},
  };
  return options;
}

}  // namespace

std::string ServerUsage() {
  std::string text = "usage: quillet-server [options]\n";
  for (const Option& option : Options()) {
    std::string left = std::string("  ") + option.name;
    if (option.value) left += std::string(" ") + option.value;
    text += left;
    // A left part shorter than 34 characters is padded to column 34; a longer one ends its line,
    // and the help starts on the next line at that column.
    text += left.size() < 34 ? std::string(34 - left.size(), ' ') : "\n" + std::string(34, ' ');
    text += option.help;
    if (option.defaultText != "-") text += " (default: " + option.defaultText + ")";
    text += "\n";
  }
  return text;
}

std::string ServerVersionText() { return std::string("quillet-server ") + build::kVersion + "\n"; }

ParsedOptions ParseServerOptions(const std::vector<std::string>& args) {
  ParsedOptions out;
  // The build's values are set before the arguments so that --app-key can override the key; appId
  // has no option.
  out.config.account.appKey = build::kAppKey;
  out.config.account.appId = build::kAppId;
  out.httpsPort = ProbeSiteConfigFromBuild().port;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string name = args[k];
    std::string value;
    bool hasValue = false;
    // Only arguments starting with "--" are split at '=', so "-h=x" stays whole and is unknown.
    // "--port=" counts as given, with an empty value.
    if (const std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "-h") name = "--help";
    const Option* option = nullptr;
    // The scan has no break, but the table's names are all different, so at most one entry
    // matches.
    for (const Option& candidate : Options()) {
      if (name == candidate.name) option = &candidate;
    }
    if (option == nullptr) {
      out.error = "unknown argument: " + args[k];
      return out;
    }
    // A flag written with a value, such as "--help=yes", is refused instead of having its value
    // ignored.
    if (option->value == nullptr && hasValue) {
      out.error = name + " takes no value";
      return out;
    }
    // The next argument is taken whatever it looks like: in "--port --bind", "--bind" becomes the
    // port value and fails as not a number.
    if (option->value != nullptr && !hasValue) {
      if (k + 1 >= args.size()) {
        out.error = name + " needs a value";
        return out;
      }
      value = args[++k];
    }
    // A lambda may already have written its field before it reports an error; the parse stops and
    // returns with that error.
    if (std::string error = option->apply(out, value); !error.empty()) {
      out.error = error;
      return out;
    }
  }
  // Checked after all the arguments, so the certificate and key may come in any order; both absent
  // or both present passes.
  if (out.tlsCertFile.empty() != out.tlsKeyFile.empty()) {
    out.error = "--tls-cert and --tls-key go together";
  }
  return out;
}

}  // namespace quillet::server
