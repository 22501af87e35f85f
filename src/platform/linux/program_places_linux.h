#pragma once

// The program's places on this system: the facts about the running program's
// folder and the user's XDG folders, handed to the core's decision.

#include <string>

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
// (data.dll may hold a password). A portable copy needs none. False when one
// could not be made; the files that would go there then fail one by one.
bool CreateUserFolders(const ProgramPlaces& places);

}  // namespace quillet
