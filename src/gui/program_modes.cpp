/*
 * Collects the windowless modes into one list, moving each of the Java subsystem's modes in.
 */
#include "gui/program_modes.h"

#include "gui/pages/java_modes.h"

namespace quillet {

std::vector<ProgramMode> ProgramModes() {
  std::vector<ProgramMode> modes;
  for (ProgramMode& mode : JavaModes()) modes.push_back(std::move(mode));
  return modes;
}

}  // namespace quillet
