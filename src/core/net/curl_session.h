#pragma once

// A libcurl easy handle that outlives one transfer. libcurl keeps a
// handle's connections (and TLS sessions) open after a transfer, so the next
// request to the same origin goes out on the same connection: the keep-alive
// of a request object that is used for several requests.

namespace quillet {

class CurlSession {
 public:
  CurlSession() = default;
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // The easy handle (a CURL*), made on first use; null when libcurl cannot
  // make one. Every option is reset before each transfer; only the
  // connection cache carries over.
  void* Handle();

 private:
  void* handle_ = nullptr;
};

}  // namespace quillet
