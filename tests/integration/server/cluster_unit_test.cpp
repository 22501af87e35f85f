// deploy/systemd/quillet-server@.service, the unit of one cluster instance:
// systemd's own checker finds nothing to say about it, it is confined at
// least as tightly as the packaged service's unit, and the command line it
// runs, with the credential file it names, starts an instance on the
// PostgreSQL database that file names without the password showing on the
// command line.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "postgres_cluster.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

const std::string kUnit =
    std::string(QUILLET_SOURCE_DIR) + "/deploy/systemd/quillet-server@.service";
const std::string kPackagedUnit =
    std::string(QUILLET_SOURCE_DIR) + "/packaging/quillet-server.service";
constexpr char kAnalyze[] = "/usr/bin/systemd-analyze";

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// Runs a shell command; its exit status and what it printed (both streams).
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The unit as installed, but running this build's quillet-server (systemd
// checks that the program exists), under an instance name.
std::filesystem::path InstalledCopy(const TempFolder& folder, const std::string& unit,
                                    const std::string& name) {
  const std::string text =
      std::regex_replace(ReadText(unit), std::regex("/usr/bin/quillet-server"), QUILLET_SERVER_EXE);
  const std::filesystem::path path = folder.path() / name;
  WriteText(path, text);
  return path;
}

double Exposure(const std::filesystem::path& unit) {
  const auto [status, output] =
      RunCommand(std::string(kAnalyze) + " security --offline=true --no-pager " + unit.string());
  std::smatch m;
  if (!std::regex_search(output, m, std::regex(R"(Overall exposure level for \S+: ([0-9.]+))"))) {
    return -1;
  }
  return std::stod(m[1]);
}

class ClusterUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kAnalyze, X_OK) != 0) {
      GTEST_SKIP() << "systemd-analyze is not installed (scripts/setup installs systemd)";
    }
  }
  TempFolder folder_;
};

TEST_F(ClusterUnit, SystemdFindsNothingToSayAboutIt) {
  const auto unit = InstalledCopy(folder_, kUnit, "quillet-server@26501.service");
  const auto [status, output] =
      RunCommand(std::string(kAnalyze) + " verify --man=no " + unit.string());
  EXPECT_EQ(status, 0) << output;
  // Warnings (unknown keys, values it ignores) leave the status at 0.
  EXPECT_EQ(output, "");
}

TEST_F(ClusterUnit, IsConfinedAtLeastAsTightlyAsThePackagedService) {
  const std::string text = ReadText(kUnit);
  for (const char* line :
       {"ProtectSystem=strict", "NoNewPrivileges=yes", "DynamicUser=yes", "ProtectHome=yes",
        "PrivateTmp=yes", "CapabilityBoundingSet=\n", "StateDirectory=quillet-server-%i",
        "LoadCredential=cluster.conf:/etc/quillet/cluster.conf", "--config %d/cluster.conf",
        "--bind 127.0.0.1 --port %i"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The database (and its password) only ever comes from the credential.
  EXPECT_EQ(text.find("--db"), std::string::npos);
  EXPECT_EQ(text.find("Environment="), std::string::npos);

  const double instance = Exposure(InstalledCopy(folder_, kUnit, "quillet-server@26501.service"));
  const double packaged = Exposure(InstalledCopy(folder_, kPackagedUnit, "quillet-server.service"));
  ASSERT_GT(instance, 0);
  ASSERT_GT(packaged, 0);
  EXPECT_LE(instance, packaged);
}

// The command line of ExecStart= with systemd's specifiers filled in as
// systemd fills them for instance `port` with its credentials in `folder`.
std::vector<std::string> ExecStart(const std::string& port, const std::string& credentials) {
  std::smatch m;
  const std::string text = ReadText(kUnit);
  if (!std::regex_search(text, m, std::regex(R"(\nExecStart=([^\n]*))"))) return {};
  std::vector<std::string> args;
  std::istringstream words(m[1].str());
  for (std::string word; words >> word;) {
    word = std::regex_replace(word, std::regex("%i"), port);
    word = std::regex_replace(word, std::regex("%d"), credentials);
    word = std::regex_replace(word, std::regex("^/usr/bin/quillet-server$"), QUILLET_SERVER_EXE);
    args.push_back(word);
  }
  return args;
}

TEST_F(ClusterUnit, ItsCommandLineServesTheDatabaseItsCredentialNames) {
  if (!PostgresCluster::Installed()) GTEST_SKIP() << "the PostgreSQL binaries are not installed";
  PostgresCluster postgres;
  ASSERT_TRUE(postgres.ok()) << postgres.error();
  const std::string uri = postgres.CreateDatabase("quillet_unit");
  ASSERT_FALSE(uri.empty()) << postgres.error();
  WriteText(folder_.path() / "cluster.conf",
            "# as in /etc/quillet/cluster.conf\ndb = " + uri + "\n");

  const std::string port = std::to_string(26900 + ::getpid() % 100);
  const std::vector<std::string> args = ExecStart(port, folder_.path().string());
  ASSERT_GE(args.size(), 3u);
  const std::string log = (folder_.path() / "log").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::FILE* f = std::freopen(log.c_str(), "w", stderr)) ::dup2(::fileno(f), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  httplib::Client direct("127.0.0.1", std::stoi(port));
  direct.set_read_timeout(5, 0);
  std::string health;
  for (int i = 0; i < 100 && health.empty(); ++i) {
    if (const auto reply = direct.Get("/healthz"); reply && reply->status == 200) {
      health = reply->body;
    } else {
      std::this_thread::sleep_for(50ms);
    }
  }
  EXPECT_NE(health.find("\"store\":\"postgresql\""), std::string::npos) << ReadText(log);
  // The command line names no database: it is in the credential alone.
  std::string cmdline = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_EQ(cmdline.find("postgresql"), std::string::npos) << cmdline;
  EXPECT_NE(cmdline.find("--config"), std::string::npos) << cmdline;

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(log);
}

}  // namespace
}  // namespace quillet::test
