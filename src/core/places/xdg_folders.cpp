/*
 * Turns an environment lookup and a home folder into the user's XDG folders. Each folder goes
 * through Folder: a set, absolute variable wins with its trailing slashes trimmed; otherwise the
 * fixed subfolder under an absolute home is used, or the folder stays empty.
 */
#include "core/places/xdg_folders.h"

namespace quillet {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Folder(const std::function<std::optional<std::string>(const char*)>& lookup,
                   const char* name, const std::string& home, const char* underHome) {
  const std::optional<std::string> value = lookup ? lookup(name) : std::nullopt;
  if (value && !value->empty() && value->front() == '/') return WithoutTrailingSlashes(*value);
  if (underHome == nullptr || home.empty() || home.front() != '/') return {};
  return WithoutTrailingSlashes(home) + "/" + underHome;
}

}  // namespace

XdgFolders XdgFoldersFrom(const std::function<std::optional<std::string>(const char* name)>& lookup,
                          const std::string& home) {
  XdgFolders out;
  out.configHome = Folder(lookup, "XDG_CONFIG_HOME", home, ".config");
  out.dataHome = Folder(lookup, "XDG_DATA_HOME", home, ".local/share");
  out.runtimeDir = Folder(lookup, "XDG_RUNTIME_DIR", home, nullptr);
  return out;
}

}  // namespace quillet
