#pragma once

// What the updater believes of its command line: nothing but the signed
// description it was handed (words 6 and 7). It verifies that text again,
// exactly as the program did, and takes the file list, the description and
// the program to start from it; words that disagree with it are refused.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/clock.h"
#include "core/update/updater_command_line.h"

namespace quillet::updater {

struct HandedUpdateCheck {
  std::string_view publicKey;  // the update-public-key setting
  LocalDateTime now;
  // The file version of the installed program at an absolute path; empty
  // when it cannot be read.
  std::function<std::string(const std::string& path)> versionOf;
};

// The words to act on, every value from the verified text; nullopt with
// `error` (Chinese, UTF-8) set otherwise.
std::optional<UpdaterWords> VerifyHandedUpdate(const UpdaterWords& handed,
                                               const HandedUpdateCheck& check, std::string* error);

// True when `relativeName` inside `folder`, with every symbolic link on the
// way resolved, still lies inside the (resolved) folder. A name that does not
// exist counts as inside when its existing parent does.
bool StaysInsideFolder(const std::string& folder, const std::string& relativeName);

}  // namespace quillet::updater
