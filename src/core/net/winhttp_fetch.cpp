/*
 * Fetches one URL and returns the page as text, converted to the CP936 code page when the page
 * declares another charset, and reports each failing stage through the caller's status variable as
 * a numbered message. The URL is cracked, a header block is built from the caller's text, defaults
 * and cookies and checked line by line into RequestHeaders, and the lines go to CurlTransfer with
 * the path as a hand-made request target. The optional outputs for headers, status text, redirect
 * location, cookies and raw body are then filled, and the event pump, when given, runs between
 * stages.
 */
#include "core/net/winhttp_fetch.h"

#include "core/net/cookies.h"
#include "core/net/curl_transfer.h"
#include "core/net/default_headers.h"
#include "core/net/header_names.h"
#include "core/net/method_names.h"
#include "core/net/request_headers.h"
#include "core/net/url_parts.h"
#include "core/platform/event_pump.h"
#include "core/script/regex_object.h"
#include "core/text/encodings.h"

namespace quillet {

namespace {

constexpr long kDefaultTimeoutMs = 30000;
constexpr std::size_t kCharsetWindow = 1024;

class Steps {
 public:
  // Steps holds a reference to the arguments, so it must not outlive the call.
  explicit Steps(const WinHttpFetchArgs& args) : args_(args) {}
  void Pump() const {
    if (args_.pump != nullptr) args_.pump->PumpPending();
  }
  Text Fail(std::string_view utf8Message) const {
    // The message is converted with Gbk before it is stored; the empty return lets callers return
    // Fail's result directly.
    if (args_.statusOrError != nullptr) *args_.statusOrError = Gbk(utf8Message);
    return {};
  }

