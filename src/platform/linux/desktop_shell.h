#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/platform/process_launcher.h"
#include "core/platform/shell.h"

namespace quillet {

// Why something could not be opened, for telling the user what to install.
struct LaunchFailure {
  enum class Kind {
    kNoTerminal,  // no terminal emulator installed
    kNoOpener,    // xdg-open (xdg-utils) missing
    kNotStarted,  // the program was there but could not be started
  };
  Kind kind;
  std::string program;  // what was tried (kNotStarted), or what is missing
  std::string target;   // the command, address or file that was to be opened
};

using LaunchFailureObserver = std::function<void(const LaunchFailure&)>;

// The freedesktop shell: xdg-open for addresses and files, the first terminal
// emulator found for consoles. Everything starts detached through `launcher`;
// each launch that fails is also handed to the observer, when one is set.
class DesktopShell final : public Shell {
 public:
  explicit DesktopShell(ProcessLauncher& launcher) : launcher_(launcher) {}
  void SetFailureObserver(LaunchFailureObserver observer) { observer_ = std::move(observer); }

  bool OpenUrl(const std::string& url) override;
  // As a double-click in a file manager: a .desktop launcher starts its
  // program, a program file runs (an ELF executable or a script with a "#!"
  // line, executable for us), and anything else - a document that merely has
  // the executable bit, a script without "#!" - opens in its default
  // program, as does a program that fails to start.
  bool OpenFile(const std::string& path) override;
  bool OpenTerminal(const std::string& command) override;

 private:
  bool OpenWithDefault(const std::string& target);
  bool Fail(LaunchFailure::Kind kind, const std::string& program, const std::string& target);

  ProcessLauncher& launcher_;
  LaunchFailureObserver observer_;
};

// How a terminal emulator is asked to run a program with its arguments.
struct TerminalCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// The terminal invocation that runs `command` through /bin/sh and then keeps
// an interactive shell open, like "cmd /k"; `terminal` is the emulator's name.
TerminalCommand TerminalInvocation(const std::string& terminal, const std::string& command);

// True for a regular file we may execute that the system knows how to run:
// an ELF executable or a script starting with "#!".
bool IsRunnableProgram(const std::string& path);

}  // namespace quillet
