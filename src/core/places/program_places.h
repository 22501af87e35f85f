#pragma once

// Where the program keeps its files. A portable copy (the build folder, an
// unpacked archive: a writable folder with the marker file, or with data.dll
// or QuickTools left there by an earlier run) keeps everything beside the
// program and updates itself. An installed copy (read-only, or without the
// marker) keeps the user's files in the user's XDG folders and leaves updates
// to the package manager.

#include <string>

#include "core/places/xdg_folders.h"
#include "core/platform/run_directory.h"

namespace quillet {

// The file beside the program that makes a writable folder a portable copy.
inline constexpr const char kPortableMarkerName[] = "quillet.portable";

// What the system says about the program's folder.
struct ProgramFolderFacts {
  std::string programPath;            // the running program file, absolute
  bool writable = false;              // this user may create files in its folder
  bool portableMarker = false;        // kPortableMarkerName is there
  bool earlierPortableFiles = false;  // data.dll or QuickTools is there
  bool installedHelpers = false;      // the installed helper folder exists
};

struct ProgramPlaces {
  bool portable = true;
  std::string programPath;
  std::string programDirectory;
  std::string helperDirectory;  // programs the program runs by name (systeminfo)
  std::string dataDirectory;    // data.dll and the QuickTools folder
  std::string scriptDirectory;  // the restart script
};

// `helperFromProgram` is the installed helper folder relative to the
// program's folder ("../lib/quillet").
ProgramPlaces DecidePlaces(const ProgramFolderFacts& facts, const XdgFolders& xdg,
                           const std::string& helperFromProgram);

// One line for the log: which kind of copy runs and where its files go.
std::string DescribePlaces(const ProgramPlaces& places);

// The run directory of a program whose places are decided.
class PlacedRunDirectory final : public RunDirectory {
 public:
  explicit PlacedRunDirectory(ProgramPlaces places) : places_(std::move(places)) {}
  std::string Directory() const override { return places_.programDirectory; }
  std::string ProgramPath() const override { return places_.programPath; }
  std::string DataDirectory() const override { return places_.dataDirectory; }
  std::string ScriptDirectory() const override { return places_.scriptDirectory; }
  std::string HelperDirectory() const override { return places_.helperDirectory; }
  bool SelfUpdate() const override { return places_.portable; }
  const ProgramPlaces& Places() const { return places_; }

 private:
  ProgramPlaces places_;
};

}  // namespace quillet
