/*
 * Runs the cluster script as a child in its own process group, with its standard output and error
 * written to files in a fresh temporary folder, and learns nginx's port by polling the output file
 * for the script's URL. The pid, port and state-folder queries each reread the error file and pull
 * a value out with a regex, so they see whatever the script has logged so far. Stop sends SIGTERM
 * and reaps the child, and the destructor stops it and deletes the folder. ClusterClient posts
 * signed, time-stamped forms over one kept-alive HTTPS connection bound to a chosen local address.
 */
#include "cluster_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/account/request_protocol.h"
#include "core/account/time_stamp.h"
#include "platform/linux/system_clock.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

// Call signs every form with this key and puts this app id in every request's query string.
constexpr char kAppKey[] = "QuilletLocalDevelopmentKey2026AB";
constexpr char kAppId[] = "10000";

// An unreadable or missing file gives an empty string, which the polling loop treats as no URL
// yet.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every request gets a machine code of its own: the service refuses a body
// it has seen before, and time stamps count whole seconds.
std::string NextMarkcode() {
  // Shared by all threads; with the process id it gives codes such as C4242N0, then C4242N1,
  // distinct across calls and across concurrent test processes.
  static std::atomic<long> next{0};
  return "C" + std::to_string(::getpid()) + "N" + std::to_string(next.fetch_add(1));
}

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

// True only when some PostgreSQL version folder holds initdb and nginx is executable at its fixed
// path; the glob result is freed on either outcome.
bool ClusterRun::Installed() {
  glob_t found{};
  const bool postgres =
      ::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  return postgres && Executable("/usr/sbin/nginx");
}

ClusterRun::ClusterRun(const ClusterRunOptions& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillet-run-XXXXXX").string();
  // On failure nothing starts: folder_ stays empty and port_ stays 0, so ok() is false.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  const std::string out = (folder_ / "out").string();
  const std::string err = (folder_ / "err").string();
  const std::string script = options.sourceDir + "/scripts/run-cluster";
  // The child sends standard output and error to the two files, passes the options as environment
  // variables, drops to the given group and then user, and becomes bash running the script on the
  // build folder; a failed privilege change exits 126, a failed exec 127.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::setenv("PORTS", options.ports.c_str(), 1);
    ::setenv("INSTANCES", std::to_string(options.instances).c_str(), 1);
    if (!options.dbUri.empty()) ::setenv("DB_URI", options.dbUri.c_str(), 1);
    if (!options.server.empty()) ::setenv("SERVER", options.server.c_str(), 1);
    if (!options.tmpDir.empty()) ::setenv("TMPDIR", options.tmpDir.c_str(), 1);
    if (options.keepState) ::setenv("KEEP_STATE", "1", 1);
    // Groups are cleared and set before setuid, since a process that has given up root can no
    // longer change them.
    if (options.gid && (::setgroups(0, nullptr) != 0 || ::setgid(*options.gid) != 0)) ::_exit(126);
    if (options.uid && ::setuid(*options.uid) != 0) ::_exit(126);
    // A test program that dies stops the script, which stops the rest (set
    // after the user changed, which clears it).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execl("/bin/bash", "bash", script.c_str(), options.buildDir.c_str(), nullptr);
    ::_exit(127);
  }
  // The URL is the script's only line on standard output, printed once
  // everything answers.
  for (int i = 0; i < 600; ++i) {
    std::smatch m;
    const std::string text = ReadAll(out);
    if (std::regex_search(text, m, std::regex(R"(https://127\.0\.0\.1:(\d+)/)"))) {
      port_ = std::stoi(m[1]);
      return;
    }
    // A script that exits before printing its URL is reaped here, and with pid_ at -1 Stop does
    // nothing; after a full minute with neither outcome, the child keeps running while port_ stays
    // 0.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(100ms);
  }
}

// The script is stopped before its output files are deleted with the folder; removal errors are
// ignored.
ClusterRun::~ClusterRun() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// SIGTERM goes to the script's pid alone, and waitpid blocks until the script has finished its own
// shutdown; clearing pid_ makes a second call, such as the destructor's, return -1.
int ClusterRun::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ClusterRun::Log() const { return folder_.empty() ? "" : ReadAll(folder_ / "err"); }

