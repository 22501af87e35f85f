// scripts/run-cluster as an operator runs it: PostgreSQL, two quillet-server
// instances and nginx in front, reached over HTTPS through nginx only; and
// the same run by an unprivileged user.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "account_test_support.h"
#include "cluster_run.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

class ClusterScript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ClusterRun::Installed()) return;
    ClusterRunOptions options;
    options.sourceDir = QUILLET_SOURCE_DIR;
    options.buildDir = QUILLET_BUILD_DIR;
    cluster_ = new ClusterRun(options);
  }

  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (cluster_ == nullptr) GTEST_SKIP() << "nginx or the PostgreSQL binaries are not installed";
    ASSERT_TRUE(cluster_->ok()) << "run-cluster did not start:\n" << cluster_->Log();
  }

  static inline ClusterRun* cluster_ = nullptr;
};

TEST_F(ClusterScript, AccountsRegisteredThroughNginxSignInAndOutliveAKilledInstance) {
  ClusterClient client(cluster_->port(), "127.0.0.1");
  EXPECT_EQ(client.Registers("7100001", "first1"), "");
  // Requests alternate between the instances: each sign-in may land on
  // either, and every one finds the account.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(client.SignsIn("7100001", "first1"), "");

  const pid_t first = cluster_->InstancePid(1);
  ASSERT_GT(first, 0) << cluster_->Log();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::this_thread::sleep_for(200ms);

  // nginx passes what the dead instance refuses on to the survivor.
  EXPECT_EQ(client.Registers("7100002", "second2"), "");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(client.SignsIn("7100001", "first1"), "");
    EXPECT_EQ(client.SignsIn("7100002", "second2"), "");
  }
  EXPECT_NE(client.SignsIn("7100002", "wrong"), "");
}

// Every client reaches the instances from nginx's address; the instances
// take nginx's X-Real-IP for the client's (--trusted-proxy), so wrong
// passwords from one client lock out that client alone. The two clients
// are told apart by their own loopback addresses, as nginx sees them.
TEST_F(ClusterScript, OneClientsWrongPasswordsDoNotLockOutAnother) {
  ClusterClient owner(cluster_->port(), "127.0.0.3");
  ASSERT_EQ(owner.Registers("7100003", "third3"), "");

  ClusterClient guesser(cluster_->port(), "127.0.0.2");
  const auto start = std::chrono::steady_clock::now();
  std::string reply;
  int tries = 0;
  for (; tries < 80; ++tries) {
    // A guess at another account each time: what is counted is the
    // client's address, not one account's tries.
    reply = guesser.Call("user_logon", "account=" + std::to_string(7610000 + tries) +
                                           "&password=guess&markcode=G" + std::to_string(tries));
    if (reply.rfind("200 {\"code\":429", 0) == 0) break;
    ASSERT_EQ(reply.rfind("200 {\"code\":201", 0), 0u) << "try " << tries << ": " << reply;
    // Below nginx's own limit of 10 requests a second per address.
    std::this_thread::sleep_until(start + (tries + 1) * 110ms);
  }
  EXPECT_EQ(reply.rfind("200 {\"code\":429", 0), 0u)
      << "not locked out after " << tries << " wrong passwords: " << reply;

  // The other client signs in, whichever instance nginx picks.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(owner.SignsIn("7100003", "third3"), "");
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real user id a process runs as, -1 when it is gone.
long ProcessUid(pid_t pid) {
  std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

// Listening TCP sockets of this machine: "ADDRESS:PORT" (hexadecimal, as
// /proc/net/tcp writes them) by socket inode.
std::multimap<std::string, std::string> ListeningSockets() {
  std::multimap<std::string, std::string> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(ReadText(table));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      if (state == "0A") sockets.emplace(inode, local);
    }
  }
  return sockets;
}

// The inodes of the sockets process `pid` holds open.
std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code ignored;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

