#pragma once

// The settings that can be changed without rebuilding the program: one name
// each, written "name = value" in a settings file and "--name value" on the
// command line, checked the same way wherever it comes from.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"

namespace quillet {

struct SettingName {
  std::string name;       // "account-url"
  std::string valueName;  // "URL", for the usage text
  std::string help;       // one line
  bool secret = false;    // its value is never shown (the application key)
};

// Every setting, in the order the usage text lists them.
const std::vector<SettingName>& SettingNames();

bool IsSettingName(std::string_view name);

// Checks `value` and stores it in `settings`. Empty when it was stored;
// otherwise what is wrong with it, for a message that names the setting.
std::string ApplySetting(Settings& settings, std::string_view name, std::string_view value);

// The value a setting has in `settings` (empty for an unknown name).
std::string SettingValue(const Settings& settings, std::string_view name);

}  // namespace quillet
