#pragma once

// A throw-away PostgreSQL cluster for the tests: initdb into a temporary
// folder and the server listening on a unix socket there only, run as the
// unprivileged `postgres` user when the tests run as root (PostgreSQL
// refuses root). Stopped and removed with the object.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quillet::test {

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // False when PostgreSQL's server programs are not installed.
  static bool Installed();
  bool ok() const { return pid_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }

  // Stops the server and starts it again on the same data, as an operator's
  // restart does, after `downtime`; false when it does not come back. The
  // server is told to stop when the thread that started it ends, so call
  // this from a thread that outlives the server (the test's own).
  bool Restart(std::chrono::milliseconds downtime = std::chrono::milliseconds(0));

  // Creates database `name` and returns its libpq connection URI.
  std::string CreateDatabase(const std::string& name);

 private:
  void Start();
  void Stop();

  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace quillet::test
