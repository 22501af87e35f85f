// scripts/run-cluster as an operator runs it: PostgreSQL, two quillet-server
// instances and nginx in front, reached over HTTPS through nginx only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "account_test_support.h"
#include "core/account/request_protocol.h"
#include "postgres_cluster.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ClusterScript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::access("/usr/sbin/nginx", X_OK) != 0 || !PostgresCluster::Installed()) return;
    folder_ = new TempFolder;
    const std::string out = (folder_->path() / "out").string();
    const std::string err = (folder_->path() / "err").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::setenv("PORTS", "26500-26999", 1);
      const std::string script = std::string(QUILLET_SOURCE_DIR) + "/scripts/run-cluster";
      ::execl("/bin/bash", "bash", script.c_str(), QUILLET_BUILD_DIR, nullptr);
      ::_exit(127);
    }
    // The URL is the script's only line on standard output, printed once
    // everything answers.
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::smatch m;
      const std::string text = ReadFile(out);
      if (std::regex_search(text, m, std::regex(R"(https://127\.0\.0\.1:(\d+)/)"))) {
        port_ = std::stoi(m[1]);
        break;
      }
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    log_ = ReadFile(err);
  }

  static void TearDownTestSuite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    delete folder_;
  }

  void SetUp() override {
    if (folder_ == nullptr) GTEST_SKIP() << "nginx or the PostgreSQL binaries are not installed";
    ASSERT_NE(port_, 0) << "run-cluster did not start:\n" << log_;
  }

  static pid_t InstancePid(int n) {
    std::smatch m;
    const std::regex pattern("quillet-server " + std::to_string(n) + R"( pid (\d+))");
    return std::regex_search(log_, m, pattern) ? std::stoi(m[1]) : -1;
  }

  static std::string Call(const std::string& act, const std::string& fields) {
    const LocalWallClock clock;
    const AccountClient stamps(AccountServices{&clock, nullptr, ""});
    const std::string form = fields + "&t=" + stamps.TimeStamp();
    const std::string body = form + "&sign=" + SignFormText(form, kTestAppKey);
    httplib::SSLClient https("127.0.0.1", port_);
    https.enable_server_certificate_verification(false);
    const auto reply = https.Post("/api.php?act=" + act + "&app=" + kTestAppId, body,
                                  "application/x-www-form-urlencoded");
    return reply ? std::to_string(reply->status) + " " + reply->body : "no reply";
  }

  // The reply as text ("status body") when the request did not do what was
  // asked, empty when it did.
  static std::string Registers(const std::string& user, const std::string& password) {
    const std::string reply =
        Call("user_reg", "name=A&user=" + user + "&password=" + password + "&inv=&markcode=m");
    return reply.rfind("200 {\"code\":200", 0) == 0 ? std::string() : reply;
  }
  static std::string SignsIn(const std::string& user, const std::string& password) {
    const std::string reply =
        Call("user_logon", "account=" + user + "&password=" + password + "&markcode=m");
    return reply.rfind("200 {\"code\":200,\"msg\":{\"token\"", 0) == 0 ? std::string() : reply;
  }

  static inline TempFolder* folder_ = nullptr;
  static inline pid_t pid_ = -1;
  static inline int port_ = 0;
  static inline std::string log_;
};

TEST_F(ClusterScript, AccountsRegisteredThroughNginxSignInAndOutliveAKilledInstance) {
  EXPECT_EQ(Registers("7100001", "first1"), "");
  // Requests alternate between the instances: each sign-in may land on
  // either, and every one finds the account.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SignsIn("7100001", "first1"), "");

  const pid_t first = InstancePid(1);
  ASSERT_GT(first, 0) << log_;
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  std::this_thread::sleep_for(200ms);

  // nginx passes what the dead instance refuses on to the survivor.
  EXPECT_EQ(Registers("7100002", "second2"), "");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(SignsIn("7100001", "first1"), "");
    EXPECT_EQ(SignsIn("7100002", "second2"), "");
  }
  EXPECT_NE(SignsIn("7100002", "wrong"), "");
}

}  // namespace
}  // namespace quillet::test
