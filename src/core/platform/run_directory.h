#pragma once

#include <string>

namespace quillet {

// Where the program lives: the folder that holds the program file, and the
// folders where it keeps data.dll, QuickTools and its helper script. A
// portable copy keeps all of them beside the program (what the defaults
// say); an installed one puts the user's files into the user's own folders
// (core/places). Native file-system bytes, without a trailing separator.
class RunDirectory {
 public:
  virtual ~RunDirectory() = default;
  virtual std::string Directory() const = 0;
  // The full path of the program file itself.
  virtual std::string ProgramPath() const = 0;
  // data.dll and the QuickTools folder.
  virtual std::string DataDirectory() const { return Directory(); }
  // The restart script.
  virtual std::string ScriptDirectory() const { return Directory(); }
  // The programs the program runs by name (systeminfo).
  virtual std::string HelperDirectory() const { return Directory(); }
  // False when the package manager, not the program, brings new versions.
  virtual bool SelfUpdate() const { return true; }
};

}  // namespace quillet
