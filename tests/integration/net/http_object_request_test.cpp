#include "core/net/http_object_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/text/digest.h"
#include "net_test_peers.h"

namespace quillet {
namespace {

using test::AsBytes;
using test::AsString;
using test::ForwardProxy;
using test::LinesWithoutHost;
using test::Ok;
using test::RawHttpServer;
using test::RecordedRequest;
using test::Reply;
using test::ScriptedReply;

constexpr const char* kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

TEST(HttpObjectRequest, MethodNumbersPickTheMethodAndOthersFallBackToGet) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("x"); });
  const struct {
    int number;
    const char* method;
  } cases[] = {{-1, "GET"},    {0, "GET"},    {1, "POST"},  {2, "HEAD"},    {3, "PUT"},
               {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"}};
  for (const auto& c : cases) {
    int status = 0;
    HttpObjectRequest({.url = server.Url("/m"), .method = c.number, .statusCode = &status});
    EXPECT_EQ(server.LastRequest().requestLine, std::string(c.method) + " /m HTTP/1.1")
        << "method number " << c.number;
    EXPECT_EQ(status, 200) << "method number " << c.number;
  }
}

TEST(HttpObjectRequest, GetSendsExactlyTheFourDefaultHeaders) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("hello"); });
  const std::string url = server.Url("/page?a=1");
  Text headers;
  const Bytes body = HttpObjectRequest({.url = url, .extraHeaders = &headers});
  EXPECT_EQ(AsString(body), "hello");
  const std::vector<std::string> expected = {"Accept: */*", "Referer: " + url,
                                             "Accept-Language: zh-cn", kAgent};
  EXPECT_EQ(LinesWithoutHost(server.LastRequest()), expected);
  EXPECT_EQ(server.LastRequest().Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  // The caller's header variable receives the completed, normalised text.
  EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + kAgent);
}

TEST(HttpObjectRequest, PostAddsTheFormContentTypeAndSendsThePostText) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("{}"); });
  const std::string url = server.Url("/api.php?act=user_logon&app=10000");
  HttpObjectRequest({.url = url, .method = 1, .postText = "account=1&password=2"});
  const RecordedRequest request = server.LastRequest();
  EXPECT_EQ(request.requestLine, "POST /api.php?act=user_logon&app=10000 HTTP/1.1");
  EXPECT_EQ(request.body, "account=1&password=2");
  const std::vector<std::string> expected = {"Accept: */*",
                                             "Referer: " + url,
                                             "Accept-Language: zh-cn",
                                             kAgent,
                                             "Content-Type: application/x-www-form-urlencoded",
                                             "Content-Length: 20"};
  EXPECT_EQ(LinesWithoutHost(request), expected);
}

TEST(HttpObjectRequest, CallerHeadersDecideWhatIsCompletedAndHowItIsSent) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("x"); });
  const std::string url = server.Url("/");
  const struct {
    const char* extra;
    std::vector<std::string> sent;
  } cases[] = {
      {"accept: text/plain",
       {"Accept: text/plain", "Referer: " + url, "Accept-Language: zh-cn", kAgent}},
      {"Connection: keep-alive\r\nx-one: 1",
       {"X-One: 1", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kAgent}},
      {"Connection: close",
       {"Connection: close", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kAgent}},
      {"referer: http://elsewhere/\r\nuser-agent: Q\r\naccept-language: en",
       {"Referer: http://elsewhere/", "User-Agent: Q", "Accept-Language: en", "Accept: */*"}},
  };
  for (const auto& c : cases) {
    Text extra = c.extra;
    HttpObjectRequest({.url = url, .extraHeaders = &extra});
    EXPECT_EQ(LinesWithoutHost(server.LastRequest()), c.sent) << c.extra;
  }
}

