#include "core/net/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "core/net/curl_handle_state.h"
#include "core/net/curl_session.h"
#include "core/net/header_names.h"
#include "core/platform/event_pump.h"

namespace quillet {

namespace {

// Windows HTTP stacks give up after ten hops as well.
constexpr int kMaxRedirects = 10;
// A body larger than this is treated as a failed read rather than taken
// into memory; no page or reply of the program comes near it.
constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

using Clock = std::chrono::steady_clock;

// The body is reserved from the announced length up to this much; a larger
// announcement grows the buffer as the bytes arrive, so that a length alone
// cannot make the program take memory.
constexpr std::size_t kMaxReserveBytes = std::size_t{16} << 20;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using HeaderList = CurlHeaderList;

struct HopState {
  EventPump* pump = nullptr;
  long idleTimeoutMs = 0;
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  Clock::time_point lastProgress = Clock::now();
  bool timedOut = false;
  bool connected = false;
  bool tooLarge = false;
  // The Content-Length of the response being read, -1 when none was given.
  long long announcedLength = -1;
  CurlTransferResult* result = nullptr;
};

std::string_view LineName(std::string_view line) {
  const std::size_t colon = line.find(':');
  std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

bool HasLine(std::span<const std::string> lines, std::string_view name) {
  for (const std::string& line : lines) {
    if (SameHeaderName(LineName(line), name)) return true;
  }
  return false;
}

long StatusOf(std::string_view statusLine) {
  const std::size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i) {
    const char c = statusLine[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

// The decimal number of a Content-Length value, -1 when it is not one.
long long AnnouncedLength(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  long long length = 0;
  std::size_t digits = 0;
  for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
    if (digits >= 15) return -1;
    length = length * 10 + (value[digits] - '0');
  }
  return digits == 0 ? -1 : length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HopState*>(user);
  CurlTransferResult& result = *state->result;
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins: an interim 1xx, or the answer after an
    // authentication round. Only the last one is reported.
    result.rawHeaders.clear();
    // Most header blocks fit; growing line by line costs a few allocations.
    result.rawHeaders.reserve(512);
    result.body.clear();
    result.headersComplete = false;
    result.status = StatusOf(line);
    state->announcedLength = -1;
  }
  // Trailers of a chunked body arrive here too; they are not part of the
  // header block.
  if (result.headersComplete) return size * count;
  result.rawHeaders.append(line);
  if ((line == "\r\n" || line == "\n") && result.status >= 200) result.headersComplete = true;
  constexpr std::string_view kLength = "Content-Length:";
  if (line.size() > kLength.size() && (line[0] == 'C' || line[0] == 'c') &&
      SameHeaderName(line.substr(0, kLength.size()), kLength)) {
    state->announcedLength = AnnouncedLength(line.substr(kLength.size()));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HopState*>(user);
  Bytes& body = state->result->body;
  const std::size_t n = size * count;
  if (body.size() + n > kMaxBodyBytes) {
    state->tooLarge = true;
    return 0;
  }
  if (body.empty() && state->announcedLength > static_cast<long long>(n)) {
    body.reserve(std::min(static_cast<std::size_t>(state->announcedLength), kMaxReserveBytes));
  }
  body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(data),
              reinterpret_cast<const std::uint8_t*>(data) + n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* state = static_cast<HopState*>(user);
  if (state->pump != nullptr) state->pump->PumpPending();
  if (state->idleTimeoutMs <= 0) return 0;
  const Clock::time_point now = Clock::now();
  if (down != state->lastDown || up != state->lastUp) {
    state->lastDown = down;
    state->lastUp = up;
    state->lastProgress = now;
    return 0;
  }
  if (now - state->lastProgress > std::chrono::milliseconds(state->idleTimeoutMs)) {
    state->timedOut = true;
    return 1;
  }
  return 0;
}

int OnConnected(void* user, char*, char*, int, int) {
  static_cast<HopState*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl reads "Name:" as "drop your own Name header"; a line that is meant
// to go out with an empty value is written "Name;".
std::string CurlHeaderLine(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return line;
  if (line.find_first_not_of(' ', colon + 1) != std::string::npos) return line;
  return line.substr(0, colon) + ";";
}

HeaderList BuildHeaders(std::span<const std::string> lines, bool moveProxyAuthorization,
                        bool withBody) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    if (moveProxyAuthorization && SameHeaderName(LineName(line), "Proxy-Authorization")) {
      continue;
    }
    list = curl_slist_append(list, CurlHeaderLine(line).c_str());
  }
  // libcurl adds Accept to every request, Expect and a form Content-Type only
  // to one with a body; every line it looks up costs a pass over this list.
  if (!HasLine(lines, "Accept")) list = curl_slist_append(list, "Accept:");
  if (withBody) {
    for (const char* own : {"Expect", "Content-Type"}) {
      if (!HasLine(lines, own)) list = curl_slist_append(list, (std::string(own) + ":").c_str());
    }
  }
  return HeaderList(list);
}

HeaderList BuildProxyHeaders(std::span<const std::string> lines, bool moveProxyAuthorization) {
  curl_slist* list = curl_slist_append(nullptr, "Proxy-Connection:");
  if (moveProxyAuthorization) {
    for (const std::string& line : lines) {
      if (SameHeaderName(LineName(line), "Proxy-Authorization")) {
        list = curl_slist_append(list, CurlHeaderLine(line).c_str());
      }
    }
  }
  return HeaderList(list);
}

// Sets the request method and body, touching only what differs from what
// the last request on the handle left.
void ApplyMethod(CURL* h, CurlHandleState* kept, const std::string& method, const Bytes* body,
                 bool sendBody) {
  static const char kEmpty[] = "";
  if (kept->customRequestSet) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    kept->customRequestSet = false;
  }
  if (kept->bodySet && !sendBody) {
    // The last request's body is gone; libcurl must not keep a pointer to it.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    kept->bodySet = false;
  }
  // Also switches off a HEAD request's "no body" and an upload.
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    return;
  }
  if (sendBody) {
    const bool empty = body == nullptr || body->empty();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(empty ? 0 : body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS,
                     empty ? kEmpty : reinterpret_cast<const char*>(body->data()));
    kept->bodySet = true;
  }
  if (method != "GET" || sendBody) {
    if (method != "POST" || !sendBody) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      kept->customRequestSet = true;
    }
  }
}