std::string HexLoopback(int port) {
  char text[32];
  std::snprintf(text, sizeof text, "0100007F:%04X", port);
  return text;
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (::kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// As root the script is run by `nobody`, which every Debian system has; run
// by anybody else, the tests are already unprivileged and run it so.
TEST(ClusterScriptUnprivileged, RunsPostgresAsItsUserOnLoopbackOnlyAndStopsEverythingByPid) {
  if (!ClusterRun::Installed())
    GTEST_SKIP() << "nginx or the PostgreSQL binaries are not installed";
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  ClusterRunOptions options;
  TempFolder tree;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root and there is no user nobody";
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    options.uid = uid;
    options.gid = gid;
  }
  // A copy of what the script needs, in a tree that user can read (the
  // checkout and the build may be in root's home).
  namespace fs = std::filesystem;
  const fs::path root = tree.path() / "quillet";
  fs::create_directories(root / "scripts");
  fs::create_directories(root / "deploy/nginx");
  fs::create_directories(root / "build/tools/quillet-server");
  fs::create_directories(root / "tmp");
  fs::copy_file(fs::path(QUILLET_SOURCE_DIR) / "scripts/run-cluster", root / "scripts/run-cluster");
  fs::copy_file(fs::path(QUILLET_SOURCE_DIR) / "deploy/nginx/quillet.conf",
                root / "deploy/nginx/quillet.conf");
  fs::copy_file(QUILLET_SERVER_EXE, root / "build/tools/quillet-server/quillet-server");
  for (const fs::path& p :
       {tree.path(), root, root / "scripts", root / "deploy", root / "deploy/nginx", root / "build",
        root / "build/tools", root / "build/tools/quillet-server"}) {
    ::chmod(p.c_str(), 0755);
  }
  ASSERT_EQ(::chown((root / "tmp").c_str(), uid, gid), 0);
  options.sourceDir = root.string();
  options.buildDir = (root / "build").string();
  options.tmpDir = (root / "tmp").string();
  options.ports = "26500-26899";

  ClusterRun cluster(options);
  ASSERT_TRUE(cluster.ok()) << "run-cluster did not start:\n" << cluster.Log();

  // PostgreSQL, both instances and nginx run as that user.
  const pid_t postgres = cluster.PostgresPid();
  const pid_t nginx = cluster.NginxPid();
  const pid_t instances[] = {cluster.InstancePid(1), cluster.InstancePid(2)};
  ASSERT_GT(postgres, 0) << cluster.Log();
  EXPECT_NE(cluster.Log().find("PostgreSQL pid " + std::to_string(postgres) + " as "),
            std::string::npos);
  for (const pid_t pid : {postgres, nginx, instances[0], instances[1]}) {
    EXPECT_EQ(ProcessUid(pid), static_cast<long>(uid)) << pid << "\n" << cluster.Log();
  }

  // nginx and the instances listen on 127.0.0.1 alone; PostgreSQL on its
  // unix socket alone.
  const auto listening = ListeningSockets();
  for (const int port : {cluster.port(), cluster.InstancePort(1), cluster.InstancePort(2)}) {
    int found = 0;
    for (const auto& [inode, local] : listening) {
      if (local.size() > 4 && local.substr(local.size() - 4) == HexLoopback(port).substr(9)) {
        EXPECT_EQ(local, HexLoopback(port)) << "port " << port << " is open beyond loopback";
        ++found;
      }
    }
    EXPECT_EQ(found, 1) << "port " << port;
  }
  for (const std::string& inode : SocketInodes(postgres)) {
    EXPECT_EQ(listening.count(inode), 0u) << "PostgreSQL listens on TCP";
  }

  // It serves: an account registered through nginx signs in.
  ClusterClient client(cluster.port(), "127.0.0.1");
  EXPECT_EQ(client.Registers("7500001", "nobody1"), "");
  EXPECT_EQ(client.SignsIn("7500001", "nobody1"), "");

  // Ctrl-C (SIGTERM here) stops every process it started and removes its
  // state folder.
  const fs::path state = cluster.StateFolder();
  ASSERT_FALSE(state.empty());
  EXPECT_TRUE(fs::exists(state));
  EXPECT_EQ(cluster.Stop(), 130);
  for (const pid_t pid : {postgres, nginx, instances[0], instances[1]}) {
    EXPECT_TRUE(GoneWithin(pid, 5000ms)) << pid;
  }
  EXPECT_FALSE(fs::exists(state));
}

}  // namespace
}  // namespace quillet::test