TEST(HttpObjectRequest, WithoutCompletionOrNormalisingOnlyTheCallersLinesGoOut) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("x"); });
  Text extra = "x-lower: v\r\nnocolon\r\nX-Two: 2";
  HttpObjectRequest({.url = server.Url("/"),
                     .extraHeaders = &extra,
                     .completeHeaders = false,
                     .normaliseHeaderNames = false});
  const std::vector<std::string> expected = {"x-lower: v", "X-Two: 2"};
  EXPECT_EQ(LinesWithoutHost(server.LastRequest()), expected);
  EXPECT_EQ(extra, "x-lower: v\r\nnocolon\r\nX-Two: 2");
}

TEST(HttpObjectRequest, CookieTextRules) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("x"); });
  {
    // Not supplied: no Cookie header at all.
    HttpObjectRequest({.url = server.Url("/")});
    EXPECT_FALSE(server.LastRequest().Header("Cookie").has_value());
  }
  {
    // Supplied but empty: an empty Cookie header still goes out.
    Text cookies;
    HttpObjectRequest({.url = server.Url("/"), .cookieText = &cookies});
    EXPECT_EQ(server.LastRequest().Header("Cookie"), "");
  }
  {
    // A "Cookie:" prefix is cut away, leaving its space in the value.
    Text cookies = "Cookie: a=1";
    HttpObjectRequest({.url = server.Url("/"), .cookieText = &cookies, .mergeCookies = false});
    const std::vector<std::string> lines = server.LastRequest().HeaderLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Cookie:  a=1"), lines.end());
    EXPECT_EQ(cookies, " a=1");
  }
}

TEST(HttpObjectRequest, SetCookieLinesAreCollectedAndMerged) {
  RawHttpServer server([](const RecordedRequest& r) {
    if (r.Target() == "/two") return Ok("x", {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"});
    return Ok("x", {"Set-Cookie: b=3; HttpOnly"});
  });
  Text returned = "stale";
  HttpObjectRequest({.url = server.Url("/two"), .returnedCookies = &returned});
  EXPECT_EQ(returned, "a=1; b=2");

  Text cookies = "a=1; b=2";
  HttpObjectRequest(
      {.url = server.Url("/one"), .cookieText = &cookies, .returnedCookies = &returned});
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "a=1; b=2");
  EXPECT_EQ(returned, "b=3; a=1");
  EXPECT_EQ(cookies, "b=3; a=1");

  cookies = "a=1";
  HttpObjectRequest({.url = server.Url("/one"),
                     .cookieText = &cookies,
                     .returnedCookies = &returned,
                     .mergeCookies = false});
  EXPECT_EQ(returned, "b=3");
  EXPECT_EQ(cookies, "a=1");
}

TEST(HttpObjectRequest, ResponseHeadersStatusAndBodyComeBackAsSent) {
  RawHttpServer server([](const RecordedRequest&) {
    return ScriptedReply{
        "HTTP/1.1 201 Created\r\nDate: Fri, 11 Dec 2026 10:00:00 GMT\r\n"
        "x-odd:  spaced \r\nContent-Length: 2\r\n\r\nok"};
  });
  Text headers;
  int status = 0;
  const Bytes body = HttpObjectRequest(
      {.url = server.Url("/"), .responseHeaders = &headers, .statusCode = &status});
  EXPECT_EQ(AsString(body), "ok");
  EXPECT_EQ(status, 201);
  EXPECT_EQ(headers,
            "Date: Fri, 11 Dec 2026 10:00:00 GMT\r\nx-odd:  spaced \r\nContent-Length: 2\r\n\r\n");
}

TEST(HttpObjectRequest, HeadRequestGivesTheDateLineAndNoBody) {
  RawHttpServer server([](const RecordedRequest&) {
    return ScriptedReply{
        "HTTP/1.1 200 OK\r\nDate: Fri, 11 Dec 2026 10:00:00 GMT\r\n"
        "Content-Length: 5\r\n\r\n"};
  });
  Text headers;
  const Bytes body =
      HttpObjectRequest({.url = server.Url("/"), .method = 2, .responseHeaders = &headers});
  EXPECT_TRUE(body.empty());
  EXPECT_NE(headers.find("Date: Fri, 11 Dec 2026 10:00:00 GMT\r\n"), Text::npos);
  EXPECT_EQ(server.LastRequest().requestLine, "HEAD / HTTP/1.1");
}

TEST(HttpObjectRequest, PostBytesAreSentInsteadOfThePostTextByteForByte) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("x"); });
  const std::string binary("\x00\x01\xFF\r\n\x00z", 7);
  HttpObjectRequest(
      {.url = server.Url("/"), .method = 3, .postText = "ignored", .postBytes = AsBytes(binary)});
  EXPECT_EQ(server.LastRequest().body, binary);
  EXPECT_EQ(server.LastRequest().Header("Content-Length"), "7");
  // libcurl's own Content-Type for posted fields must not appear.
  EXPECT_FALSE(server.LastRequest().Header("Content-Type").has_value());
  EXPECT_FALSE(server.LastRequest().Header("Expect").has_value());
}

