/*
 * Builds and reads back the updater's argument list. The two functions must list the fields in the
 * same order, with kUpdaterProtocol first.
 */
#include "core/update/updater_command_line.h"

namespace quillet {

std::vector<std::string> UpdaterArguments(const UpdaterWords& words) {
  return {kUpdaterProtocol,   words.fileList,          words.targetDirectory, words.description,
          words.startProgram, words.signedDescription, words.signature};
}

std::optional<UpdaterWords> ParseUpdaterArguments(const std::vector<std::string>& arguments) {
  // Any other count or protocol word gives nullopt, so the whole list is refused.
  if (arguments.size() != 7 || arguments[0] != kUpdaterProtocol) return std::nullopt;
  return UpdaterWords{arguments[1], arguments[2], arguments[3],
                      arguments[4], arguments[5], arguments[6]};
}

}  // namespace quillet
