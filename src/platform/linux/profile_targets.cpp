/*
 * Decides which files hold the Java environment for a scope, and where its undo journal lives.
 * Resolved fills unset locations from HOME and the XDG variables. ProfileTargets lists first the
 * file that reading takes from, then the start-up files particular shells reach, and last an
 * environment.d file. For the user scope it works out whether bash reads ~/.profile by scanning
 * bash's own start-up file for a "." or "source" line, using Words and Unquoted. System paths are
 * placed under root.
 */
#include "platform/linux/profile_targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/managed_file.h"

namespace quillet {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string Under(const std::string& root, const std::string& path) {
  // With root "/" a path is used as it is. Root "/tmp/r/" with "/etc/shells" gives
  // "/tmp/r/etc/shells".
  if (root.empty() || root == "/") return path;
  return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ZshListed(const std::string& root) {
  std::string shells;
  if (ReadWholeFile(Under(root, "/etc/shells"), shells) != FileRead::kRead) return false;
  std::size_t start = 0;
  while (start < shells.size()) {
    std::size_t end = shells.find('\n', start);
    if (end == std::string::npos) end = shells.size();
    const std::string line = shells.substr(start, end - start);
    start = end + 1;
    // Empty lines and comment lines are skipped; any listed shell whose base name is zsh counts.
    if (!line.empty() && line[0] != '#' && IsZsh(line)) return true;
  }
  return false;
}

// Words of one line of shell text: runs split at blanks and at the
// characters that end a command (; & | ( )), comments dropped. Braces stay
// in words: "${HOME}" is one.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    // A '#' starts a comment only at the beginning of a word, so "a#b" stays one word.
    if (c == '#' && word.empty()) break;
    if (c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string Unquoted(std::string word) {
  std::string out;
  for (char c : word) {
    // Every quote is dropped, so "\"$HOME/.profile\"" compares as $HOME/.profile.
    if (c != '"' && c != '\'') out += c;
  }
  return out;
}

}  // namespace

ProfileLocations Resolved(ProfileLocations l) {
  if (l.root.empty()) l.root = "/";
  if (l.home.empty()) l.home = Env("HOME");
  if (l.home.empty()) l.home = ".";
  if (l.configHome.empty()) l.configHome = Env("XDG_CONFIG_HOME");
  // A relative XDG value is not used, and the default under home takes over: XDG_CONFIG_HOME="cfg"
  // gives home + "/.config".
  if (l.configHome.empty() || l.configHome[0] != '/') l.configHome = l.home + "/.config";
  if (l.stateHome.empty()) l.stateHome = Env("XDG_STATE_HOME");
  if (l.stateHome.empty() || l.stateHome[0] != '/') l.stateHome = l.home + "/.local/state";
  return l;
}

ProfileLocations ProfileLocationsFromEnvironment() {
  ProfileLocations l;
  const std::string root = Env("QUILLET_PROFILE_ROOT");
  // QUILLET_PROFILE_ROOT moves every system path under another root.
  if (!root.empty()) l.root = root;
  return Resolved(l);
}

bool IsZsh(const std::string& shell) { return BaseName(shell) == "zsh"; }

bool IsProfileShell(const std::string& shell) {
  static const char* const kShells[] = {"sh",  "bash", "rbash", "dash",  "zsh",
                                        "ksh", "mksh", "lksh",  "ksh93", "posh"};
  const std::string name = BaseName(shell);
  for (const char* known : kShells) {
    if (name == known) return true;
  }
  return false;
}

bool SourcesProfile(const std::string& script, const std::string& home) {
  const std::string targets[] = {"~/.profile", "$HOME/.profile", "${HOME}/.profile",
                                 home + "/.profile"};
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::vector<std::string> words = Words(script.substr(start, end - start));
    start = end + 1;
    // Looks at each "." or "source" word together with the word after it. For example, "[ -f
    // ~/.profile ] && . ~/.profile" yields "." followed by "~/.profile", which matches.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] != "." && words[i] != "source") continue;
      const std::string file = Unquoted(words[i + 1]);
      // Only these literal spellings match; any other way of naming the same file is not
      // recognised.
      for (const std::string& t : targets) {
        if (file == t) return true;
      }
    }
  }
  return false;
}

std::vector<ProfileTarget> ProfileTargets(const ProfileLocations& l, EnvironmentScope scope) {
  std::vector<ProfileTarget> targets;
  if (scope == EnvironmentScope::kSystem) {
    targets.push_back({Under(l.root, "/etc/profile.d/quillet-java.sh"), TargetKind::kOwnScript,
                       "sh、dash、bash"});
    // zsh leaves /etc/profile alone; its own system file is the way in.
    if (IsFolder(Under(l.root, "/etc/zsh"))) {
      targets.push_back({Under(l.root, "/etc/zsh/zprofile"), TargetKind::kBlock, "zsh"});
    }
    targets.push_back({Under(l.root, "/etc/environment.d/quillet-java.conf"),
                       TargetKind::kEnvironmentD, "图形界面会话"});
    return targets;
  }
  const std::string profile = l.home + "/.profile";
  std::string bashFile = profile;
  // Takes the first readable one of .bash_profile and .bash_login, the order in which bash looks
  // for them. When neither is readable, bashFile stays ~/.profile.
  for (const char* name : {"/.bash_profile", "/.bash_login"}) {
    if (Readable(l.home + name)) {
      bashFile = l.home + name;
      break;
    }
  }
  std::string bashText;
  const bool bashReadsProfile =
      bashFile == profile ||
      (ReadWholeFile(bashFile, bashText) == FileRead::kRead && SourcesProfile(bashText, l.home));
  targets.push_back(
      {profile, TargetKind::kBlock, bashReadsProfile ? "sh、dash、bash" : "sh、dash"});
  // Bash's own start-up file gets a block only when it does not source ~/.profile.
  if (!bashReadsProfile) targets.push_back({bashFile, TargetKind::kBlock, "bash"});
  const std::string zprofile = l.home + "/.zprofile";
  // The user's .zprofile is a target when zsh is listed in /etc/shells under root or the file
  // already exists.
  if (ZshListed(l.root) || Readable(zprofile)) {
    targets.push_back({zprofile, TargetKind::kBlock, "zsh"});
  }
  targets.push_back({l.configHome + "/environment.d/quillet-java.conf", TargetKind::kEnvironmentD,
                     "图形界面会话"});
  return targets;
}

std::string UndoFolder(const ProfileLocations& l, EnvironmentScope scope) {
  // The system journal sits under root's /var/lib; the user journal sits under the state home.
  if (scope == EnvironmentScope::kSystem) return Under(l.root, "/var/lib/quillet/java-setup");
  return l.stateHome + "/quillet/java-setup";
}

std::vector<std::string> RedirectedSystemProfiles(const ProfileLocations& l,
                                                  const std::string& shell) {
  // For the default root the list is empty. Otherwise it holds the system file under root that
  // this kind of shell reads: zsh's zprofile, or else our profile.d script.
  if (l.root.empty() || l.root == "/") return {};
  if (IsZsh(shell)) return {Under(l.root, "/etc/zsh/zprofile")};
  return {Under(l.root, "/etc/profile.d/quillet-java.sh")};
}

}  // namespace quillet