TEST(HttpObjectRequest, LargePostsGoOutWithoutWaitingForAContinue) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("x"); });
  const std::string big(2u << 20, 'b');
  HttpObjectRequest({.url = server.Url("/"), .method = 1, .postText = big});
  EXPECT_FALSE(server.LastRequest().Header("Expect").has_value());
  EXPECT_EQ(server.LastRequest().body.size(), big.size());
}

TEST(HttpObjectRequest, BodiesKeepZeroBytesAndHugeSizes) {
  std::string huge(50u << 20, '\0');
  for (std::size_t i = 0; i < huge.size(); i += 4093) huge[i] = static_cast<char>(i & 0xFF);
  const std::string zero("ab\0cd", 5);
  RawHttpServer server(
      [&](const RecordedRequest& r) { return Ok(r.Target() == "/huge" ? huge : zero); });
  EXPECT_EQ(AsString(HttpObjectRequest({.url = server.Url("/zero")})), zero);
  const Bytes body = HttpObjectRequest({.url = server.Url("/huge")});
  ASSERT_EQ(body.size(), huge.size());
  EXPECT_EQ(std::memcmp(body.data(), huge.data(), huge.size()), 0);
}

TEST(HttpObjectRequest, RedirectsAreFollowedUnlessSwitchedOff) {
  RawHttpServer server([](const RecordedRequest& r) {
    if (r.Target() == "/from") return Reply(302, "Found", "moved", {"Location: /to"});
    return Ok("arrived");
  });
  int status = 0;
  EXPECT_EQ(AsString(HttpObjectRequest({.url = server.Url("/from"), .statusCode = &status})),
            "arrived");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server.LastRequest().requestLine, "GET /to HTTP/1.1");

  EXPECT_EQ(AsString(HttpObjectRequest(
                {.url = server.Url("/from"), .statusCode = &status, .noRedirects = true})),
            "moved");
  EXPECT_EQ(status, 302);
}

TEST(HttpObjectRequest, ASuppliedRequestObjectKeepsItsSettingsBetweenCalls) {
  RawHttpServer server([](const RecordedRequest& r) {
    if (r.Target() == "/from") return Reply(302, "Found", "moved", {"Location: /to"});
    return Ok("arrived");
  });
  HttpRequestObject object;
  HttpObjectRequest({.url = server.Url("/from"), .noRedirects = true, .requestObject = &object});
  int status = 0;
  const Bytes body = HttpObjectRequest(
      {.url = server.Url("/from"), .statusCode = &status, .requestObject = &object});
  EXPECT_EQ(status, 302);
  EXPECT_EQ(AsString(body), "moved");
}

