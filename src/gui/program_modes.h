#pragma once

// The program's modes without windows ("quillet --java-doctor"): each
// subsystem that has some adds them in program_modes.cpp.

#include <vector>

#include "core/settings/command_line.h"

namespace quillet {

std::vector<ProgramMode> ProgramModes();

}  // namespace quillet