 private:
  const WinHttpFetchArgs& args_;
};

// Lines that the platform would refuse to add: no colon, a name that is not
// a token, stray CR or LF.
bool AddHeaderBlock(const Text& block, RequestHeaders* headers) {
  for (const Text& line : TextSplit(block, "\r\n")) {
    if (line.empty()) continue;
    // One refused line makes the whole block fail.
    if (!headers->AddLine(line)) return false;
  }
  return true;
}

Text StatusTextOf(const Text& headers) {
  const std::size_t lineEnd = headers.find_first_of("\r\n");
  const Text first = headers.substr(0, lineEnd);
  // Skips the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives "200 OK"; a first line of
  // nine characters or fewer gives empty text.
  return first.size() > 9 ? first.substr(9) : Text();
}

Text DecodePage(const Bytes& body) {
  Text page = TextFromBytes(body);
  RegexObject regex;
  // Only the first kCharsetWindow (1024) bytes of the page are searched for a meta charset.
  if (!regex.Create(R"(<meta.+?charset=[^\w]?([-\w]+))",
                    std::string_view(page).substr(0, kCharsetWindow))) {
    return page;
  }
  const Text charset = regex.GetSubMatchText(1, 1);
  // GBK and GB2312 pages are left as they are; the comparison is case-sensitive.
  if (charset.empty() || charset == "gbk" || charset == "gb2312") return page;
  const std::string decoded =
      ConvertCharset(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                     charset.c_str(), "CP936");
  // The result is cut at the first NUL, if any.
  return decoded.substr(0, decoded.find('\0'));
}

}  // namespace

Text WinHttpFetch(const WinHttpFetchArgs& args) {
  const Steps steps(args);
  const UrlParts parts = CrackUrl(args.url);
  steps.Pump();
  if (!parts.ok) return steps.Fail("701 解析URL地址失败!");

  // Example: timeout 10 gives 10000 ms; 0 or a negative value gives 30000 ms.
  const long timeoutMs = args.timeout >= 1 ? args.timeout * 1000L : kDefaultTimeoutMs;
  const int method = MethodNumber(args.method);

  Text copy = args.extraHeaders != nullptr ? *args.extraHeaders : Text();
  // The CR LF separates the caller's text from the defaults appended next.
  if (!copy.empty()) copy += "\r\n";
  if (args.completeHeaders) AppendWinHttpDefaultHeaders(&copy, method);
  if (args.normaliseHeaderNames) copy = NormaliseHeaderNames(copy);
  // Only the first line starting with "Connection" is examined; when its value after "Connection:
  // " is exactly keep-alive, that text with its CR LF is removed from the block.
  if (TextContains(copy, "Connection")) {
    for (const Text& line : TextSplit(copy, "\r\n")) {
      if (!line.starts_with("Connection")) continue;
      if (TextAfterLast(line, "Connection: ") == "keep-alive") {
        copy = TextReplace(copy, "Connection: keep-alive\r\n", "");
      }
      break;
    }
  }
  const Text cookies = args.cookieText != nullptr ? *args.cookieText : Text();
  // A Cookie line the caller already wrote (case ignored) wins over cookieText. The prefix is
  // added only when the cookie text lacks one, and the empty lines left by the CR LF pairs are
  // skipped by AddHeaderBlock.
  if (!TextContains(copy, "Cookie:", true) && !cookies.empty()) {
    copy += "\r\n";
    if (!TextContains(cookies, "Cookie:", true)) copy += "Cookie: ";
    copy += cookies;
    copy += "\r\n";
  }
  RequestHeaders headers;
  const bool headersAdded = AddHeaderBlock(copy, &headers);
  steps.Pump();
  if (!headersAdded) return steps.Fail("710 设置协议头失败!");

  // postBytes wins when non-empty; the local body must outlive CurlTransfer, since request.body
  // points at it.
  const Bytes body = !args.postBytes.empty() ? args.postBytes : BytesFromText(args.postText);

  CurlTransferRequest request;
  // The URL carries only scheme, host and port; path, query and fragment go in the escaped request
  // target so they are sent as given on the first hop.
  request.url = parts.Origin();
  request.requestTarget = EscapeRequestTarget(parts.path);
  request.method = std::string(MethodName(method));
  request.headers = headers.lines();
  request.body = &body;
  request.sendBody = !body.empty() || method == 1 || method == 3;
  request.proxy = args.proxy;
  // Proxy and server credentials are passed only when both user name and password are non-empty.
  if (!args.proxyUserName.empty() && !args.proxyPassword.empty()) {
    request.proxyUser = args.proxyUserName;
    request.proxyPassword = args.proxyPassword;
  }
  if (!args.userName.empty() && !args.password.empty()) {
    request.serverUser = args.userName;
    request.serverPassword = args.password;
  }
  request.connectTimeoutMs = timeoutMs;
  request.idleTimeoutMs = timeoutMs;
  request.followRedirects = !args.noRedirects;
  request.pump = args.pump;
  request.verifyCertificates = args.verifyCertificates;
  request.caFile = args.caFile;
  // No session is passed, so the transfer runs on a handle of its own.
  CurlTransferResult response = CurlTransfer(request);
  steps.Pump();

  switch (response.failure) {
    case TransferFailure::kNone:
      break;
    case TransferFailure::kSetUp:
      return steps.Fail("704 创建WinHttp请求失败!");
    case TransferFailure::kConnect:
      return steps.Fail("703 创建WinHttp连接失败!");
    case TransferFailure::kSend:
      return steps.Fail("711 发送请求失败!");
    case TransferFailure::kReceive:
      return steps.Fail("712 服务器未响应!");
    case TransferFailure::kRead:
      // The reading stops; what came so far is used.
      steps.Fail("713 读取数据失败!");
      break;
  }
  // When the header block never completed, no output is filled and empty text is returned.
  if (!response.headersComplete) return {};

  const Text responseHeaders = response.rawHeaders;
  if (args.responseHeaders != nullptr) *args.responseHeaders = responseHeaders;
  if (args.statusOrError != nullptr) *args.statusOrError = StatusTextOf(responseHeaders);

  Text returned;
  // Every line is checked, so the last Location line wins; the name is matched case-insensitively
  // and needs exactly one space after the colon.
  for (const Text& line : TextSplit(responseHeaders, "\r\n")) {
    if (args.redirectLocation != nullptr && line.size() >= 10 &&
        TextLower(std::string_view(line).substr(0, 10)) == "location: ") {
      *args.redirectLocation = line.substr(10);
    }
  }
  returned = CollectSetCookies(responseHeaders);
  // Merging happens only when the caller sent non-empty cookie text.
  if (args.mergeCookies && args.cookieText != nullptr && !args.cookieText->empty()) {
    returned = MergeCookies(args.cookieText, &returned);
  }
  if (args.returnedCookies != nullptr) *args.returnedCookies = returned;

  if (args.bodyBytes != nullptr) *args.bodyBytes = response.body;
  // The page is decoded even when the caller also takes the raw bytes.
  Text page = DecodePage(response.body);
  steps.Pump();
  return page;
}

}  // namespace quillet