TEST(HttpObjectRequest, ASuppliedRequestObjectKeepsItsConnectionBetweenRequests) {
  constexpr int kRequests = 4;
  const struct {
    const char* what;
    RawHttpServer::Transport transport;
    bool supplyObject;
    bool serverCloses;
    int connections;
  } cases[] = {
      {"one object", RawHttpServer::Transport::kPlain, true, false, 1},
      {"one object over TLS", RawHttpServer::Transport::kTls, true, false, 1},
      {"no object: every call its own", RawHttpServer::Transport::kPlain, false, false, kRequests},
      {"one object, server closes after each reply", RawHttpServer::Transport::kPlain, true, true,
       kRequests},
  };
  for (const auto& c : cases) {
    RawHttpServer server(
        [&c](const RecordedRequest& r) {
          ScriptedReply reply = Ok(r.Method() == "HEAD" ? "" : r.Method() + " " + r.body);
          reply.close = c.serverCloses;
          return reply;
        },
        c.transport);
    ASSERT_TRUE(server.started()) << c.what;
    HttpRequestObject object;
    // GET, POST, HEAD, GET: the account client's posts, the clock's HEAD and
    // page fetches all share the connection.
    const struct {
      int method;
      const char* body;
    } requests[kRequests] = {{0, "GET "}, {1, "POST a=1"}, {2, ""}, {0, "GET "}};
    for (const auto& r : requests) {
      int status = 0;
      const Bytes body = HttpObjectRequest({.url = server.Url("/k"),
                                            .method = r.method,
                                            .postText = r.method == 1 ? "a=1" : "",
                                            .statusCode = &status,
                                            .requestObject = c.supplyObject ? &object : nullptr});
      EXPECT_EQ(status, 200) << c.what << ", method " << r.method;
      EXPECT_EQ(AsString(body), r.body) << c.what << ", method " << r.method;
    }
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kRequests)) << c.what;
    EXPECT_EQ(server.ConnectionCount(), c.connections) << c.what;
  }
}

