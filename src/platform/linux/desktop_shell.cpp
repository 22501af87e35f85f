/*
 * Opens addresses, files and terminal consoles on a freedesktop system by starting helper programs
 * detached through launcher_. OpenUrl and OpenFile end in OpenWithDefault, which needs xdg-open on
 * the search path. OpenTerminal tries the known emulators in order, with the arguments
 * TerminalInvocation builds. Every failure goes through Fail, which reports to the observer when
 * one is set and returns false, so callers see only a boolean.
 */
#include "platform/linux/desktop_shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux/posix_process_launcher.h"

namespace quillet {

namespace {

// In order of preference: the Debian alternative first, then the common
// desktops' own terminals, xterm last.
constexpr const char* kTerminals[] = {"x-terminal-emulator", "gnome-terminal", "konsole",
                                      "xfce4-terminal",      "mate-terminal",  "lxterminal",
                                      "qterminal",           "xterm"};

}  // namespace

// stat follows links, so a link to an executable regular file passes; the first four bytes then
// decide, as either the ELF magic or a leading "#!".
bool IsRunnableProgram(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(path.c_str(), X_OK) != 0) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return (n == 4 && std::memcmp(head,
                                "\x7f"
                                "ELF",
                                4) == 0) ||
         (n >= 2 && head[0] == '#' && head[1] == '!');
}

TerminalCommand TerminalInvocation(const std::string& terminal, const std::string& command) {
  // The console stays open after the command, whether it was found or not,
  // so the user can read the interpreter's answer.
  const std::vector<std::string> shellArgs = {"/bin/sh", "-c", command + "; exec /bin/sh"};
  TerminalCommand t{terminal, {}};
  // gnome-terminal and mate-terminal take the program after "--", xfce4-terminal after "-x", and
  // the rest after "-e"; for example, xterm with "make" gives xterm -e /bin/sh -c "make; exec
  // /bin/sh".
  if (terminal == "gnome-terminal" || terminal == "mate-terminal") {
    t.arguments.push_back("--");
  } else if (terminal == "xfce4-terminal") {
    t.arguments.push_back("-x");
  } else {
    t.arguments.push_back("-e");
  }
  t.arguments.insert(t.arguments.end(), shellArgs.begin(), shellArgs.end());
  return t;
}

bool DesktopShell::Fail(LaunchFailure::Kind kind, const std::string& program,
                        const std::string& target) {
  if (observer_) observer_({kind, program, target});
  return false;
}

bool DesktopShell::OpenWithDefault(const std::string& target) {
  if (FindProgram("xdg-open").empty()) {
    return Fail(LaunchFailure::Kind::kNoOpener, "xdg-open", target);
  }
  if (launcher_.StartDetached("xdg-open", {target}, {})) return true;
  return Fail(LaunchFailure::Kind::kNotStarted, "xdg-open", target);
}

bool DesktopShell::OpenUrl(const std::string& url) { return !url.empty() && OpenWithDefault(url); }

bool DesktopShell::OpenFile(const std::string& path) {
  if (path.empty()) return false;
  // xdg-open would hand a .desktop file to a text editor; gio starts it.
  if (path.ends_with(".desktop") && !FindProgram("gio").empty() &&
      launcher_.StartDetached("gio", {"launch", path}, {})) {
    return true;
  }
  if (IsRunnableProgram(path) && launcher_.StartDetached(path, {}, {})) return true;
  return OpenWithDefault(path);
}

bool DesktopShell::OpenTerminal(const std::string& command) {
  std::string firstFound;
  for (const char* terminal : kTerminals) {
    if (FindProgram(terminal).empty()) continue;
    // The first installed terminal is remembered, so that when every start fails the report names
    // it and not a missing preferred one.
    if (firstFound.empty()) firstFound = terminal;
    const TerminalCommand t = TerminalInvocation(terminal, command);
    if (launcher_.StartDetached(t.program, t.arguments, {})) return true;
  }
  // No terminal on the search path at all is reported as a missing x-terminal-emulator.
  if (firstFound.empty())
    return Fail(LaunchFailure::Kind::kNoTerminal, "x-terminal-emulator", command);
  return Fail(LaunchFailure::Kind::kNotStarted, firstFound, command);
}

}  // namespace quillet
