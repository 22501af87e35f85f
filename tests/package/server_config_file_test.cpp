// quillet-server's configuration file: lines turned into the command line's
// options, bad lines named by file and line, the command line over the file,
// and the real executable started from a file.

#include "server_config_file.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "server_process.h"

namespace quillet::test {
namespace {

using server::ArgumentsOfConfigFile;
using server::ParseServerStart;
using server::ServerStart;

// A fresh folder under /tmp made by mkdtemp and removed with everything in it when the object is
// destroyed; path() is empty when mkdtemp fails.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/quillet-server-config-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  // Writes the text as raw bytes to a file of that name in the folder and returns the file's full
  // path.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::string path_;
};

struct LinesCase {
  const char* text;
  std::vector<std::string> args;
};

TEST(ServerConfigFile, LinesBecomeTheCommandLinesOptions) {
  // Blank lines and lines starting with # or ; give nothing, and spaces and a trailing CR around a
  // value are dropped. Double quotes around a value are removed, keeping its inner spaces. yes or
  // true turn a flag option into a bare flag, while no or false drop it. A leading UTF-8
  // byte-order mark is skipped, and the last line needs no newline.
  const std::vector<LinesCase> cases = {
      {"", {}},
      {"# only a comment\n\n; another\n", {}},
      {"port = 18080\n", {"--port=18080"}},
      {"  bind=127.0.0.1  \r\n", {"--bind=127.0.0.1"}},
      {"db = \"/var/lib/quillet-server/a b.db\"\n", {"--db=/var/lib/quillet-server/a b.db"}},
      {"https-port = off\ntls-port = 0\n", {"--https-port=off", "--tls-port=0"}},
      {"dev-mail-log = yes\n", {"--dev-mail-log"}},
      {"dev-mail-log = true\n", {"--dev-mail-log"}},
      {"dev-mail-log = no\n", {}},
      {"dev-mail-log = false\nport = 1\n", {"--port=1"}},
      // A value may hold "=", as keys do.
      {"cipher-key = a=b\n", {"--cipher-key=a=b"}},
      // The pair is checked over the whole start, not line by line.
      {"tls-cert = /etc/c.pem\n", {"--tls-cert=/etc/c.pem"}},
      {"\xEF\xBB\xBFlog-level = debug", {"--log-level=debug"}},
  };
  for (const LinesCase& c : cases) {
    const auto result = ArgumentsOfConfigFile("s.conf", c.text);
    // The message after << is built only when the check fails, so front() is reached only when a
    // problem exists.
    EXPECT_TRUE(result.problems.empty()) << c.text << ": " << result.problems.front();
    EXPECT_EQ(result.args, c.args) << c.text;
  }
}

struct ProblemCase {
  std::string text;
  const char* problem;  // the whole message
};

TEST(ServerConfigFile, EveryBadLineIsNamedByFileAndLine) {
  const std::vector<ProblemCase> cases = {
      {"port = http\n", "s.conf:1: --port wants a number from 0 to 65535 or off, not \"http\""},
      {"# fine\nport = 1\nbind = localhost\n",
       "s.conf:3: --bind wants an IP address, not \"localhost\""},
      {"frobnicate = 1\n", "s.conf:1: unknown argument: --frobnicate=1"},
      {"port 18080\n", "s.conf:1: expected \"name = value\", found \"port 18080\""},
      {"--port = 1\n", "s.conf:1: write the option without its dashes, as in \"port = 18080\""},
      {"config = /etc/other.conf\n", "s.conf:1: config is an option of the command line only"},
      {"help = yes\n", "s.conf:1: help is an option of the command line only"},
      {"version = yes\n", "s.conf:1: version is an option of the command line only"},
      {"dev-mail-log = maybe\n", "s.conf:1: dev-mail-log wants yes or no, not \"maybe\""},
      {"port = yes\n", "s.conf:1: --port wants a number from 0 to 65535 or off, not \"yes\""},
      {"db =\n", "s.conf:1: --db wants a file name or a postgresql:// URI"},
      {"tls-cert =\n", "s.conf:1: --tls-cert wants a file"},
      {"app-key = short\n", "s.conf:1: --app-key wants exactly 32 letters and digits"},
      {"workers = 0\n", "s.conf:1: --workers wants a number from 1 to 256, not \"0\""},
      {std::string("port = 1\nx\0y = 2\n", 17),
       "s.conf:2: the line holds a zero byte; this is not a text file"},
  };
  for (const ProblemCase& c : cases) {
    const auto result = ArgumentsOfConfigFile("s.conf", c.text);
    ASSERT_EQ(result.problems.size(), 1u) << c.text;
    EXPECT_EQ(result.problems[0], c.problem);
  }
  // Every bad line, not only the first.
  const auto several = ArgumentsOfConfigFile("s.conf", "port = x\nbind = 1.2.3.4\nworkers = -1\n");
  ASSERT_EQ(several.problems.size(), 2u);
  EXPECT_EQ(several.problems[0].rfind("s.conf:1: ", 0), 0u);
  EXPECT_EQ(several.problems[1].rfind("s.conf:3: ", 0), 0u);
}

TEST(ServerConfigFile, TheCommandLineOverridesTheFileOptionByOption) {
  TempFolder folder;
  const std::string file =
      folder.Write("server.conf", "port = 25101\nbind = 127.0.0.2\ndb = /srv/q.db\n");
  // The first member is the command line and the second the default configuration file; the port
  // comes from the command line, while bind and db come from the file.
  const auto start = ParseServerStart({{"--port", "25102"}, file});
  ASSERT_TRUE(start.configProblems.empty());
  ASSERT_EQ(start.options.error, "");
  EXPECT_EQ(start.configFile, file);
  EXPECT_EQ(start.options.config.port, 25102);
  EXPECT_EQ(start.options.config.bind, "127.0.0.2");
  EXPECT_EQ(start.options.config.dbPath, "/srv/q.db");
}

// Proxies add up within the file and within the command line; proxies
// named on the command line replace the file's, so an operator narrowing
// the list there is not silently widened by the file.
TEST(ServerConfigFile, TrustedProxiesFromTheCommandLineReplaceTheFiles) {
  TempFolder folder;
  const std::string file = folder.Write(
      "server.conf", "trusted-proxy = 10.0.0.1, 10.0.0.2\ntrusted-proxy = 2001:db8::/32\n");
  // Both file lines add up: two addresses from the comma list, plus a range.
  auto start = ParseServerStart({{}, file});
  ASSERT_TRUE(start.configProblems.empty());
  ASSERT_EQ(start.options.error, "");
  const auto& fromFile = start.options.config.limits.trustedProxies;
  EXPECT_TRUE(fromFile.Contains("10.0.0.1"));
  EXPECT_TRUE(fromFile.Contains("10.0.0.2"));
  // This address lies inside 2001:db8::/32, so the range is kept as a range, not a single address.
  EXPECT_TRUE(fromFile.Contains("2001:db8::5"));
  EXPECT_FALSE(fromFile.Contains("127.0.0.1"));

  // Both the spaced form and the = form of the option count, and together they replace the whole
  // list from the file.
  start = ParseServerStart({{"--trusted-proxy", "127.0.0.1", "--trusted-proxy=::1"}, file});
  ASSERT_EQ(start.options.error, "");
  const auto& replaced = start.options.config.limits.trustedProxies;
  EXPECT_TRUE(replaced.Contains("127.0.0.1"));
  EXPECT_TRUE(replaced.Contains("::1"));
  EXPECT_FALSE(replaced.Contains("10.0.0.1"));
  EXPECT_FALSE(replaced.Contains("2001:db8::5"));

  // 40 bits is more than an IPv4 address has.
  const auto bad = ArgumentsOfConfigFile("s.conf", "trusted-proxy = 10.0.0.1/40\n");
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_EQ(bad.problems[0],
            "s.conf:1: --trusted-proxy: not an IP address or address/bits range: "
            "\"10.0.0.1/40\"");
}

TEST(ServerConfigFile, ConfigAndNoConfigChooseTheFile) {
  TempFolder folder;
  const std::string system = folder.Write("system.conf", "port = 25111\n");
  const std::string other = folder.Write("other.conf", "port = 25112\n");

  // --config names a file that replaces the default one.
  auto start = ParseServerStart({{"--config", other}, system});
  EXPECT_EQ(start.configFile, other);
  EXPECT_EQ(start.options.config.port, 25112);

  // The = form reads the named file even when there is no default file.
  start = ParseServerStart({{"--config=" + other}, ""});
  EXPECT_EQ(start.options.config.port, 25112);

  start = ParseServerStart({{"--no-config"}, system});
  EXPECT_EQ(start.configFile, "");
  // With --no-config no file is read, so the port stays at its default of 18080.
  EXPECT_EQ(start.options.config.port, 18080);

  // The default file may be missing; a named one may not.
  start = ParseServerStart({{}, folder.path() + "/absent.conf"});
  EXPECT_TRUE(start.configProblems.empty());
  EXPECT_EQ(start.configFile, "");
  EXPECT_EQ(start.options.error, "");
  start = ParseServerStart({{"--config", folder.path() + "/absent.conf"}, system});
  ASSERT_EQ(start.configProblems.size(), 1u);
  EXPECT_EQ(start.configProblems[0], folder.path() + "/absent.conf: no such file");

  // A folder is no configuration file.
  start = ParseServerStart({{"--config", folder.path()}, ""});
  ASSERT_EQ(start.configProblems.size(), 1u);
  EXPECT_EQ(start.configProblems[0], folder.path() + ": is not a plain file");

  // An option with no value and one with an empty value give different errors.
  start = ParseServerStart({{"--config"}, system});
  EXPECT_EQ(start.options.error, "--config needs a value");
  start = ParseServerStart({{"--config="}, system});
  EXPECT_EQ(start.options.error, "--config wants a file");
}

TEST(ServerConfigFile, HelpAndVersionAnswerWhateverTheFileHolds) {
  TempFolder folder;
  const std::string bad = folder.Write("bad.conf", "port = nothing\n");
  // The bad file is not read when --version or --help is given, so no problems come back.
  auto start = ParseServerStart({{"--version"}, bad});
  EXPECT_TRUE(start.configProblems.empty());
  EXPECT_TRUE(start.options.showVersion);
  start = ParseServerStart({{"--help"}, bad});
  EXPECT_TRUE(start.options.showHelp);
  // Without them the file is read and found bad.
  start = ParseServerStart({{}, bad});
  ASSERT_EQ(start.configProblems.size(), 1u);
  EXPECT_EQ(start.configProblems[0],
            bad + ":1: --port wants a number from 0 to 65535 or off, not \"nothing\"");
  // The command line's own mistakes come first, as such.
  start = ParseServerStart({{"--port", "x"}, bad});
  EXPECT_TRUE(start.configProblems.empty());
  EXPECT_NE(start.options.error, "");
}

TEST(ServerConfigFile, TheCertificateAndItsKeyMayComeFromFileAndCommandLine) {
  TempFolder folder;
  const std::string cert = folder.Write("cert.conf", "tls-cert = /etc/q/cert.pem\n");
  // The certificate from the file and the key from the command line make a complete pair.
  auto start = ParseServerStart({{"--tls-key", "/etc/q/key.pem"}, cert});
  EXPECT_EQ(start.options.error, "");
  EXPECT_EQ(start.options.tlsCertFile, "/etc/q/cert.pem");
  EXPECT_EQ(start.options.tlsKeyFile, "/etc/q/key.pem");
  // One without the other is still refused.
  start = ParseServerStart({{}, cert});
  EXPECT_TRUE(start.configProblems.empty());
  EXPECT_EQ(start.options.error, "--tls-cert and --tls-key go together");
  start = ParseServerStart({{"--tls-key", "/k.pem"}, ""});
  EXPECT_EQ(start.options.error, "--tls-cert and --tls-key go together");
}

TEST(ServerConfigFile, OnlyAnInstalledCopyReadsTheSystemFile) {
  TempFolder folder;
  // A program folder counts as installed and reads the system file unless it holds
  // quillet.portable.
  EXPECT_EQ(server::DefaultServerConfigFileFor(folder.path()), "/etc/quillet/server.conf");
  folder.Write("quillet.portable", "portable\n");
  EXPECT_EQ(server::DefaultServerConfigFileFor(folder.path()), "");
}

// The executable as the service unit starts it: everything from the file.
TEST(ServerConfigFile, TheServiceRunsFromItsFileAndKeepsItsDatabaseWhereItSays) {
  TempFolder folder;
  const std::string state = folder.path() + "/state";
  // The database must be created inside this owner-only folder.
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  // port = 0 leaves the choice of port to the process, which UrlAfter then reads back, and
  // https-port = off means no HTTPS site is served.
  const std::string file = folder.Write("server.conf",
                                        "# as an administrator writes it\n"
                                        "port = 0\n"
                                        "https-port = off\n"
                                        "bind = 127.0.0.1\n"
                                        "db = " +
                                            state +
                                            "/quillet-server.db\n"
                                            "log-level = info\n");
  ServerProcess process({"--config", file});
  const std::string url = process.UrlAfter("account");
  ASSERT_FALSE(url.empty()) << process.output();
  // The start-up output names the configuration file it read, and it reports no HTTPS site because
  // https-port is off.
  EXPECT_NE(process.output().find("file=" + file), std::string::npos) << process.output();
  EXPECT_EQ(process.output().find("https-site="), std::string::npos) << process.output();

  // The URL may end in a slash, which is dropped before it becomes the client's base.
  httplib::Client client(url.back() == '/' ? url.substr(0, url.size() - 1) : url);
  const auto reply = client.Get("/healthz");
  ASSERT_TRUE(reply) << httplib::to_string(reply.error());
  EXPECT_EQ(reply->status, 200);
  struct stat facts {};
  // The database file exists at the path the configuration file gave.
  EXPECT_EQ(stat((state + "/quillet-server.db").c_str(), &facts), 0);

  process.Signal(SIGTERM);
  // SIGTERM ends the service with exit status 0.
  EXPECT_EQ(process.Wait(), 0);
}

TEST(ServerConfigFile, ABadFileStopsTheServiceWithFileLineAndExitOne) {
  TempFolder folder;
  const std::string file =
      folder.Write("server.conf", "port = 0\nhttps-port = off\nmax-connections = many\n");
  ServerProcess process({"--config", file});
  const std::string output = process.ReadToEnd();
  EXPECT_EQ(process.Wait(), 1);
  EXPECT_NE(output.find("quillet-server: " + file +
                        ":3: --max-connections wants a number from 1 to 1000000, not \"many\""),
            std::string::npos)
      << output;
  // Nothing about listening is printed, so the server stopped before opening any port.
  EXPECT_EQ(output.find("listen"), std::string::npos) << output;

  ServerProcess missing({"--config", folder.path() + "/absent.conf"});
  const std::string missingOutput = missing.ReadToEnd();
  // A missing named file also ends the service with exit status 1.
  EXPECT_EQ(missing.Wait(), 1);
  EXPECT_NE(missingOutput.find(folder.path() + "/absent.conf: no such file"), std::string::npos)
      << missingOutput;
}

}  // namespace
}  // namespace quillet::test