TEST(HttpObjectRequest, AReusedObjectSendsWhatEachCallAsksFor) {
  // One object, calls that repeat or change one input at a time: every
  // request carries the lines of its own call, never those of the last one.
  RawHttpServer server([](const RecordedRequest&) { return Ok("x", {"Set-Cookie: s=1"}); });
  HttpRequestObject object;
  const std::string a = server.Url("/a");
  const std::string b = server.Url("/b");
  struct Call {
    const char* what;
    std::string url;
    int method;
    std::optional<Text> extra;
    std::optional<Text> cookies;
    bool complete;
    bool normalise;
    std::vector<std::string> lines;
    Text extraAfter;
    Text cookiesAfter;
  };
  const std::string agent = kAgent;
  const std::vector<Call> calls = {
      {"plain",
       a,
       0,
       {},
       {},
       true,
       true,
       {"Accept: */*", "Referer: " + a, "Accept-Language: zh-cn", agent},
       "",
       ""},
      {"same again",
       a,
       0,
       {},
       {},
       true,
       true,
       {"Accept: */*", "Referer: " + a, "Accept-Language: zh-cn", agent},
       "",
       ""},
      {"other URL",
       b,
       0,
       {},
       {},
       true,
       true,
       {"Accept: */*", "Referer: " + b, "Accept-Language: zh-cn", agent},
       "",
       ""},
      {"POST",
       b,
       1,
       {},
       {},
       true,
       true,
       {"Accept: */*", "Referer: " + b, "Accept-Language: zh-cn", agent,
        "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0"},
       "",
       ""},
      {"extra line",
       b,
       0,
       Text("x-one: 1"),
       {},
       true,
       true,
       {"X-One: 1", "Accept: */*", "Referer: " + b, "Accept-Language: zh-cn", agent},
       "X-One: 1\r\nAccept: */*\r\nReferer: " + b + "\r\nAccept-Language: zh-cn\r\n" + agent,
       ""},
      {"other extra line", b, 0, Text("x-one: 2"), {}, false, true, {"X-One: 2"}, "X-One: 2", ""},
      {"not normalised", b, 0, Text("x-one: 2"), {}, false, false, {"x-one: 2"}, "x-one: 2", ""},
      {"cookies",
       b,
       0,
       Text("x-one: 2"),
       Text("Cookie: c=1"),
       false,
       false,
       {"Cookie:  c=1", "x-one: 2"},
       "x-one: 2",
       "s=1; c=1"},
      {"other cookies",
       b,
       0,
       Text("x-one: 2"),
       Text("d=4"),
       false,
       false,
       {"Cookie: d=4", "x-one: 2"},
       "x-one: 2",
       "s=1; d=4"},
      {"no cookies", b, 0, Text("x-one: 2"), {}, false, false, {"x-one: 2"}, "x-one: 2", ""},
      {"back to the start",
       a,
       0,
       {},
       {},
       true,
       true,
       {"Accept: */*", "Referer: " + a, "Accept-Language: zh-cn", agent},
       "",
       ""},
  };
  for (const Call& c : calls) {
    Text extra = c.extra.value_or(Text());
    Text cookies = c.cookies.value_or(Text());
    HttpObjectRequest({.url = c.url,
                       .method = c.method,
                       .cookieText = c.cookies ? &cookies : nullptr,
                       .extraHeaders = c.extra ? &extra : nullptr,
                       .requestObject = &object,
                       .completeHeaders = c.complete,
                       .normaliseHeaderNames = c.normalise});
    EXPECT_EQ(LinesWithoutHost(server.LastRequest()), c.lines) << c.what;
    if (c.extra) {
      EXPECT_EQ(extra, c.extraAfter) << c.what;
    }
    if (c.cookies) {
      EXPECT_EQ(cookies, c.cookiesAfter) << c.what;
    }
  }
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(HttpObjectRequest, AReusedObjectKeepsTheProxyItWasGivenForLaterCalls) {
  RawHttpServer server([](const RecordedRequest& r) { return Ok(r.Method() + " " + r.body); });
  ForwardProxy proxy("user", "pw");
  HttpRequestObject object;
  int status = 0;
  // Direct, then through the proxy with its credentials, then a call that
  // names no proxy: the object still has it, and its credentials.
  EXPECT_EQ(AsString(HttpObjectRequest({.url = server.Url("/1"),
                                        .method = 1,
                                        .postText = "a=1",
                                        .statusCode = &status,
                                        .requestObject = &object})),
            "POST a=1");
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(proxy.Requests().empty());
  EXPECT_EQ(AsString(HttpObjectRequest({.url = server.Url("/2"),
                                        .statusCode = &status,
                                        .proxy = proxy.Address(),
                                        .proxyUserName = "user",
                                        .proxyPassword = "pw",
                                        .requestObject = &object})),
            "GET ");
  EXPECT_EQ(status, 200);
  ASSERT_EQ(proxy.Requests().size(), 1U);
  EXPECT_EQ(proxy.Requests().back().requestLine, "GET " + server.Url("/2") + " HTTP/1.1");
  EXPECT_EQ(AsString(HttpObjectRequest(
                {.url = server.Url("/3"), .statusCode = &status, .requestObject = &object})),
            "GET ");
  EXPECT_EQ(status, 200);
  ASSERT_EQ(proxy.Requests().size(), 2U);
  EXPECT_EQ(proxy.Requests().back().requestLine, "GET " + server.Url("/3") + " HTTP/1.1");
  EXPECT_EQ(proxy.Requests().back().Header("Proxy-Authorization"),
            "Basic " + Base64Encode("user:pw"));
}

TEST(HttpObjectRequest, ANamedProxyIsUsedWhateverNoProxySays) {
  // The routine's proxy is its own setting: a no_proxy variable of the
  // environment that lists the server does not route around it.
  RawHttpServer server([](const RecordedRequest&) { return Ok("via proxy"); });
  ForwardProxy proxy("user", "pw");
  const char* const names[] = {"no_proxy", "NO_PROXY"};
  for (const char* name : names) setenv(name, "127.0.0.1,localhost", 1);
  const Bytes body = HttpObjectRequest({.url = server.Url("/np"),
                                        .proxy = proxy.Address(),
                                        .proxyUserName = "user",
                                        .proxyPassword = "pw"});
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(AsString(body), "via proxy");
  ASSERT_FALSE(proxy.Requests().empty());
  EXPECT_EQ(proxy.Requests().back().requestLine, "GET " + server.Url("/np") + " HTTP/1.1");
}

TEST(HttpObjectRequest, FailuresLeaveEmptyResultsAndStatusZero) {
  RawHttpServer slow([](const RecordedRequest&) {
    ScriptedReply reply = Ok("late");
    reply.delayMs = 5000;
    return reply;
  });
  RawHttpServer cut([](const RecordedRequest&) {
    return ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", 0, true};
  });
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/",
      slow.Url("/"),
      cut.Url("/"),
      "not a url",
  };
  for (const std::string& url : urls) {
    Text headers = "stale";
    int status = -5;
    const Bytes body = HttpObjectRequest(
        {.url = url, .responseHeaders = &headers, .statusCode = &status, .timeout = 1});
    EXPECT_TRUE(body.empty()) << url;
    EXPECT_EQ(headers, "") << url;
    EXPECT_EQ(status, 0) << url;
  }
}

