#pragma once

// The program's places on this system: the facts about the running program's
// folder and the user's XDG folders, handed to the core's decision.

#include <string>
#include <vector>

#include "core/places/program_places.h"
#include "core/places/xdg_folders.h"

namespace quillet {

// From the environment; the home folder from HOME, else the passwd entry.
XdgFolders CurrentXdgFolders();

// What the folder of `programPath` holds and allows.
ProgramFolderFacts ProgramFolderFactsOf(const std::string& programPath,
                                        const std::string& helperFromProgram);

// The places of the running program (/proc/self/exe).
ProgramPlaces FindProgramPlaces();

// Makes the user's folders of an installed copy, readable by the owner only
// (data.dll may hold a password). A portable copy needs none. Gives the
// folders that could not be made (none when all are there), so the log can
// name the one at fault; the files that would go there then fail one by one.
std::vector<std::string> CreateUserFolders(const ProgramPlaces& places);

}  // namespace quillet
