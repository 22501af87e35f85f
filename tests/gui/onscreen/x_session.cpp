/*
 * Starts and tears down a private X desktop for on-screen tests. Start checks that the helper
 * programs are on PATH, launches Xvfb on the first display from :21 to :29 that has neither a lock
 * file nor a socket, then starts openbox, waits for it to announce itself and paints the root
 * window through xsetroot. Every child goes through Spawn, which replaces DISPLAY in a copy of the
 * environment and silences the child's standard streams. Readiness is judged by short-lived xcb
 * connections polled every 20 ms, and the compositor's presence by whether the selection
 * _NET_WM_CM_S0 has an owner.
 */
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

// Declared by hand because Spawn copies and filters the whole environment before handing it to
// posix_spawnp.
extern char** environ;

namespace quillet::test {

namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms for at most `timeoutMs`.
template <typename Done>
bool PollUntil(Done done, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // Past the deadline `done` is asked once more, so a condition that turns true during the last
    // sleep still counts; with timeoutMs 100 it is checked about six times.
    if (Clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// argv and envp are vectors of pointers into strings that outlive the posix_spawnp call. Any
// inherited DISPLAY is dropped and one for `display` is added unless it is empty, so Xvfb, spawned
// with an empty display, starts with none. Returns the child's pid, or -1 when posix_spawnp
// reports an error.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // Comparing 8 characters matches only entries that begin exactly with "DISPLAY=".
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helpers talk a lot; the test output stays readable.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // rc is an error number rather than errno; only zero means a child was created.
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// WNOHANG keeps this a non-blocking check. A negative result, as for a pid that is already reaped,
// also counts as exited, so pollers don't sit out their timeout. The status is stored only when
// this call reaped the child.
bool Exited(pid_t pid, int* status = nullptr) {
  int s = 0;
  const pid_t r = waitpid(pid, &s, WNOHANG);
  if (r == pid && status != nullptr) *status = s;
  return r == pid || r < 0;
}

// Gives the child five seconds to end on SIGTERM, then kills it and reaps it with a blocking
// waitpid. pid is set to -1 in every case, so a second Stop, as in the destructor after
// StopCompositor, returns at once.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!PollUntil([&] { return Exited(pid); }, 5000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

// xcb_connect hands back a connection object even when it fails, so callers check Ok before using
// `c`; the destructor disconnects in both cases.
struct Connection {
  explicit Connection(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {}
  ~Connection() { xcb_disconnect(c); }
  bool Ok() const { return xcb_connection_has_error(c) == 0; }
  xcb_connection_t* c;
};

// only_if_exists is 0, so the atom is created if the server lacks it; a failed request gives
// XCB_NONE. The reply is malloc'd by xcb and freed here.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_NONE;
}

// Opening a connection and dropping it is the whole test of whether the server accepts clients
// yet.
bool ServerAnswers(const std::string& display) { return Connection(display).Ok(); }

// A window manager that follows the desktop conventions announces itself
// on the root window.
bool WindowManagerAnnounced(const std::string& display) {
  Connection x(display);
  if (!x.Ok()) return false;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x.c,
                             xcb_get_property(x.c, 0, root, Atom(x.c, "_NET_SUPPORTING_WM_CHECK"),
                                              XCB_ATOM_WINDOW, 0, 1),
                             nullptr),
      &std::free);
  // The property is requested as a single 32-bit WINDOW value, so exactly 4 bytes means it is set;
  // an absent property yields length 0.
  return reply && xcb_get_property_value_length(reply.get()) == 4;
}

}  // namespace

// xcompmgr takes this selection while it runs, so the check reflects the server's view rather than
// the mere existence of a process.
bool CompositorSelectionOwned(const std::string& display) {
  Connection x(display);
  if (!x.Ok()) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, Atom(x.c, "_NET_WM_CM_S0")),
                                    nullptr),
      &std::free);
  return owner && owner->owner != XCB_NONE;
}