bool SameSettings(const CurlHandleSettings& kept, const CurlTransferRequest& r) {
  return kept.verifyCertificates == r.verifyCertificates &&
         kept.serverAuthOnChallenge == r.serverAuthOnChallenge &&
         kept.connectTimeoutMs == r.connectTimeoutMs && kept.caFile == r.caFile &&
         kept.proxy == r.proxy && kept.proxyUser == r.proxyUser &&
         kept.proxyPassword == r.proxyPassword && kept.serverUser == r.serverUser &&
         kept.serverPassword == r.serverPassword;
}

CurlHandleSettings SettingsOf(const CurlTransferRequest& r) {
  return {r.verifyCertificates, r.caFile,     r.proxy,          r.proxyUser,
          r.proxyPassword,      r.serverUser, r.serverPassword, r.serverAuthOnChallenge,
          r.connectTimeoutMs};
}

// Every option that stays the same from request to request, on a fresh or
// reset handle.
void SetUpHandle(CURL* h, const CurlTransferRequest& request) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // The certificate tolerance of the callers covers an unknown authority,
  // a wrong name, a wrong usage and an expired certificate: all of what
  // verification checks.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.verifyCertificates ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.verifyCertificates ? 2L : 0L);
  if (request.verifyCertificates && !request.caFile.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
  }
  // An empty proxy also keeps libcurl from picking one up from the
  // environment.
  curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str());
  // A proxy the caller names is used for every host, whatever no_proxy in
  // the environment says.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  if (!request.proxy.empty() && !request.proxyUser.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  if (!request.serverUser.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, request.serverUser.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.serverPassword.c_str());
    curl_easy_setopt(
        h, CURLOPT_HTTPAUTH,
        static_cast<long>(request.serverAuthOnChallenge ? (CURLAUTH_BASIC | CURLAUTH_DIGEST)
                                                        : CURLAUTH_BASIC));
  }
  if (request.connectTimeoutMs > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnConnected);
}

// The list for `lines`, rebuilt only when it would differ from the one the
// last transfer on the handle used.
curl_slist* HeadersFor(CachedHeaderList* cache, std::span<const std::string> lines,
                       bool moveProxyAuthorization, bool withBody) {
  const unsigned variant = (moveProxyAuthorization ? 1U : 0U) | (withBody ? 2U : 0U);
  if (!cache->Holds(lines, variant)) {
    cache->Keep(lines, variant, BuildHeaders(lines, moveProxyAuthorization, withBody));
  }
  return cache->list.get();
}

curl_slist* ProxyHeadersFor(CachedHeaderList* cache, std::span<const std::string> lines,
                            bool moveProxyAuthorization) {
  const unsigned variant = moveProxyAuthorization ? 1U : 0U;
  if (!cache->Holds(lines, variant)) {
    cache->Keep(lines, variant, BuildProxyHeaders(lines, moveProxyAuthorization));
  }
  return cache->list.get();
}

TransferFailure Classify(CURLcode rc, const HopState& state) {
  if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) return TransferFailure::kSetUp;
  if (!state.connected) return TransferFailure::kConnect;
  if (state.result->headersComplete) return TransferFailure::kRead;
  if (rc == CURLE_SEND_ERROR && !state.timedOut) return TransferFailure::kSend;
  return TransferFailure::kReceive;
}

