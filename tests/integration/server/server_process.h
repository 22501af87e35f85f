#pragma once

// quillet-server started as a real process (the executable the build made),
// with its stderr on a pipe so that tests read what an operator would see.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillet::test {

class ServerProcess {
 public:
  // Starts QUILLET_SERVER_EXE with `args`, through `launcher` when given
  // (a command that runs the rest of its line, e.g. to change the user).
  explicit ServerProcess(std::vector<std::string> args, std::vector<std::string> launcher = {});
  ~ServerProcess();  // SIGKILL when still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Reads stderr until `marker` shows, the stream ends or `timeoutMs`
  // passes; everything read so far.
  std::string ReadUntil(const std::string& marker, int timeoutMs = 10000);
  // Reads stderr until it ends (or `timeoutMs` passes); everything read.
  std::string ReadToEnd(int timeoutMs = 5000);
  // Everything read so far.
  const std::string& output() const { return output_; }

  // The value printed as "<label>=value" on a start-up line (the URL of the
  // listener "account", "account-tls" or "https-site"), waiting for it;
  // empty when it does not come.
  std::string UrlAfter(const std::string& label, int timeoutMs = 10000);

  // Sends `signal`.
  void Signal(int signal) const;
  // The exit status (128 + signal when killed), after waiting up to
  // `timeoutMs`; -1 when it is still running then.
  int Wait(int timeoutMs = 15000);

 private:
  // Appends what arrives before `deadline`; false on timeout or end.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int err_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string output_;
};

}  // namespace quillet::test
