#pragma once

// A libcurl easy handle that outlives one transfer. libcurl keeps a
// handle's connections (and TLS sessions) open after a transfer, so the next
// request to the same origin goes out on the same connection: the keep-alive
// of a request object that is used for several requests.

#include <memory>

namespace quillet {

struct CurlHandleState;

class CurlSession {
 public:
  CurlSession();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // The easy handle (a CURL*), made on first use; null when libcurl cannot
  // make one. Its connection cache carries over from transfer to transfer;
  // the transfer sets up its options again only when the caller's settings
  // change (see CurlHandleState).
  void* Handle();
  // What the last transfer left for the next one; exists once Handle() made
  // a handle.
  CurlHandleState& state() { return *state_; }

 private:
  void* handle_ = nullptr;
  std::unique_ptr<CurlHandleState> state_;
};

}  // namespace quillet
