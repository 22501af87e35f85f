/*
 * Serves scripted HTTP replies on a loopback listener, plain or TLS, with one Serve call per
 * accepted connection. Each request read from the stream is recorded under mutex_ and handed to
 * the script, and the reply is delayed and written back. The loop repeats on the same connection
 * until reading fails, the listener stops, or the reply or a "Connection: close" header ends it.
 */
#include "raw_http_server.h"

#include "socket_stream.h"
#include "tls_identity.h"

namespace quillet::test {

RawHttpServer::RawHttpServer(Script script, Transport transport) : script_(std::move(script)) {
  if (transport == Transport::kTls) {
    tls_ = NewSelfSignedServerContext();
    // Without a TLS context no listener is made, so started() is false and port() is 0.
    if (tls_ == nullptr) return;
  }
  listener_ = std::make_unique<LoopbackListener>(
      [this](int fd, LoopbackListener& listener) { Serve(fd, listener); });
}

RawHttpServer::~RawHttpServer() {
  // The listener is stopped before tls_ is freed, because running Serve calls still hand tls_ to
  // their streams.
  Stop();
  if (tls_ != nullptr) SSL_CTX_free(tls_);
}

std::string RawHttpServer::Url(std::string_view path) const {
  return std::string(tls_ != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<RecordedRequest> RawHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordedRequest RawHttpServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void RawHttpServer::Stop() {
  if (listener_) listener_->Stop();
}

void RawHttpServer::Serve(int fd, LoopbackListener& listener) {
  ++connections_;
  SocketStream stream(fd, tls_, &listener.stopping());
  if (!stream.ok()) return;
  // Kept across loop passes so each ReadRequest on this connection sees what earlier reads left in
  // it.
  std::string buffered;
  while (!listener.stopping()) {
    std::optional<RecordedRequest> request = ReadRequest(stream, &buffered);
    if (!request) return;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(*request);
    }
    const ScriptedReply reply = script_(*request);
    // A false Sleep ends the connection without writing; empty bytes write nothing but still go on
    // to the keep-or-close decision.
    if (reply.delayMs > 0 && !listener.Sleep(reply.delayMs)) return;
    if (!reply.bytes.empty() && !stream.WriteAll(reply.bytes)) return;
    const std::optional<std::string> connection = request->Header("Connection");
    if (reply.close || (connection && *connection == "close")) {
      // Only the write side is shut, so the client reads everything sent and then sees end of
      // stream.
      stream.ShutdownWrite();
      return;
    }
  }
}

}  // namespace quillet::test
