/*
 * Gathers the facts the core needs to decide where the program keeps its files on Linux: what the
 * running program's folder holds and allows, and the user's XDG folders, with the home folder
 * taken from HOME or else the passwd entry. FindProgramPlaces hands both to DecidePlaces.
 * CreateUserFolders then makes the data and script folders of an installed copy, each new level
 * owner-only, and does nothing for a portable copy.
 */
#include "platform/linux/program_places_linux.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/quicktools/quick_tools.h"
#include "core/startup/remembered_account.h"
#include "platform/linux/executable_run_directory.h"
#include "quillet/install_layout.h"

namespace quillet {

namespace {

// lstat, not stat: a link counts as present even when what it points to is missing.
bool Exists(const std::string& path) {
  struct stat facts {};
  return lstat(path.c_str(), &facts) == 0;
}

// stat follows links, so a link to a folder counts as a folder here.
bool IsFolder(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // Room for the passwd entry's strings; when it is too small the call fails and the home stays
  // empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  // Empty when neither HOME nor the passwd entry names a folder.
  return {};
}

// mkdir -p, each new level owner-only.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string sofar;
  std::size_t at = 0;
  while (at != std::string::npos) {
    // The search starts one past the last slash, so each pass adds one level: "/a/b" gives "/a",
    // then "/a/b" (find returns npos and substr takes the rest), and the loop ends.
    at = path.find('/', at + 1);
    sofar = path.substr(0, at);
    if (sofar.empty() || IsFolder(sofar)) continue;
    // EEXIST is accepted because the level may have appeared meanwhile or be a non-folder; the
    // final check decides. Levels that already exist keep their own mode.
    if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // Fails when the whole path is still not a folder, for instance a file stands there.
  return IsFolder(path);
}

}  // namespace

XdgFolders CurrentXdgFolders() {
  return XdgFoldersFrom(
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      HomeFolder());
}

ProgramFolderFacts ProgramFolderFactsOf(const std::string& programPath,
                                        const std::string& helperFromProgram) {
  ProgramFolderFacts facts;
  facts.programPath = programPath;
  const std::size_t slash = programPath.rfind('/');
  // "/opt/q/quillet" gives "/opt/q", a bare "quillet" gives ".", and "/quillet" gives "", which
  // becomes "/".
  std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  if (folder.empty()) folder = "/";
  // access checks with the real user id, so this is whether this user may add files beside the
  // program.
  facts.writable = access(folder.c_str(), W_OK) == 0;
  facts.portableMarker = Exists(folder + "/" + kPortableMarkerName);
  // An account file or a quick-tools folder beside the program shows it was used as a portable
  // copy before.
  facts.earlierPortableFiles =
      Exists(folder + "/" + kAccountFileName) || Exists(QuickToolsFolder(folder));
  facts.installedHelpers = IsFolder(folder + "/" + helperFromProgram);
  return facts;
}

ProgramPlaces FindProgramPlaces() {
  const ExecutableRunDirectory self;
  return DecidePlaces(ProgramFolderFactsOf(self.ProgramPath(), install::kHelpersFromProgram),
                      CurrentXdgFolders(), install::kHelpersFromProgram);
}

std::vector<std::string> CreateUserFolders(const ProgramPlaces& places) {
  std::vector<std::string> failed;
  // A portable copy makes nothing, so the empty list means nothing failed.
  if (places.portable) return failed;
  for (const std::string& folder : {places.dataDirectory, places.scriptDirectory}) {
    if (!MakeFolders(folder)) failed.push_back(folder);
  }
  return failed;
}

}  // namespace quillet
