// quillet-server as a process: arguments, listeners, start-up failures,
// SIGTERM, nothing lost.

#include "server_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "account_test_support.h"
#include "loopback_client.h"
#include "postgres_account_store.h"
#include "postgres_cluster.h"
#include "sqlite_account_store.h"
#include "tls_identity.h"

namespace quillet::test {
namespace {

// Labels the server prints before = on its start-up lines; UrlAfter returns the value after them.
constexpr char kAccountLine[] = "account";
constexpr char kHttpsLine[] = "https-site";

// A socket listening on a free loopback port, closed when the holder goes.
class HeldPort {
 public:
  // Binding port 0 lets the kernel choose a free loopback port, read back with getsockname. listen
  // keeps that port busy for the server under test. port_ stays 0 if any step fails.
  HeldPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~HeldPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// kTestAppKey must match the --app-key the server was started with, or its requests are not
// accepted.
AccountClient ClientFor(const std::string& baseUrl, const LocalWallClock& clock,
                        const FixedIdentity& identity) {
  AccountClient client(AccountServices{&clock, &identity, baseUrl});
  client.Configure(baseUrl, kTestAppId, kTestAppKey, "", kTestMachineCode, 1, 0);
  return client;
}

int PortOf(const std::string& url) {
  const std::size_t colon = url.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

TEST(ServerProcess, BadArgumentsExitWithTwo) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--port", "http"},
                                               {"--nonsense"},
                                               {"--app-key", "x"},
                                               {"--https-port", "of"},
                                               {"--https-port", "70000"}}) {
    // Each set must be rejected: a word where a port is due, an unknown option, the app key x, a
    // second non-numeric port, and a port above 65535.
    ServerProcess process(args);
    ASSERT_GT(process.pid(), 0);
    // ReadUntil returns all output so far, so find checks that the usage text arrived before the
    // timeout.
    EXPECT_NE(process.ReadUntil("usage:").find("usage:"), std::string::npos) << args[0];
    EXPECT_EQ(process.Wait(), 2) << args[0];
  }
}

// stdout of a process that ends by itself.
std::string StdoutOf(const std::vector<std::string>& args) {
  // Arguments are joined with single spaces for the shell, so they must not contain spaces or
  // shell characters.
  std::string command = QUILLET_SERVER_EXE;
  for (const auto& a : args) command += " " + a;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose returns the exit status, so --version and --help must each exit 0.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

TEST(ServerProcess, VersionAndHelpWithEveryDefault) {
  EXPECT_EQ(StdoutOf({"--version"}),
            std::string("quillet-server ") + QUILLET_PROJECT_VERSION + "\n");
  const std::string help = StdoutOf({"--help"});
  struct Row {
    const char* option;
    const char* defaultText;
  };
  // Each option must appear indented two spaces and followed by a space. Its line must hold the
  // default text; an empty text only checks that the option is listed.
  const Row rows[] = {
      {"--port N|off", "(default: 18080)"},
      {"--https-port N|off", "(default: 18443)"},
      {"--tls-port N|off", "(default: off)"},
      {"--tls-cert FILE", "(default: a throw-away self-signed one)"},
      {"--tls-key FILE", ""},
      {"--bind ADDRESS", "(default: 127.0.0.1)"},
      {"--db PATH|URI", "(default: quillet-server.db)"},
      {"--app-key KEY", "(default: the build's)"},
      {"--cipher-key KEY", "(default: none)"},
      {"--update-dir DIR", "(default: none)"},
      {"--workers N", "(default: one per processor, at least 2)"},
      {"--max-connections N", "(default: 1024)"},
      {"--max-connections-per-address N", "(default: 256)"},
      {"--trusted-proxy ADDR[/BITS]", "(default: none)"},
      {"--log-level LEVEL", "(default: info)"},
      {"--dev-mail-log", "(default: off)"},
      {"--version", ""},
      {"--help", ""},
  };
  for (const Row& row : rows) {
    const std::size_t at = help.find(std::string("  ") + row.option + " ");
    ASSERT_NE(at, std::string::npos) << row.option << "\n" << help;
    // The option's line ends at the next newline after it.
    const std::string line = help.substr(at, help.find('\n', at) - at);
    EXPECT_NE(line.find(row.defaultText), std::string::npos) << line;
  }
}

// Two instances on one machine, each with its own ports and database: what
// one stores the other never sees, and both HTTPS sites answer.
TEST(ServerProcess, TwoServersOnFreePortsServeIndependently) {
  TempFolder folder;
  // Port 0 makes each listener pick a free port, which the server prints on the start-up lines
  // that UrlAfter reads.
  ServerProcess first({"--port", "0", "--https-port", "0", "--app-key", kTestAppKey, "--db",
                       (folder.path() / "a.db").string()});
  ServerProcess second({"--port", "0", "--https-port", "0", "--app-key", kTestAppKey, "--db",
                        (folder.path() / "b.db").string()});
  // Both processes start before either is read, so they run side by side.
  const std::string firstUrl = first.UrlAfter(kAccountLine);
  const std::string secondUrl = second.UrlAfter(kAccountLine);
  const std::string firstSite = first.UrlAfter(kHttpsLine);
  const std::string secondSite = second.UrlAfter(kHttpsLine);
  ASSERT_FALSE(firstUrl.empty()) << first.output();
  ASSERT_FALSE(secondUrl.empty()) << second.output();
  ASSERT_FALSE(firstSite.empty()) << first.output();
  ASSERT_FALSE(secondSite.empty()) << second.output();
  EXPECT_NE(firstUrl, secondUrl);
  EXPECT_NE(firstSite, secondSite);

  const LocalWallClock clock;
  const FixedIdentity identity;
  const AccountClient a = ClientFor(firstUrl, clock, identity);
  const AccountClient b = ClientFor(secondUrl, clock, identity);
  Text message;
  // The same account number registers in both servers, which only succeeds when each has its own
  // database.
  EXPECT_EQ(a.RegisterUser("123456789", "first", "", "", &message), 200) << message;
  EXPECT_EQ(b.RegisterUser("123456789", "second", "", "", &message), 200) << message;
  EXPECT_EQ(a.LogOn("123456789", "first", &message), 200);
  // Each server knows only its own password for the account.
  EXPECT_NE(a.LogOn("123456789", "second", &message), 200);
  EXPECT_EQ(b.LogOn("123456789", "second", &message), 200);
  EXPECT_NE(b.LogOn("123456789", "first", &message), 200);

  for (const std::string& site : {firstSite, secondSite}) {
    httplib::SSLClient https("127.0.0.1", PortOf(site));
    // The HTTPS site's certificate cannot be verified by this client, so verification is off.
    https.enable_server_certificate_verification(false);
    const auto page = https.Get("/");
    ASSERT_TRUE(page) << site;
    EXPECT_EQ(page->status, 200) << site;
  }
}

TEST(ServerProcess, HttpsSiteCanBeTurnedOff) {
  TempFolder folder;
  ServerProcess process(
      {"--port", "0", "--https-port", "off", "--db", (folder.path() / "x.db").string()});
  ASSERT_FALSE(process.UrlAfter(kAccountLine).empty()) << process.output();
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_EQ(process.output().find("https://"), std::string::npos) << process.output();
}

// A port held by someone else ends the program with status 1 and a message
// that names the address and the cause; it never shares the port.
TEST(ServerProcess, TakenPortEndsWithExitOneNamingAddressAndCause) {
  TempFolder folder;
  // held stays open through the whole loop, so the first case meets a busy account port and the
  // second a busy HTTPS port.
  const HeldPort held;
  ASSERT_GT(held.port(), 0);
  const std::string port = std::to_string(held.port());
  for (const std::vector<std::string>& listeners :
       {std::vector<std::string>{"--port", port, "--https-port", "off"},
        {"--port", "0", "--https-port", port}}) {
    std::vector<std::string> args = listeners;
    args.insert(args.end(), {"--db", (folder.path() / "x.db").string()});
    ServerProcess process(args);
    // Wait comes first. The process has exited, so ReadToEnd then gets the whole message up to end
    // of stream.
    EXPECT_EQ(process.Wait(), 1) << listeners[1];
    const std::string out = process.ReadToEnd();
    EXPECT_NE(out.find("127.0.0.1:" + port), std::string::npos) << out;
    EXPECT_NE(out.find("Address already in use"), std::string::npos) << out;
  }
}

TEST(ServerProcess, StopsOnSigtermKeepingEveryAccount) {
  TempFolder folder;
  const std::string db = (folder.path() / "accounts.db").string();
  // One run per signal on the same database file, each adding a different account. The final count
  // of 2 shows that neither stop lost data.
  for (int signal : {SIGTERM, SIGINT}) {
    ServerProcess process(
        {"--port", "0", "--https-port", "0", "--db", db, "--app-key", kTestAppKey});
    ASSERT_GT(process.pid(), 0);
    const std::string baseUrl = process.UrlAfter(kAccountLine);
    ASSERT_FALSE(baseUrl.empty()) << process.output();

    const LocalWallClock clock;
    const FixedIdentity identity;
    const AccountClient client = ClientFor(baseUrl, clock, identity);
    const std::string account = signal == SIGTERM ? "111111111" : "222222222";
    Text message;
    EXPECT_EQ(client.RegisterUser(account, "secret", "", "", &message), 200) << message;

    process.Signal(signal);
    // Exit 0 means the server stopped by itself; a death by the signal would read as 128 plus its
    // number.
    EXPECT_EQ(process.Wait(), 0);
  }
  // Opened straight from the file after both processes are gone.
  server::SqliteAccountStore store;
  std::string error;
  ASSERT_TRUE(store.Open(db, &error)) << error;
  EXPECT_EQ(store.CountAccounts(), 2);
  EXPECT_TRUE(store.FindAccount("111111111").has_value());
  EXPECT_TRUE(store.FindAccount("222222222").has_value());
}

// The executable on a PostgreSQL connection URI: it says which store it
// uses without showing the password, and what it stored outlives it.
TEST(ServerProcess, RunsOnAPostgresDatabaseNamedByItsUri) {
  // Skipped rather than failed where the PostgreSQL server programs cannot be found.
  if (!PostgresCluster::Installed())
    GTEST_SKIP() << "PostgreSQL server programs are not installed (scripts/setup installs the "
                    "postgresql package)";
  PostgresCluster cluster;
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string uri = cluster.CreateDatabase("quillet_process");
  ASSERT_FALSE(uri.empty()) << cluster.error();
  // Trust authentication ignores the password; it is here to be masked.
  const std::string withPassword = uri + "&password=s3cret";
  {
    // The URI goes in through --db, the same option that takes a SQLite path.
    ServerProcess process(
        {"--port", "0", "--https-port", "off", "--db", withPassword, "--app-key", kTestAppKey});
    const std::string baseUrl = process.UrlAfter(kAccountLine);
    ASSERT_FALSE(baseUrl.empty()) << process.output();
    const LocalWallClock clock;
    const FixedIdentity identity;
    const AccountClient client = ClientFor(baseUrl, clock, identity);
    Text message;
    EXPECT_EQ(client.RegisterUser("333333333", "secret", "", "", &message), 200) << message;
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(), 0);
    // After the exit, the output must show the store as postgresql= with the password shown as
    // ***, and the real password nowhere.
    const std::string out = process.ReadToEnd();
    EXPECT_NE(out.find("postgresql="), std::string::npos) << out;
    EXPECT_NE(out.find("password=***"), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
  }
  // A separate store opened on the URI without the password still finds the account, so the server
  // committed it.
  server::PostgresAccountStore store;
  std::string error;
  ASSERT_TRUE(store.Open(uri, &error)) << error;
  EXPECT_TRUE(store.FindAccount("333333333").has_value());
}

TEST(ServerProcess, UnusableDatabaseIsReported) {
  // The parent folder does not exist, so the database cannot be created. The server must exit with
  // 1 and print the path.
  ServerProcess process({"--port", "0", "--https-port", "off", "--db", "/nonexistent-folder/x.db"});
  EXPECT_EQ(process.Wait(), 1);
  const std::string out = process.ReadToEnd();
  EXPECT_NE(out.find("/nonexistent-folder/x.db"), std::string::npos) << out;
}

// A database file the service may read but not write would let it start and
// then fail every change: it refuses to start, naming the file.
TEST(ServerProcess, ReadOnlyDatabaseIsRefusedNamingThePath) {
  TempFolder folder;
  const std::filesystem::path db = folder.path() / "accounts.db";
  {
    server::SqliteAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(db.string(), &error)) << error;
  }
  // 0444 leaves the file readable and unwritable for any user but root.
  std::filesystem::permissions(db, std::filesystem::perms(0444));
  // Root writes any file: run the service as an unprivileged user then.
  std::vector<std::string> launcher;
  if (geteuid() == 0) {
    // 0755 lets the other user enter the temporary folder. uid and gid 65534 with no extra groups
    // give an identity for which the file is read-only.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // With an empty launcher, the executable runs directly as the current user.
  ServerProcess process({"--port", "0", "--https-port", "off", "--db", db.string()}, launcher);
  EXPECT_EQ(process.Wait(), 1);
  const std::string out = process.ReadToEnd();
  EXPECT_NE(out.find(db.string()), std::string::npos) << out;
  EXPECT_NE(out.find("cannot write the database"), std::string::npos) << out;
}

// The volume fills up (here: the process's file size limit drops to 1 KiB):
// changes fail with 500 and a log line naming the database and the cause;
// reads go on; once there is room again, changes succeed without a restart.
TEST(ServerProcess, FullDiskIsLoggedAndOvercome) {
  TempFolder folder;
  const std::string db = (folder.path() / "accounts.db").string();
  ServerProcess process(
      {"--port", "0", "--https-port", "off", "--db", db, "--app-key", kTestAppKey});
  const std::string baseUrl = process.UrlAfter(kAccountLine);
  ASSERT_FALSE(baseUrl.empty()) << process.output();
  const LocalWallClock clock;
  const FixedIdentity identity;
  const AccountClient client = ClientFor(baseUrl, clock, identity);
  Text message;
  ASSERT_EQ(client.RegisterUser("111111111", "secret", "", "", &message), 200) << message;

  rlimit before{};
  // prlimit on the server's pid: this first reads its current file size limits into before.
  ASSERT_EQ(prlimit(process.pid(), RLIMIT_FSIZE, nullptr, &before), 0);
  // The soft limit drops to 1024 bytes and the hard limit is kept, so writes past 1 KiB fail while
  // raising the soft limit back later stays permitted.
  const rlimit full{1024, before.rlim_max};
  ASSERT_EQ(prlimit(process.pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  // A new account needs a write and fails with 500. The wrong-password sign-in below needs only
  // reads and still answers 201.
  EXPECT_EQ(client.RegisterUser("222222222", "secret", "", "", &message), 500) << message;
  EXPECT_EQ(client.LogOn("111111111", "wrong", &message), 201);
  const std::string logged = process.ReadUntil("store failed");
  const std::size_t at = logged.find("store failed");
  ASSERT_NE(at, std::string::npos) << logged;
  // The line runs from "store failed" to its newline. It must name the operation, the database
  // path, and a cause that mentions sqlite.
  const std::string line = logged.substr(at, logged.find('\n', at) - at);
  EXPECT_NE(line.find("op=CreateAccount db=" + db + " cause="), std::string::npos) << line;
  EXPECT_NE(line.find("(sqlite"), std::string::npos) << line;

  // Restoring the original limits is enough for the same process to store again.
  ASSERT_EQ(prlimit(process.pid(), RLIMIT_FSIZE, &before, nullptr), 0);
  EXPECT_EQ(client.RegisterUser("333333333", "secret", "", "", &message), 200) << message;
  EXPECT_EQ(client.LogOn("333333333", "secret", &message), 200) << message;
  // The account made before the limit still signs in, so nothing earlier was lost.
  EXPECT_EQ(client.LogOn("111111111", "secret", &message), 200) << message;
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(), 0);
}

// The account API over TLS only, with the operator's certificate and key
// files: the program's client works with an https:// base URL, and no
// plain listener is open.
TEST(ServerProcess, AccountApiOverTlsWithTheOperatorsCertificate) {
  TempFolder folder;
  server::TlsIdentity identity;
  std::string error;
  ASSERT_TRUE(server::MakeSelfSignedIdentity(&identity, &error)) << error;
  const std::string cert = (folder.path() / "cert.pem").string();
  const std::string key = (folder.path() / "key.pem").string();
  // Writes the generated certificate chain and key as the PEM files passed through --tls-cert and
  // --tls-key.
  std::ofstream(cert) << identity.certificateChainPem;
  std::ofstream(key) << identity.privateKeyPem;
  // Only the TLS account listener is on. --port and --https-port are off, and --tls-port 0 picks a
  // free port.
  ServerProcess process({"--port", "off", "--tls-port", "0", "--https-port", "off", "--tls-cert",
                         cert, "--tls-key", key, "--app-key", kTestAppKey, "--db",
                         (folder.path() / "x.db").string()});
  const std::string url = process.UrlAfter("account-tls");
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << process.output();
  // No plain account= line with an http URL may be printed.
  EXPECT_EQ(process.output().find("account=http://"), std::string::npos) << process.output();

  const LocalWallClock clock;
  const FixedIdentity machine;
  const AccountClient client = ClientFor(url, clock, machine);
  Text message;
  ASSERT_EQ(client.RegisterUser("123456789", "secret", "", "", &message), 200) << message;
  ASSERT_EQ(client.LogOn("123456789", "secret", &message), 200) << message;
  // The token from the sign-in opens GetInfo, so a whole authenticated request succeeds over TLS.
  EXPECT_EQ(client.GetInfo(JsonMember(message, "token"), &message), 200) << message;

  httplib::SSLClient https("127.0.0.1", PortOf(url));
  // The certificate is self-signed, so the test client skips verification.
  https.enable_server_certificate_verification(false);
  const auto health = https.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(), 0);
}

// SIGTERM with slow and idle clients connected: the service stops
// accepting, ends the connections that are waiting for a request and exits
// within its grace time instead of waiting for them.
TEST(ServerProcess, SigtermDoesNotWaitForSlowClients) {
  TempFolder folder;
  ServerProcess process(
      {"--port", "0", "--https-port", "off", "--db", (folder.path() / "x.db").string()});
  const std::string url = process.UrlAfter(kAccountLine);
  ASSERT_FALSE(url.empty()) << process.output();
  std::vector<std::unique_ptr<LoopbackClient>> slow;
  // 64 connections. Even-numbered ones send a request line and a header with no blank line to end
  // them, and odd-numbered ones send nothing, so all stay waiting for a request.
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<LoopbackClient>(PortOf(url)));
    if (i % 2 == 0)
      slow.back()->Send("POST /api.php?act=user_logon&app=10000 HTTP/1.1\r\nHost: x\r\n");
  }
  process.Signal(SIGTERM);
  // Well under the 10 s a slow client may take for its request; the
  // grace for requests in flight is 5 s.
  EXPECT_EQ(process.Wait(8000), 0) << process.output();
  int closed = 0;
  // Each client must see its connection closed within 2 seconds after the exit.
  for (const auto& c : slow) closed += c->ClosedWithin(std::chrono::milliseconds(2000)) ? 1 : 0;
  EXPECT_EQ(closed, 64);
  // A new connection after the exit must fail, because the listener is gone.
  LoopbackClient late(PortOf(url));
  EXPECT_FALSE(late.ok()) << "no longer accepting";
}

}  // namespace
}  // namespace quillet::test
