/*
 * Builds and runs a throw-away PostgreSQL server for tests. The constructor makes a temporary
 * folder, runs initdb into it and calls Start, which spawns postgres listening only on a unix
 * socket in that folder and polls it with PQping until it answers. Spawn forks each server
 * program, switches to the postgres user when running as root, and sends its stdout and stderr to
 * the folder's log file. Stop, Restart and the destructor share pid_, which holds the server's
 * process id until Stop or Start's exit check sets it to -1. ok() reads both pid_ and error_.
 */
#include "postgres_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace quillet::test {
namespace {

// Used three ways: the account the programs run as under root, the superuser role initdb creates,
// and the user every URI connects as.
constexpr char kUser[] = "postgres";

// True only when both postgres and initdb in the folder are executable by this process, since the
// constructor and Start run exactly these two.
bool HoldsServerPrograms(const std::filesystem::path& folder) {
  return ::access((folder / "postgres").c_str(), X_OK) == 0 &&
         ::access((folder / "initdb").c_str(), X_OK) == 0;
}

// Debian installs each major version's server programs in
// /usr/lib/postgresql/<version>/bin, off the PATH; the newest installed one
// is taken. Elsewhere pg_config names the folder, when it holds the server.
std::filesystem::path FindServerPrograms() {
  // Pairs of (major version, bin folder). max_element compares the version first, so a 16 folder
  // beats a 15 folder.
  std::vector<std::pair<int, std::filesystem::path>> versions;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // Only names made of digits and dots count. atoi reads the leading number, so "9.6" ranks as
    // 9.
    if (name.empty() || name.find_first_not_of("0123456789.") != std::string::npos) continue;
    if (HoldsServerPrograms(entry.path() / "bin"))
      versions.emplace_back(std::atoi(name.c_str()), entry.path() / "bin");
  }
  if (!versions.empty()) return std::max_element(versions.begin(), versions.end())->second;
  std::string folder;
  // pg_config prints the bin folder on its first line. stderr is discarded, so a missing pg_config
  // just leaves folder empty.
  if (std::FILE* pipe = ::popen("pg_config --bindir 2>/dev/null", "r")) {
    char line[4096];
    if (std::fgets(line, sizeof line, pipe) != nullptr) folder = line;
    ::pclose(pipe);
  }
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' ')) folder.pop_back();
  // A folder named by pg_config is still rejected when it lacks postgres or initdb.
  if (!folder.empty() && HoldsServerPrograms(folder)) return folder;
  return {};
}

// "<folder>/" of the server programs, found once; empty when none.
const std::string& Bin() {
  // The function-local static runs the search on the first call only. The trailing slash lets
  // callers write Bin() + "initdb".
  static const std::string bin = [] {
    const std::filesystem::path folder = FindServerPrograms();
    return folder.empty() ? std::string() : folder.string() + "/";
  }();
  return bin;
}

// Runs `argv` as the unprivileged user when we are root; returns its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& logFile) {
  // The user is looked up in the parent, and the child uses the result.
  const passwd* pw = ::geteuid() == 0 ? ::getpwnam(kUser) : nullptr;
  const pid_t pid = ::fork();
  // The parent returns here, and so does a failed fork with -1; only the child continues.
  if (pid != 0) return pid;
  if (::geteuid() == 0) {
    // The group is set before the user, because once setuid drops root, setgid is no longer
    // permitted. Exit 126 then makes the caller's WaitFor report failure.
    if (pw == nullptr || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(126);
  }
  // A test program that dies leaves no database server behind.
  ::prctl(PR_SET_PDEATHSIG, SIGINT);
  // The log is opened for appending, so initdb and every later server start write to one log.
  // stderr is pointed at the same file.
  if (std::FILE* log = std::freopen(logFile.c_str(), "a", stdout)) {
    ::dup2(::fileno(log), 2);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

int WaitFor(pid_t pid) {
  int status = 0;
  // Returns -1 both when waitpid fails and when the process died by a signal, so only a normal
  // exit 0 reads as success.
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty host in the URI plus host=<folder> makes libpq use the unix socket in that folder for
// the given port.
std::string Uri(const std::filesystem::path& folder, int port, const std::string& db) {
  return "postgresql:///" + db + "?host=" + folder.string() + "&port=" + std::to_string(port) +
         "&user=" + kUser;
}

}  // namespace

bool PostgresCluster::Installed() { return !Bin().empty(); }

PostgresCluster::PostgresCluster() {
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern then names the created folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillet-pg-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a temporary folder";
    return;
  }
  folder_ = pattern;
  // As root, the server must run as postgres, which has to own the folder for initdb to create
  // data inside it.
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam(kUser);
    if (pw == nullptr || ::chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error_ = "no user postgres to run PostgreSQL as";
      return;
    }
  }
  const std::filesystem::path log = folder_ / "log";
  // With trust authentication and the postgres role, connections need no password. --no-sync and
  // --no-locale skip disk flushes and locale setup.
  const pid_t init = Spawn({Bin() + "initdb", "-D", (folder_ / "data").string(), "-U", kUser, "-A",
                            "trust", "-E", "UTF8", "--no-sync", "--no-locale"},
                           log);
  if (WaitFor(init) != 0) {
    error_ = "initdb failed, see " + log.string();
    return;
  }
  // The socket's name carries the port: one in this program's range, told
  // apart by the process id so parallel test programs do not meet.
  port_ = 26000 + static_cast<int>(::getpid() % 1000);
  Start();
}

void PostgresCluster::Start() {
  const std::filesystem::path log = folder_ / "log";
  pid_ = Spawn({Bin() + "postgres", "-D", (folder_ / "data").string(), "-k", folder_.string(), "-p",
                std::to_string(port_), "-c", "listen_addresses=", "-c", "fsync=off", "-c",
                "full_page_writes=off", "-c", "synchronous_commit=off"},
               log);
  const std::string uri = Uri(folder_, port_, "postgres");
  // Up to 300 tries 50 ms apart, about 15 seconds, ending early when the server process has
  // already exited.
  for (int i = 0; i < 300; ++i) {
    if (PQping(uri.c_str()) == PQPING_OK) return;
    // WNOHANG reaps a server that died during start-up, so Stop later does not signal that pid.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached on timeout or early exit. On timeout pid_ stays set, so the destructor still stops the
  // process.
  error_ = "PostgreSQL did not start, see " + log.string();
}

void PostgresCluster::Stop() {
  // Nothing to do when the server was never started, was already stopped, or was reaped by Start.
  if (pid_ <= 0) return;
  // Fast shutdown: ends every session, then stops.
  ::kill(pid_, SIGINT);
  // Waiting here means a following Start runs only after the old server has exited.
  WaitFor(pid_);
  pid_ = -1;
}

bool PostgresCluster::Restart(std::chrono::milliseconds downtime) {
  Stop();
  std::this_thread::sleep_for(downtime);
  Start();
  // False when Start set error_ or the server exited during start-up.
  return ok();
}

PostgresCluster::~PostgresCluster() {
  Stop();
  std::error_code ignored;
  // Removes data and log together. Errors are collected rather than thrown.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string PostgresCluster::CreateDatabase(const std::string& name) {
  PGconn* conn = PQconnectdb(Uri(folder_, port_, "postgres").c_str());
  // Runs in the postgres maintenance database. name is placed into the SQL unquoted, so it must be
  // a plain identifier.
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) error_ = PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  // The returned URI differs only in the database name. It is empty on failure, with error_
  // holding libpq's message.
  return ok ? Uri(folder_, port_, name) : std::string();
}

}  // namespace quillet::test
