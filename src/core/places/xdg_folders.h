#pragma once

// The user's own folders after the XDG base directory rules: a variable that
// is unset, empty or not an absolute path counts as unset, and the folder
// under the home folder stands in for it.

#include <functional>
#include <optional>
#include <string>

namespace quillet {

struct XdgFolders {
  std::string configHome;  // XDG_CONFIG_HOME or ~/.config; empty without either
  std::string dataHome;    // XDG_DATA_HOME or ~/.local/share; empty without either
  std::string runtimeDir;  // XDG_RUNTIME_DIR; empty when unset (it has no stand-in)
};

// `lookup` gives an environment variable (nullopt when unset); `home` is the
// user's home folder, empty when unknown.
XdgFolders XdgFoldersFrom(const std::function<std::optional<std::string>(const char* name)>& lookup,
                          const std::string& home);

}  // namespace quillet
