#pragma once

// What a transfer leaves with a reused easy handle for the next transfer on
// it: the header lists handed to libcurl, kept while the next transfer would
// build the same lists again (a request object sending the same request
// over and over builds them once).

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

struct CurlHandleState {
  CachedHeaderList headers;
  CachedHeaderList proxyHeaders;
};

}  // namespace quillet
