#pragma once

// A raw client connection to a loopback port, for attacks on a server that
// no well-behaved client library would make: bytes trickled, requests never
// finished, handshakes left half-open.

#include <chrono>
#include <string>

namespace quillet::test {

class LoopbackClient {
 public:
  // Connects to 127.0.0.1:`port` from `source` (another loopback address
  // such as "127.0.0.2" stands for another client machine); ok() tells
  // whether it did.
  explicit LoopbackClient(int port, const char* source = "127.0.0.1");
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool ok() const { return fd_ >= 0; }
  // False when not everything could be sent (the peer closed, for one).
  bool Send(const std::string& bytes) const;
  // True when the peer closed (or reset) the connection within `wait`;
  // what it sent before goes to `received`.
  bool ClosedWithin(std::chrono::milliseconds wait, std::string* received = nullptr) const;

 private:
  int fd_ = -1;
};

}  // namespace quillet::test
