#pragma once

#include <string>

#include "core/platform/environment_backend.h"
#include "platform/linux/profile_targets.h"

namespace quillet {

// The system's environment stores as sessions see them. Each scope is a set
// of files (ProfileTargets): scripts and environment.d files of our own, and
// a marked block in start-up files of the user's or the system's, the rest
// of those files left alone. Every file of a scope gets the same variables;
// reading takes them from the scope's first file. Writes go through links
// to their targets, atomically there.
//
// Backup records each file of the scope, exactly as it is, in an undo
// record in a folder of our own (UndoFolder); Restore brings the newest
// record back byte for byte. A file the user changed since outside our block
// is not overwritten: only our block is put back as it was.
//
// While a scope holds no Path of its own, reading gives the reference
// "%PATH%" to the PATH sessions already have, so a set-up that appends to it
// extends that PATH instead of replacing it. Texts cross in code page 936;
// the files are UTF-8.
class ProfileEnvironmentBackend final : public EnvironmentBackend {
 public:
  explicit ProfileEnvironmentBackend(
      ProfileLocations locations = ProfileLocationsFromEnvironment());

  std::optional<std::vector<EnvironmentEntry>> Load(EnvironmentScope scope) override;
  bool Save(EnvironmentScope scope, const std::vector<EnvironmentEntry>& entries) override;
  bool Backup(EnvironmentScope scope) override;
  bool Restore(EnvironmentScope scope) override;
  bool CanRestore(EnvironmentScope scope) override;
  bool CanWrite(EnvironmentScope scope) override;
  std::vector<StoreFile> StoreFiles(EnvironmentScope scope) override;
  Text UnkeptFolderCharacters(const Text& folder) override;
  Text ProcessVariable(const Text& name) override;
  std::vector<Text> Arguments() override;
  Text CurrentDirectory() override;
  Text ModuleFile() override;
  Text CommandInterpreter() override;

  const ProfileLocations& Locations() const { return locations_; }
  // The scope's first file, the one reading takes the variables from.
  std::string FileOf(EnvironmentScope scope) const;

 private:
  ProfileLocations locations_;
};

}  // namespace quillet
