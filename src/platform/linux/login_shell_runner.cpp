#include "platform/linux/login_shell_runner.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/text/encodings.h"
#include "platform/linux/captured_spawn.h"
#include "platform/linux/profile_targets.h"

namespace quillet {
namespace {

// The descriptor the command writes to; the start-up files' own output goes
// to /dev/null. Low descriptors are left to the start-up files' own use.
constexpr int kOutputDescriptor = 7;

// Runs inside the login shell after its start-up files, in any shell of the
// Bourne family or zsh: takes the pipe back as its output, sources the
// stand-ins for redirected system files, then hands over to /bin/sh.
constexpr const char* kWrapper =
    "exec 1>&7 2>&7 7>&-\n"
    "k=$1; shift\n"
    "while [ \"$k\" -gt 0 ]; do if [ -r \"$1\" ]; then . \"$1\"; fi; shift; k=$((k-1)); done\n"
    "exec /bin/sh \"$@\"";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string LoginPath(unsigned uid, const std::string& loginDefs) {
  const std::string key = uid == 0 ? "ENV_SUPATH" : "ENV_PATH";
  std::string path = uid == 0 ? "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
                              : "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";
  std::ifstream in(loginDefs);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0 || line.size() <= key.size() ||
        (line[key.size()] != ' ' && line[key.size()] != '\t')) {
      continue;
    }
    std::string value = line.substr(line.find_first_not_of(" \t", key.size()));
    if (value.rfind("PATH=", 0) == 0) value = value.substr(5);
    if (!value.empty()) path = value;
  }
  return path;
}

LoginShellRunner::LoginShellRunner(LoginShellOptions options) : options_(std::move(options)) {
  const passwd* pw = ::getpwuid(::geteuid());
  user_ = pw != nullptr ? pw->pw_name : Env("USER");
  userShell_ = options_.shell;
  if (userShell_.empty() && pw != nullptr && pw->pw_shell != nullptr) userShell_ = pw->pw_shell;
  if (userShell_.empty()) userShell_ = "/bin/sh";
  shell_ = IsProfileShell(userShell_) && ::access(userShell_.c_str(), X_OK) == 0 ? userShell_
                                                                                 : "/bin/sh";
  home_ = !options_.home.empty() ? options_.home : Env("HOME");
  if (home_.empty() && pw != nullptr) home_ = pw->pw_dir;
  path_ = !options_.path.empty() ? options_.path : LoginPath(::geteuid());
  ProfileLocations root;
  root.root = options_.systemRoot;
  extraProfiles_ = RedirectedSystemProfiles(root, shell_);
}

LoginShellOptions LoginOptionsFor(const ProfileLocations& resolved) {
  LoginShellOptions options;
  options.home = resolved.home;
  options.systemRoot = resolved.root;
  return options;
}

unsigned LoginShellRunner::OutputCodePage() const { return kCodePageUtf8; }

std::unique_ptr<CapturedProcess> LoginShellRunner::StartCaptured(const Text& command) {
  CapturedSpawn spawn;
  spawn.program = shell_;
  spawn.argv = {
      shell_, "-l", "-c", kWrapper, "quillet-login", std::to_string(extraProfiles_.size())};
  spawn.argv.insert(spawn.argv.end(), extraProfiles_.begin(), extraProfiles_.end());
  const std::vector<std::string> args =
      InterpreterArguments(Utf16ToMultiByte(AnsiToUtf16(command), kCodePageUtf8));
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.environment = {"HOME=" + home_, "USER=" + user_, "LOGNAME=" + user_, "SHELL=" + shell_,
                       "PATH=" + path_};
  // The language is the session's too: messages come out as the user reads
  // them, and as UTF-8, which is what the capture converts.
  const std::string lang = Env("LANG");
  spawn.environment.push_back("LANG=" + (lang.empty() ? std::string("C.UTF-8") : lang));
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
    const std::string value = Env(name);
    if (!value.empty()) spawn.environment.push_back(std::string(name) + "=" + value);
  }
  spawn.outputDescriptor = kOutputDescriptor;
  return SpawnCaptured(spawn);
}

}  // namespace quillet
