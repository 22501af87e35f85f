/*
 * Table tests for two URL splitters that both fill a UrlParts with ok, secure, host, port and
 * path. WinInetUrlParts accepts a URL without a scheme and lowercases the host. When no slash
 * follows the host, it keeps "?..." as part of the host. It takes the port from the digits after
 * the last colon however many leading zeros they have, and rejects 0, values above 65535 and
 * non-digits. CrackUrl needs an http or https scheme, drops user information and, for an empty
 * path, requests "/" without the query. ExpectParts compares the other fields only when ok is
 * expected.
 */
#include "core/net/url_parts.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct PartsCase {
  const char* url;
  bool ok;
  bool secure;
  const char* host;
  long port;
  const char* path;
};

void ExpectParts(const UrlParts& parts, const PartsCase& c) {
  EXPECT_EQ(parts.ok, c.ok) << c.url;
  if (!c.ok) return;
  EXPECT_EQ(parts.secure, c.secure) << c.url;
  EXPECT_EQ(parts.host, c.host) << c.url;
  EXPECT_EQ(parts.port, c.port) << c.url;
  EXPECT_EQ(parts.path, c.path) << c.url;
}

// "a:000080" shows that a bare name with a port needs no scheme, and that leading zeros do not
// change the port. Zero written with any number of digits, an empty port and 065536 are each
// rejected.
TEST(WinInetUrlParts, FollowsTheRoutinesHostPortAndPathRules) {
  const PartsCase cases[] = {
      {"http://example.com/a", true, false, "example.com", 80, "/a"},
      {"HTTPS://Example.COM/Path?Q=1", true, true, "example.com", 443, "/Path?Q=1"},
      {"http://Host:8080/x", true, false, "host", 8080, "/x"},
      {"http://host", true, false, "host", 80, "/"},
      {"http://host?q=1", true, false, "host?q=1", 80, "/"},
      {"http://host/p?q=1#frag", true, false, "host", 80, "/p?q=1#frag"},
      {"example.com/page", true, false, "example.com", 80, "/page"},
      {"https://host:8443", true, true, "host", 8443, "/"},
      {"http://host:notaport/", false, false, "", 0, ""},
      {"http://host:70000/", false, false, "", 0, ""},
      // The number after the last colon, however many digits it is written with.
      {"a:000080", true, false, "a", 80, "/"},
      {"http://host:0000000000000000000000065535/x", true, false, "host", 65535, "/x"},
      {"http://host:065536/", false, false, "", 0, ""},
      {"http://host:99999999999999999999999/", false, false, "", 0, ""},
      {"http://host:000000/", false, false, "", 0, ""},
      {"http://host:0080x/", false, false, "", 0, ""},
      {"http://host:/", false, false, "", 0, ""},
      {"http:///nohost", false, false, "", 0, ""},
      {"", false, false, "", 0, ""},
  };
  for (const PartsCase& c : cases) ExpectParts(WinInetUrlParts(c.url), c);
}

// "host/path" fails here, although WinInetUrlParts accepts a URL without a scheme. An empty host,
// a port of 0 and a negative port are all rejected.
TEST(CrackUrl, SplitsSchemeHostPortAndObjectPath) {
  const PartsCase cases[] = {
      {"http://example.com/a/b?x=1#f", true, false, "example.com", 80, "/a/b?x=1#f"},
      {"HTTPS://host/", true, true, "host", 443, "/"},
      {"http://host:81", true, false, "host", 81, "/"},
      // An empty path requests "/" and leaves the query out.
      {"http://host?x=1", true, false, "host", 80, "/"},
      {"http://host#f", true, false, "host", 80, "/"},
      {"http://user:pw@host:82/p", true, false, "host", 82, "/p"},
      {"ftp://host/", false, false, "", 0, ""},
      {"host/path", false, false, "", 0, ""},
      {"http://:80/", false, false, "", 0, ""},
      {"http://host:0/", false, false, "", 0, ""},
      {"http://host:abc/", false, false, "", 0, ""},
      {"http://host:000080/p", true, false, "host", 80, "/p"},
      {"http://host:0000000000000000000000065535", true, false, "host", 65535, "/"},
      {"http://host:065536/", false, false, "", 0, ""},
      {"http://host:99999999999999999999999/", false, false, "", 0, ""},
      {"http://host:-80/", false, false, "", 0, ""},
  };
  for (const PartsCase& c : cases) ExpectParts(CrackUrl(c.url), c);
}

}  // namespace
}  // namespace quillet
