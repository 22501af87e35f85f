#pragma once

#include <string>
#include <vector>

#include "core/platform/process_runner.h"

namespace quillet {

struct LoginShellOptions {
  // Empty: the user's login shell from their passwd entry.
  std::string shell;
  // Empty: $HOME, else the passwd entry's home.
  std::string home;
  // Empty: the PATH login(1) starts a session with (ENV_PATH or ENV_SUPATH
  // of /etc/login.defs, their defaults when it has none).
  std::string path;
  // The profile root of the system's files ("/" or empty on a real
  // machine). Another root stands for the real one: after the shell's own
  // start-up files, the files under it that the system's start-up would have
  // read are sourced (RedirectedSystemProfiles).
  std::string systemRoot;
};

struct ProfileLocations;
// The login of the user whose files `resolved` names: their home, the root.
LoginShellOptions LoginOptionsFor(const ProfileLocations& resolved);

// Runs commands the way the user's next login would: a fresh login shell
// (`shell -l`) of the user, started with only what login(1) gives a session
// (HOME, USER, LOGNAME, SHELL, PATH and the program's language), so its
// start-up files decide the rest, not this program's environment. The
// command then runs through /bin/sh as ShellProcessRunner runs it, with the
// same answer for a command that cannot be found.
//
// Whatever the start-up files print goes nowhere: only the command's own
// output comes through the pipe. A login shell outside the Bourne family and
// zsh (fish, tcsh, nologin...) cannot run the command and reads none of the
// files the set-up writes; /bin/sh stands in for it then.
class LoginShellRunner final : public ProcessRunner {
 public:
  explicit LoginShellRunner(LoginShellOptions options = {});
  std::unique_ptr<CapturedProcess> StartCaptured(const Text& command) override;
  unsigned OutputCodePage() const override;

  // The user's login shell, and the one commands run in.
  const std::string& UserShell() const { return userShell_; }
  const std::string& Shell() const { return shell_; }
  bool RunsUserShell() const { return shell_ == userShell_; }
  const std::string& Home() const { return home_; }

 private:
  LoginShellOptions options_;
  std::string userShell_;
  std::string shell_;
  std::string home_;
  std::string user_;
  std::string path_;
  std::vector<std::string> extraProfiles_;
};

// The PATH login(1) gives a session of `uid`, read from `loginDefs`.
std::string LoginPath(unsigned uid, const std::string& loginDefs = "/etc/login.defs");

}  // namespace quillet
