#pragma once

// What a transfer leaves with a reused easy handle for the next transfer on
// it: the settings the handle was set up for, the options each request
// changes as they were last set, and the header lists handed to libcurl,
// kept while the next transfer would build the same lists again. A request
// object sending the same request over and over sets the handle up and
// builds the lists once; every option call and list is work per request.

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillet {

struct CurlListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A header list and what it was made from.
struct CachedHeaderList {
  // Whether `lines` and `variant` describe `list`.
  bool built = false;
  std::vector<std::string> lines;
  // The choices besides the lines that shaped the list.
  unsigned variant = 0;
  CurlHeaderList list;

  bool Holds(std::span<const std::string> wanted, unsigned wantedVariant) const {
    return built && variant == wantedVariant &&
           std::equal(lines.begin(), lines.end(), wanted.begin(), wanted.end());
  }
  void Keep(std::span<const std::string> from, unsigned madeVariant, CurlHeaderList made) {
    lines.assign(from.begin(), from.end());
    variant = madeVariant;
    list = std::move(made);
    built = true;
  }
};

// The settings of a transfer that a caller keeps from request to request;
// the handle is set up afresh when one of them changes.
struct CurlHandleSettings {
  bool verifyCertificates = false;
  std::string caFile;
  std::string proxy;
  std::string proxyUser;
  std::string proxyPassword;
  std::string serverUser;
  std::string serverPassword;
  bool serverAuthOnChallenge = false;
  long connectTimeoutMs = 0;
};

struct CurlHandleState {
  // Whether the handle is set up for `settings`.
  bool configured = false;
  CurlHandleSettings settings;
  // The last transfer offered credentials: libcurl remembers which
  // authentication a server or proxy took, so the next transfer starts from
  // a reset handle.
  bool offeredCredentials = false;
  // The options of a request as last set since the set-up.
  const curl_slist* appliedHeaders = nullptr;
  const curl_slist* appliedProxyHeaders = nullptr;
  bool requestTargetSet = false;
  bool customRequestSet = false;
  bool bodySet = false;

  CachedHeaderList headers;
  CachedHeaderList proxyHeaders;
};

}  // namespace quillet
