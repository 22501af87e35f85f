#include "gui/program_modes.h"

namespace quillet {

std::vector<ProgramMode> ProgramModes() {
  std::vector<ProgramMode> modes;
  return modes;
}

}  // namespace quillet
