/*
 * Builds the header text, cookie text and outgoing lines for an HttpObjectRequest call, and caches
 * the result on the request object, keyed on every input that affects it. The outgoing lines are
 * assembled in a RequestHeaders in a fixed order, Proxy-Authorization first, then Cookie, then the
 * caller's lines, so a caller line with one of those names replaces the earlier value at its first
 * position. ObjectHeaderCache::For returns the stored result until any input changes.
 */
#include "core/net/object_request_headers.h"

#include "core/net/default_headers.h"
#include "core/net/header_names.h"
#include "core/net/request_headers.h"
#include "core/text/digest.h"

namespace quillet {

namespace {

// Text without CR LF is taken as one line; multi-line text is split and each line set by name, so
// a repeated name replaces the earlier value in place. Lines whose name is not a token or whose
// value holds CR, LF or NUL are refused by Set and left out.
void SetHeaderLines(const Text& headers, RequestHeaders* out) {
  if (!TextContains(headers, "\r\n")) {
    if (!headers.empty()) out->Set(HeaderLineName(headers), HeaderLineValue(headers));
    return;
  }
  for (const Text& line : TextSplit(headers, "\r\n")) {
    if (line.empty()) continue;
    const Text name = HeaderLineName(line);
    const Text value = HeaderLineValue(line);
    // The object keeps its connection open by itself; a caller's explicit
    // keep-alive line is left out rather than doubled.
    if (name == "Connection" && value == "keep-alive") continue;
    out->Set(name, value);
  }
}

}  // namespace

ObjectHeaders BuildObjectHeaders(const ObjectHeaderInputs& in) {
  ObjectHeaders out;
  out.headerText = in.extraHeaders != nullptr ? *in.extraHeaders : Text();
  // Defaults are appended before normalising, so their names are normalised along with the
  // caller's.
  if (in.completeHeaders) AppendObjectDefaultHeaders(&out.headerText, in.url, in.method, true);
  if (in.normaliseHeaderNames) out.headerText = NormaliseHeaderNames(out.headerText);

  RequestHeaders headers;
  if (in.proxyAuthorization) {
    headers.Set("Proxy-Authorization",
                "Basic " + Base64Encode(Text(in.proxyUserName) + ":" + Text(in.proxyPassword)));
  }
  if (in.cookieText != nullptr) {
    out.cookieText = *in.cookieText;
    // Every "Cookie:" is removed, case ignored, leaving the space after it; the Cookie line is set
    // even when the text ends up empty.
    if (!out.cookieText.empty() && TextContains(out.cookieText, "Cookie:", true)) {
      out.cookieText = TextReplace(out.cookieText, "Cookie:", "", 1, -1, true);
    }
    headers.Set("Cookie", out.cookieText);
  }
  SetHeaderLines(out.headerText, &headers);
  // Checked after the caller's lines are set, so a Proxy-Authorization line the caller wrote
  // counts too.
  out.hasProxyAuthorization = headers.Has("Proxy-Authorization");
  out.lines = headers.lines();
  return out;
}

bool ObjectHeaderCache::Matches(const ObjectHeaderInputs& in) const {
  // A hit needs the same presence of each pointer, not just equal text: a null header variable and
  // an empty one differ. Proxy credentials are compared only when proxyAuthorization is on,
  // matching how For stores them.
  return filled_ && in.method == method_ && in.completeHeaders == completeHeaders_ &&
         in.normaliseHeaderNames == normaliseHeaderNames_ &&
         (in.extraHeaders != nullptr) == hasExtraHeaders_ &&
         (in.cookieText != nullptr) == hasCookieText_ &&
         in.proxyAuthorization == proxyAuthorization_ && in.url == url_ &&
         (in.extraHeaders == nullptr || *in.extraHeaders == extraHeaders_) &&
         (in.cookieText == nullptr || *in.cookieText == cookieText_) &&
         (!in.proxyAuthorization ||
          (in.proxyUserName == proxyUserName_ && in.proxyPassword == proxyPassword_));
}

const ObjectHeaders& ObjectHeaderCache::For(const ObjectHeaderInputs& in) {
  if (Matches(in)) return headers_;
  // The inputs are copied into owned strings because ObjectHeaderInputs holds only views and
  // pointers into the caller's arguments.
  headers_ = BuildObjectHeaders(in);
  filled_ = true;
  url_.assign(in.url);
  method_ = in.method;
  hasExtraHeaders_ = in.extraHeaders != nullptr;
  extraHeaders_ = hasExtraHeaders_ ? *in.extraHeaders : Text();
  hasCookieText_ = in.cookieText != nullptr;
  cookieText_ = hasCookieText_ ? *in.cookieText : Text();
  completeHeaders_ = in.completeHeaders;
  normaliseHeaderNames_ = in.normaliseHeaderNames;
  proxyAuthorization_ = in.proxyAuthorization;
  proxyUserName_.assign(in.proxyAuthorization ? in.proxyUserName : std::string_view());
  proxyPassword_.assign(in.proxyAuthorization ? in.proxyPassword : std::string_view());
  return headers_;
}

}  // namespace quillet
