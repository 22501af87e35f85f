#pragma once

// Where the Java set-up has to write so that every session of the user sees
// it. Each login shell reads its own start-up files: bash the first of
// ~/.bash_profile, ~/.bash_login and ~/.profile that it finds, sh/dash (and
// ksh) ~/.profile, zsh ~/.zprofile and not /etc/profile; a graphical session
// started by systemd takes environment.d files. The system scope has the
// same three kinds under /etc.

#include <string>
#include <vector>

#include "core/platform/environment_backend.h"

namespace quillet {

struct ProfileLocations {
  // The system's files live under this folder ("/" on a real machine; tests
  // and trial runs point it elsewhere so the real /etc is never touched).
  std::string root = "/";
  std::string home;        // empty: $HOME
  std::string configHome;  // empty: $XDG_CONFIG_HOME, else home/.config
  std::string stateHome;   // empty: $XDG_STATE_HOME, else home/.local/state
};

// The locations of this process: the root from $QUILLET_PROFILE_ROOT (when
// set), the rest from the environment.
ProfileLocations ProfileLocationsFromEnvironment();
// `locations` with every empty folder filled in from the environment.
ProfileLocations Resolved(ProfileLocations locations);

enum class TargetKind {
  kOwnScript,     // a shell script of ours (the system's profile folder)
  kBlock,         // a marked block inside a shell start-up file of the user's or the system's
  kEnvironmentD,  // an environment.d file of ours (graphical sessions)
};

struct ProfileTarget {
  std::string path;
  TargetKind kind;
  std::string readBy;  // who reads it, for telling the user (UTF-8): "bash", "sh、dash", ...
};

// The files of a scope, the one the store is read from first. Decided from
// what exists now: which of bash's files the user has (a ~/.bash_profile
// that sources ~/.profile needs no block of its own), and whether zsh is a
// shell of this system (listed in <root>/etc/shells) or the user has a
// ~/.zprofile.
std::vector<ProfileTarget> ProfileTargets(const ProfileLocations& resolved, EnvironmentScope scope);

// The folder of our own that keeps the scope's undo records.
std::string UndoFolder(const ProfileLocations& resolved, EnvironmentScope scope);

// True when the shell start-up text `script` sources the user's ~/.profile
// (". ~/.profile", "source $HOME/.profile", ...), outside comments.
bool SourcesProfile(const std::string& script, const std::string& home);

// The shells whose start-up files the set-up writes: the Bourne family and
// zsh. `shell` is a path or a name.
bool IsProfileShell(const std::string& shell);
bool IsZsh(const std::string& shell);

// When the root is not "/", the system files a login shell of `shell` would
// read, had the root been the real one; nothing for "/".
std::vector<std::string> RedirectedSystemProfiles(const ProfileLocations& resolved,
                                                  const std::string& shell);

}  // namespace quillet