std::string HeaderValue(std::string_view raw, std::string_view name) {
  std::size_t pos = 0;
  std::string value;
  while (pos < raw.size()) {
    std::size_t end = raw.find('\n', pos);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && SameHeaderName(LineName(line), name)) {
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      value.assign(v);
    }
    pos = end + 1;
  }
  return value;
}

// The absolute URL a Location value points to, or empty when it cannot be
// followed (not http or https, unparsable).
std::string ResolveLocation(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return {};
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return {};
  }
  char* scheme = nullptr;
  char* full = nullptr;
  std::string out;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      (std::string_view(scheme) == "http" || std::string_view(scheme) == "https") &&
      curl_url_get(u.get(), CURLUPART_URL, &full, 0) == CURLUE_OK) {
    out = full;
  }
  curl_free(scheme);
  curl_free(full);
  return out;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string EscapeRequestTarget(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (const char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

CurlTransferResult CurlTransfer(const CurlTransferRequest& request, CurlSession* session) {
  CurlTransferResult result;
  CurlSession oneShot;
  CURL* h = static_cast<CURL*>((session != nullptr ? session : &oneShot)->Handle());
  if (h == nullptr) {
    result.failure = TransferFailure::kSetUp;
    return result;
  }
  CurlHandleState& kept = (session != nullptr ? session : &oneShot)->state();
  const bool credentials =
      !request.serverUser.empty() || (!request.proxy.empty() && !request.proxyUser.empty());
  if (!kept.configured || kept.offeredCredentials || credentials ||
      !SameSettings(kept.settings, request)) {
    // Nothing of an earlier transfer on this handle may leak into this one
    // except its open connections (and the header lists, which are ours).
    if (kept.configured) curl_easy_reset(h);
    SetUpHandle(h, request);
    kept.configured = true;
    kept.settings = SettingsOf(request);
    kept.appliedHeaders = kept.appliedProxyHeaders = nullptr;
    kept.requestTargetSet = kept.customRequestSet = kept.bodySet = false;
  }
  kept.offeredCredentials = credentials;

  HopState state;
  state.pump = request.pump;
  state.idleTimeoutMs = request.idleTimeoutMs;
  state.result = &result;
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &state);

  std::string url = request.url;
  std::string target = request.requestTarget;
  std::string method = request.method;
  bool sendBody = request.sendBody;
  for (int hop = 0;; ++hop) {
    // Through a tunnel the proxy's credentials belong to the CONNECT
    // request, not to the server behind it; a redirect may change the
    // scheme, so the lists are made per hop.
    const bool tunnel =
        !request.proxy.empty() && TextLower(std::string_view(url).substr(0, 8)) == "https://";
    const curl_slist* headers = HeadersFor(&kept.headers, request.headers, tunnel, sendBody);
    if (headers != kept.appliedHeaders) {
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      kept.appliedHeaders = headers;
    }
    if (!request.proxy.empty()) {
      const curl_slist* proxyHeaders = ProxyHeadersFor(&kept.proxyHeaders, request.headers, tunnel);
      if (proxyHeaders != kept.appliedProxyHeaders) {
        curl_easy_setopt(h, CURLOPT_PROXYHEADER, proxyHeaders);
        kept.appliedProxyHeaders = proxyHeaders;
      }
    }
    if (!target.empty() && !request.proxy.empty() && !tunnel) {
      // A plain request through a proxy names the whole URL.
      target = url + target;
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (!target.empty() || kept.requestTargetSet) {
      curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, target.empty() ? nullptr : target.c_str());
      kept.requestTargetSet = !target.empty();
    }
    ApplyMethod(h, &kept, method, request.body, sendBody);
    result = CurlTransferResult{};
    state.timedOut = false;
    state.tooLarge = false;
    state.lastProgress = Clock::now();
    state.lastDown = state.lastUp = -1;
    state.announcedLength = -1;
    const CURLcode rc = curl_easy_perform(h);
    if (request.pump != nullptr) request.pump->PumpPending();
    if (rc != CURLE_OK) {
      result.failure = Classify(rc, state);
      return result;
    }
    if (!request.followRedirects || hop >= kMaxRedirects || !IsRedirect(result.status)) {
      return result;
    }
    const std::string location = HeaderValue(result.rawHeaders, "Location");
    if (location.empty()) return result;
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    std::string base = effective != nullptr ? effective : url;
    if (!request.requestTarget.empty() && hop == 0) {
      base = request.url + request.requestTarget.substr(0, request.requestTarget.find('#'));
    }
    std::string next = ResolveLocation(base, location);
    if (next.empty()) return result;
    if ((result.status == 303 && method != "HEAD") ||
        ((result.status == 301 || result.status == 302) && method == "POST")) {
      method = "GET";
      sendBody = false;
    }
    url = std::move(next);
    target.clear();
  }
}

}  // namespace quillet
