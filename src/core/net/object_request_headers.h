#pragma once

// The header work of an HttpObjectRequest call: the completed and normalised
// header text handed back to the caller, the cookie text without "Cookie:",
// and the lines that go out. A request object keeps the last result and hands
// it back while a call brings the same inputs, so that a caller repeating a
// request does not rebuild, normalise and check the same lines every time.

#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.h"

namespace quillet {

// Views of the call's arguments that decide the header lines.
struct ObjectHeaderInputs {
  std::string_view url;
  int method = 0;
  // Null when the caller supplied no variable.
  const Text* extraHeaders = nullptr;
  const Text* cookieText = nullptr;
  bool completeHeaders = true;
  bool normaliseHeaderNames = true;
  // Send Proxy-Authorization Basic with these credentials.
  bool proxyAuthorization = false;
  std::string_view proxyUserName;
  std::string_view proxyPassword;
};

struct ObjectHeaders {
  // What the caller's header variable receives.
  Text headerText;
  // The caller's cookie text with every "Cookie:" removed.
  Text cookieText;
  // "Name: value" lines in the order they are sent.
  std::vector<std::string> lines;
  bool hasProxyAuthorization = false;
};

ObjectHeaders BuildObjectHeaders(const ObjectHeaderInputs& in);

// The last inputs and what they gave.
class ObjectHeaderCache {
 public:
  const ObjectHeaders& For(const ObjectHeaderInputs& in);

 private:
  bool Matches(const ObjectHeaderInputs& in) const;

  bool filled_ = false;
  std::string url_;
  int method_ = 0;
  bool hasExtraHeaders_ = false;
  Text extraHeaders_;
  bool hasCookieText_ = false;
  Text cookieText_;
  bool completeHeaders_ = true;
  bool normaliseHeaderNames_ = true;
  bool proxyAuthorization_ = false;
  Text proxyUserName_;
  Text proxyPassword_;
  ObjectHeaders headers_;
};

}  // namespace quillet
