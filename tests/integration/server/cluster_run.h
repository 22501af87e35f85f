#pragma once

// scripts/run-cluster as a child process, for the tests and the benchmark
// that talk to the whole deployment: nginx over HTTPS in front of the
// instances, on one PostgreSQL database. The script is stopped as Ctrl-C
// stops it when the object goes.
//
// ClusterClient speaks the account API to nginx from a source address of
// its own (any 127.x.y.z), so that one test can be many clients to nginx's
// per-address limits.

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillet::test {

struct ClusterRunOptions {
  std::string sourceDir;  // the checkout: scripts/run-cluster, deploy/
  std::string buildDir;   // the build whose quillet-server runs
  std::string ports = "26500-26899";
  int instances = 2;
  std::string dbUri;   // empty: the script starts a PostgreSQL of its own
  std::string server;  // empty: the build's quillet-server
  // Run the script as this user (from root): setuid/setgid before exec.
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  std::string tmpDir;  // TMPDIR for the script's state folder; empty: inherited
  bool keepState = false;
};

class ClusterRun {
 public:
  // Starts the script and waits (up to a minute) for its URL.
  explicit ClusterRun(const ClusterRunOptions& options);
  ~ClusterRun();
  ClusterRun(const ClusterRun&) = delete;
  ClusterRun& operator=(const ClusterRun&) = delete;

  // Both nginx and PostgreSQL binaries are where the script looks.
  static bool Installed();

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }  // nginx's HTTPS port on 127.0.0.1
  // The script's messages on standard error so far.
  std::string Log() const;
  pid_t InstancePid(int n) const;  // 1-based; -1 when unknown
  int InstancePort(int n) const;
  pid_t NginxPid() const;
  pid_t PostgresPid() const;  // -1 when the script started none
  std::filesystem::path StateFolder() const;

  // Stops the script as Ctrl-C does; its exit status (-1 when it was killed).
  int Stop();

 private:
  long Number(const std::string& pattern) const;

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A signed account request through nginx, from `from`. Replies come back as
// "status body", or "no reply: <why>". Keeps its connection alive between
// calls.
class ClusterClient {
 public:
  ClusterClient(int port, const std::string& from, int timeoutSeconds = 20);
  ~ClusterClient();

  std::string Call(const std::string& act, const std::string& fields);
  // Empty when the request did what was asked, else the reply.
  std::string Registers(const std::string& user, const std::string& password);
  std::string SignsIn(const std::string& user, const std::string& password);

 private:
  std::unique_ptr<httplib::SSLClient> https_;
};

// A reply of the account API that says the request was done.
bool IsDone(const std::string& reply);

}  // namespace quillet::test
