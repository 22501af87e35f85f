/*
 * Carries out one request on a caller-kept or call-local HttpRequestObject: it applies the call's
 * settings to the object, gets the header lines from the object's header cache, runs the exchange
 * through CurlTransfer on the object's session, and copies status, header lines, cookies and body
 * into the caller's optional outputs. Settings are applied only when the arguments ask for them,
 * so values set by an earlier call on the same object stay in effect.
 */
#include "core/net/http_object_request.h"

#include "core/net/cookies.h"
#include "core/net/curl_transfer.h"
#include "core/net/method_names.h"
#include "core/net/object_request_headers.h"

namespace quillet {

namespace {

// What a request object waits when nobody set its time-outs.
constexpr long kUnsetConnectMs = 60000;
constexpr long kUnsetReceiveMs = 30000;

// The header block without its status line.
std::string_view HeaderLinesOf(std::string_view raw) {
  // Example: "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" gives "A: b\r\n\r\n"; a block with no LF gives an
  // empty view.
  const std::size_t lineEnd = raw.find('\n');
  return lineEnd == std::string_view::npos ? std::string_view() : raw.substr(lineEnd + 1);
}

}  // namespace

Bytes HttpObjectRequest(const HttpObjectRequestArgs& args) {
  const int method = MethodNumber(args.method);
  HttpRequestObject ownObject;
  HttpRequestObject& object = args.requestObject != nullptr ? *args.requestObject : ownObject;

  // -1 leaves the object's time-outs as they are; any other value below 1 sets 15000 ms, and n
  // seconds sets n*1000 ms, e.g. 5 gives 5000.
  if (args.timeout != -1) object.SetTimeouts(args.timeout >= 1 ? args.timeout * 1000L : 15000L);
  // The proxy is replaced only when one is given, so a proxy set by an earlier call on the object
  // stays otherwise.
  if (!args.proxy.empty()) object.SetProxy(2, args.proxy);
  if (args.noRedirects) object.SetRedirectsEnabled(false);
  object.SetSecurityIgnoreFlags(0x3300);

  // Credentials are stored only when both a proxy and a proxy user name are given; credentialFlag
  // decides whether SetCredentials keeps them for the server (0) or the proxy (1).
  const bool proxyCredentials = !args.proxy.empty() && !args.proxyUserName.empty();
  if (proxyCredentials) {
    object.SetCredentials(args.proxyUserName, args.proxyPassword, args.credentialFlag);
  }
  // Hands back the cached result when every input matches the previous call on this object; the
  // reference stays valid until the next For call, which outlasts the transfer below.
  const ObjectHeaders& headers = object.headerCache().For({
      .url = args.url,
      .method = method,
      .extraHeaders = args.extraHeaders,
      .cookieText = args.cookieText,
      .completeHeaders = args.completeHeaders,
      .normaliseHeaderNames = args.normaliseHeaderNames,
      .proxyAuthorization = proxyCredentials && args.credentialFlag == 1,
      .proxyUserName = args.proxyUserName,
      .proxyPassword = args.proxyPassword,
  });
  // The caller's variables receive the completed header text and the cookie text without "Cookie:"
  // before the exchange, so they are set even when it fails.
  if (args.extraHeaders != nullptr) *args.extraHeaders = headers.headerText;
  if (args.cookieText != nullptr) *args.cookieText = headers.cookieText;

  // postBytes wins; ownBody is filled only when postBytes is empty, and otherwise body refers to
  // the caller's bytes.
  const Bytes ownBody = args.postBytes.empty() ? BytesFromText(args.postText) : Bytes();
  const Bytes& body = args.postBytes.empty() ? ownBody : args.postBytes;

  CurlTransferRequest request;
  request.url = args.url;
  request.method = std::string(MethodName(method));
  request.headers = headers.lines;
  request.body = &body;
  // An empty body is still sent for method numbers 1 and 3.
  request.sendBody = !body.empty() || method == 1 || method == 3;
  request.proxy = object.proxy();
  // When the built lines already carry Proxy-Authorization, the object's proxy credentials are
  // withheld so the proxy is not offered credentials twice.
  if (!headers.hasProxyAuthorization) {
    request.proxyUser = object.proxyUser();
    request.proxyPassword = object.proxyPassword();
  }
  request.serverUser = object.serverUser();
  request.serverPassword = object.serverPassword();
  // Server credentials wait for a 401 challenge here instead of going out with the first request.
  request.serverAuthOnChallenge = true;
  // Unset time-outs fall back to different connect and idle defaults, but a value set on the
  // object is used for both.
  request.connectTimeoutMs = object.timeoutMs().value_or(kUnsetConnectMs);
  request.idleTimeoutMs = object.timeoutMs().value_or(kUnsetReceiveMs);
  request.followRedirects = object.redirects();
  // A supplied object keeps its connection for the caller's next request;
  // the call's own object closes it on return.
  CurlTransferResult response = CurlTransfer(request, &object.session());

  // A failed exchange leaves nothing to read: no body, no headers, status 0.
  const bool ok = response.failure == TransferFailure::kNone;
  const std::string_view responseHeaders = ok ? HeaderLinesOf(response.rawHeaders) : "";
  if (args.responseHeaders != nullptr) args.responseHeaders->assign(responseHeaders);
  if (args.statusCode != nullptr) *args.statusCode = ok ? static_cast<int>(response.status) : 0;

  // The cookies are only looked for when the caller takes or merges them.
  const bool merge = args.mergeCookies && args.cookieText != nullptr;
  if (args.returnedCookies != nullptr || merge) {
    Text returned = CollectSetCookies(responseHeaders);
    // The caller's cookie text and the collected Set-Cookie values are merged, and the merged text
    // replaces what was collected.
    if (merge) returned = MergeCookies(args.cookieText, &returned);
    if (args.returnedCookies != nullptr) *args.returnedCookies = std::move(returned);
  }
  // A failed exchange returns an empty buffer, also for a kRead failure where part of the body
  // arrived.
  return ok ? std::move(response.body) : Bytes();
}

}  // namespace quillet