// Falls back to /usr/bin:/bin when PATH is unset. An empty entry, as from "::", is tried as "/" +
// name.
bool XSession::ProgramInstalled(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= lets a trailing colon still produce one last, empty entry.
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    // For the last entry end is npos, and substr with npos takes the rest of the string.
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Stops children in the reverse order of starting, so the clients go before their X server.
XSession::~XSession() {
  Stop(compositor_);
  Stop(windowManager_);
  Stop(xvfb_);
}

XSession::Outcome XSession::Start(std::string* why) {
  if (!ProgramInstalled("Xvfb")) {
    *why = "Xvfb is not installed (scripts/setup installs it)";
    return Outcome::kNoXvfb;
  }
  for (const char* program : {"openbox", "xcompmgr", "xdotool", "wmctrl", "xsetroot"}) {
    if (!ProgramInstalled(program)) {
      *why = std::string(program) + " is not installed (scripts/setup installs it)";
      return Outcome::kFailed;
    }
  }
  for (int n = 21; n <= 29; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    struct stat st {};
    // An existing lock file or socket means some server claims that number, so it is skipped
    // without starting anything.
    if (stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0) continue;
    const std::string display = ":" + std::to_string(n);
    // -noreset: the server keeps its state (the desktop's colour) between
    // clients.
    xvfb_ = Spawn({"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
                  "");
    if (xvfb_ <= 0) continue;
    // Another program may have taken the display meanwhile: the server then
    // ends, and the next display is tried.
    const bool up =
        PollUntil([&] { return Exited(xvfb_) || ServerAnswers(display); }, 10000) && !Exited(xvfb_);
    if (!up) {
      Stop(xvfb_);
      continue;
    }
    display_ = display;
    break;
  }
  // display_ is still empty only if no number from 21 to 29 gave a running server.
  if (display_.empty()) {
    *why = "no X server could be started on :21 to :29";
    return Outcome::kFailed;
  }
  windowManager_ = Spawn({"openbox", "--sm-disable"}, display_);
  // On failure the pids stay set, so the destructor still stops openbox and Xvfb.
  if (windowManager_ <= 0 || !PollUntil([&] { return WindowManagerAnnounced(display_); }, 15000)) {
    *why = "openbox did not come up on " + display_;
    return Outcome::kFailed;
  }
  // A light grey desktop, so that a shadow or a black rectangle shows.
  if (RunOnDisplay(display_, {"xsetroot", "-solid", "#d0d0d0"}) != 0) {
    *why = "xsetroot could not paint the desktop of " + display_;
    return Outcome::kFailed;
  }
  return Outcome::kStarted;
}

bool XSession::StartCompositor() {
  // A stored pid counts as running, so a second call spawns nothing.
  if (compositor_ > 0) return true;
  compositor_ = Spawn({"xcompmgr"}, display_);
  // Success needs both a spawned process and the selection taken within 10 s. If the wait fails,
  // compositor_ keeps its pid, so StopCompositor or the destructor still ends that process.
  return compositor_ > 0 && PollUntil([&] { return CompositorSelectionOwned(display_); }, 10000);
}

bool XSession::StopCompositor() {
  Stop(compositor_);
  // The selection goes away when the compositor's connection closes, which can lag behind the
  // process ending.
  return PollUntil([&] { return !CompositorSelectionOwned(display_); }, 10000);
}

// Returns -1 when spawning fails, on a timeout (the child is then killed and reaped) or when the
// child dies by a signal; otherwise its exit code.
int RunOnDisplay(const std::string& display, const std::vector<std::string>& argv, int timeoutMs) {
  const pid_t pid = Spawn(argv, display);
  if (pid <= 0) return -1;
  int status = 0;
  if (!PollUntil([&] { return Exited(pid, &status); }, timeoutMs)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  // e.g. xsetroot exiting normally gives 0, which Start requires.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quillet::test
