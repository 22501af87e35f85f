#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quillet::test {

LoopbackClient::LoopbackClient(int port, const char* source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  // The source is bound before connect so the connection comes from it; a source string inet_pton
  // rejects, or a failed bind, gives up before any connect is tried.
  if (fd_ >= 0 && (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
                   bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)) {
    close(fd_);
    fd_ = -1;
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The cast keeps only the low 16 bits, so a port outside 0..65535 wraps.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

LoopbackClient::~LoopbackClient() {
  if (fd_ >= 0) close(fd_);
}

bool LoopbackClient::Send(const std::string& bytes) const {
  return fd_ >= 0 &&
         send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool LoopbackClient::ClosedWithin(std::chrono::milliseconds wait, std::string* received) const {
  if (fd_ < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  char buffer[4096];
  while (true) {
    // Recomputed on each pass so earlier reads use up the budget: with wait 500 ms and 200 ms
    // spent, poll gets 300.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // A timeout and a poll error both report "not closed".
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Zero is an orderly close, a negative value a reset or other error; both count as closed.
    if (n <= 0) return true;
    if (received) received->append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace quillet::test
