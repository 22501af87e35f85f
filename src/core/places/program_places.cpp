#include "core/places/program_places.h"

#include <filesystem>

namespace quillet {

ProgramPlaces DecidePlaces(const ProgramFolderFacts& facts, const XdgFolders& xdg,
                           const std::string& helperFromProgram) {
  ProgramPlaces out;
  out.programPath = facts.programPath;
  const std::size_t slash = facts.programPath.rfind('/');
  out.programDirectory = slash == std::string::npos ? "." : facts.programPath.substr(0, slash);
  if (out.programDirectory.empty()) out.programDirectory = "/";

  // A writable folder alone does not make a portable copy: root may write to
  // /usr/bin, and an unpacked package tree is writable by whoever unpacked it.
  out.portable = facts.writable && (facts.portableMarker || facts.earlierPortableFiles);
  if (out.portable) {
    out.helperDirectory = out.dataDirectory = out.scriptDirectory = out.programDirectory;
    return out;
  }
  out.helperDirectory = facts.installedHelpers
                            ? (std::filesystem::path(out.programDirectory) / helperFromProgram)
                                  .lexically_normal()
                                  .string()
                            : out.programDirectory;
  while (out.helperDirectory.size() > 1 && out.helperDirectory.back() == '/') {
    out.helperDirectory.pop_back();
  }
  // Without any home folder there is nowhere of the user's own; the files
  // then stay beside the program, where writing them simply fails.
  out.dataDirectory = xdg.dataHome.empty() ? out.programDirectory : xdg.dataHome + "/quillet";
  out.scriptDirectory = xdg.runtimeDir.empty() ? out.dataDirectory : xdg.runtimeDir + "/quillet";
  return out;
}

std::string DescribePlaces(const ProgramPlaces& places) {
  if (places.portable)
    return "portable copy in " + places.programDirectory + "; its files stay there";
  return "installed in " + places.programDirectory + "; the user's files go to " +
         places.dataDirectory + ", updates come from the package manager";
}

}  // namespace quillet