// The pattern needs a capture group; e.g. nginx pid (\d+) against a line nginx pid 3120 gives
// 3120, and no match yet gives -1.
long ClusterRun::Number(const std::string& pattern) const {
  std::smatch m;
  const std::string log = Log();
  return std::regex_search(log, m, std::regex(pattern)) ? std::stol(m[1]) : -1;
}

pid_t ClusterRun::InstancePid(int n) const {
  // The space before pid keeps instance 1 from matching instance 11's line.
  return static_cast<pid_t>(Number("quillet-server " + std::to_string(n) + R"( pid (\d+))"));
}

int ClusterRun::InstancePort(int n) const {
  return static_cast<int>(
      Number("quillet-server " + std::to_string(n) + R"( pid \d+ on 127\.0\.0\.1:(\d+))"));
}

pid_t ClusterRun::NginxPid() const { return static_cast<pid_t>(Number(R"(nginx pid (\d+))")); }

pid_t ClusterRun::PostgresPid() const {
  return static_cast<pid_t>(Number(R"(PostgreSQL pid (\d+))"));
}

std::filesystem::path ClusterRun::StateFolder() const {
  std::smatch m;
  const std::string log = Log();
  // The path runs up to the first whitespace; it is empty until the script has logged it.
  return std::regex_search(log, m, std::regex(R"(state in (\S+))")) ? m[1].str() : "";
}

ClusterClient::ClusterClient(int port, const std::string& from, int timeoutSeconds)
    : https_(std::make_unique<httplib::SSLClient>("127.0.0.1", port)) {
  // One timeout in seconds covers connecting, reading and writing.
  https_->enable_server_certificate_verification(false);
  https_->set_keep_alive(true);
  https_->set_connection_timeout(timeoutSeconds, 0);
  https_->set_read_timeout(timeoutSeconds, 0);
  https_->set_write_timeout(timeoutSeconds, 0);
  // Binding the socket before it connects gives nginx this client's own
  // address to count by.
  https_->set_socket_options([address = from](int sock) {
    // Port 0 leaves the port to the system; if inet_pton or bind fails, the socket connects from
    // its default address.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    ::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  });
}

ClusterClient::~ClusterClient() = default;

// The time goes in before signing, so the signature covers every field including t: fields a=1 are
// sent as a=1&t=<seconds>&sign=<signature>.
std::string ClusterClient::Call(const std::string& act, const std::string& fields) {
  static const SystemClock clock;
  const std::string form = fields + "&t=" + UnixTimeText(clock);
  const std::string body = form + "&sign=" + SignFormText(form, kAppKey);
  const auto reply = https_->Post("/api.php?act=" + act + "&app=" + kAppId, body,
                                  "application/x-www-form-urlencoded");
  if (!reply) return "no reply: " + httplib::to_string(reply.error());
  return std::to_string(reply->status) + " " + reply->body;
}

// Only the exact prefix counts, so a reply with another status or other JSON spacing is not done.
bool IsDone(const std::string& reply) { return reply.rfind("200 {\"code\":200", 0) == 0; }

std::string ClusterClient::Registers(const std::string& user, const std::string& password) {
  const std::string reply = Call("user_reg", "name=A&user=" + user + "&password=" + password +
                                                 "&inv=&markcode=" + NextMarkcode());
  return IsDone(reply) ? std::string() : reply;
}

std::string ClusterClient::SignsIn(const std::string& user, const std::string& password) {
  const std::string reply = Call(
      "user_logon", "account=" + user + "&password=" + password + "&markcode=" + NextMarkcode());
  // A sign-in is done only when the 200 reply's msg opens with a token, which is stricter than
  // IsDone.
  return reply.rfind("200 {\"code\":200,\"msg\":{\"token\"", 0) == 0 ? std::string() : reply;
}

}  // namespace quillet::test