TEST(HttpObjectRequest, HttpsWithASelfSignedCertificateIsAccepted) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("secure"); },
                       RawHttpServer::Transport::kTls);
  ASSERT_TRUE(server.started());
  int status = 0;
  EXPECT_EQ(AsString(HttpObjectRequest({.url = server.Url("/s"), .statusCode = &status})),
            "secure");
  EXPECT_EQ(status, 200);
}

TEST(HttpObjectRequest, ProxyCredentialsGoOutAsBasicProxyAuthorization) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("via proxy"); });
  ForwardProxy proxy("user", "p:w");
  int status = 0;
  const Bytes body = HttpObjectRequest({.url = server.Url("/x"),
                                        .statusCode = &status,
                                        .proxy = proxy.Address(),
                                        .proxyUserName = "user",
                                        .proxyPassword = "p:w"});
  EXPECT_EQ(AsString(body), "via proxy");
  EXPECT_EQ(status, 200);
  ASSERT_FALSE(proxy.Requests().empty());
  const RecordedRequest atProxy = proxy.Requests().back();
  EXPECT_EQ(atProxy.requestLine, "GET " + server.Url("/x") + " HTTP/1.1");
  EXPECT_EQ(atProxy.Header("Proxy-Authorization"), "Basic " + Base64Encode("user:p:w"));
  EXPECT_FALSE(atProxy.Header("Proxy-Connection").has_value());
  EXPECT_FALSE(server.LastRequest().Header("Proxy-Authorization").has_value());

  // Flag 0 hands the credentials to the server side only: the proxy sees
  // no Proxy-Authorization and refuses.
  HttpObjectRequest({.url = server.Url("/x"),
                     .statusCode = &status,
                     .proxy = proxy.Address(),
                     .proxyUserName = "user",
                     .proxyPassword = "p:w",
                     .credentialFlag = 0});
  EXPECT_EQ(status, 407);
  EXPECT_FALSE(proxy.Requests().back().Header("Proxy-Authorization").has_value());
}

TEST(HttpObjectRequest, HttpsThroughTheProxyTunnelsWithCredentials) {
  RawHttpServer server([](const RecordedRequest&) { return Ok("tunnelled"); },
                       RawHttpServer::Transport::kTls);
  ForwardProxy proxy("u", "pw");
  const Bytes body = HttpObjectRequest({.url = server.Url("/t"),
                                        .proxy = proxy.Address(),
                                        .proxyUserName = "u",
                                        .proxyPassword = "pw"});
  EXPECT_EQ(AsString(body), "tunnelled");
  ASSERT_FALSE(proxy.Requests().empty());
  EXPECT_EQ(proxy.Requests().back().requestLine,
            "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1");
  EXPECT_EQ(proxy.Requests().back().Header("Proxy-Authorization"), "Basic " + Base64Encode("u:pw"));
  EXPECT_FALSE(proxy.Requests().back().Header("Proxy-Connection").has_value());
  // The origin server never sees the proxy's credentials.
  EXPECT_FALSE(server.LastRequest().Header("Proxy-Authorization").has_value());
}

}  // namespace
}  // namespace quillet
