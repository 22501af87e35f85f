/*
 * Turns the argument list into a CommandLine and writes the --help text. ParseCommandLine walks
 * the arguments once. The fixed flags set booleans, and a mode name takes every later argument and
 * ends the walk. Any other argument must be --config or a known setting, with its value after "="
 * or in the next argument. Only the first problem is kept, but parsing goes on after it, so a
 * later --help or --version is still seen. CommandLineUsage lists the settings with their
 * defaults, then the fixed options and the modes, each laid out by AddLine.
 */
#include "core/settings/command_line.h"

#include "core/settings/setting_names.h"

namespace quillet {

namespace {

// Counted from the start of the line, the two leading spaces included.
constexpr std::size_t kHelpColumn = 26;

void AddLine(std::string& out, const std::string& left, const std::string& help) {
  std::string line = "  " + left;
  // A left part that already reaches the column, say a 30-character synopsis, gets two spaces
  // instead, so the help never runs into it.
  line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
  out += line + help + "\n";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::vector<ProgramMode>& modes) {
  CommandLine out;
  // Later problems are still checked, but only the first message is kept.
  const auto fail = [&out](std::string message) {
    if (out.error.empty()) out.error = std::move(message);
  };
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg == "--version") {
      out.version = true;
      continue;
    }
    if (arg == "--no-config") {
      out.noConfig = true;
      continue;
    }
    const ProgramMode* mode = nullptr;
    // The loop does not stop at a match, so with two modes of the same name the last one wins.
    for (const ProgramMode& candidate : modes) {
      if (arg == candidate.name) mode = &candidate;
    }
    if (mode != nullptr) {
      out.mode = mode->name;
      // Everything after the mode name, even --help or a setting, goes to the mode unparsed.
      out.modeArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    }

    // "--name value" or "--name=value".
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    // Only an argument starting with "--" is split, and only at its first "=": "--app-id=10000"
    // gives name "--app-id" and value "10000", and a value may itself hold "=".
    if (const std::size_t equals = arg.find('=');
        arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    const bool isConfig = name == "--config";
    const bool isSetting = name.rfind("--", 0) == 0 && IsSettingName(name.substr(2));
    if (!isConfig && !isSetting) {
      fail("unknown argument \"" + arg + "\"");
      continue;
    }
    if (!hasValue) {
      // A setting name as the last argument has no value; after this the loop ends on its own.
      if (k + 1 >= args.size()) {
        fail(name + " needs a value");
        continue;
      }
      // The next argument is taken whatever it looks like, so "--app-id --help" gives app-id the
      // value "--help" and --help is never seen as a flag.
      value = args[++k];
    }
    if (isConfig) {
      // The empty name is reported but still stored.
      if (value.empty()) fail("--config needs a file name");
      out.configFile = value;
    } else {
      out.settings.push_back({name.substr(2), value});
    }
  }
  if (out.noConfig && !out.configFile.empty()) fail("--config and --no-config exclude each other");
  return out;
}

std::string CommandLineUsage(const Settings& defaults, const std::string& systemSettingsFile,
                             const std::vector<ProgramMode>& modes) {
  std::string out = "Usage: quillet [options]\n";
  for (const ProgramMode& mode : modes) {
    out += "  or:  quillet [options] " + (mode.synopsis.empty() ? mode.name : mode.synopsis) + "\n";
  }
  out +=
      "\nQuillet, a toolbox for Java learners. Its settings come from the build, then\n"
      "from " +
      systemSettingsFile +
      ", then from the user's\n"
      "$XDG_CONFIG_HOME/quillet/quillet.conf (~/.config/quillet/quillet.conf), then\n"
      "from these options. A settings file holds \"name = value\" lines with the\n"
      "names of the options.\n\n";
  for (const SettingName& setting : SettingNames()) {
    std::string help = setting.help;
    // A secret setting's default is left out of the text.
    if (!setting.secret) help += " (default: " + SettingValue(defaults, setting.name) + ")";
    AddLine(out, "--" + setting.name + " " + setting.valueName, help);
  }
  out += "\n";
  AddLine(out, "--config FILE", "read only FILE, not the settings files above");
  AddLine(out, "--no-config", "read no settings file");
  AddLine(out, "--help", "show this text and end");
  AddLine(out, "--version", "show the version and end");
  if (!modes.empty()) {
    out += "\nModes (instead of the windows; the arguments after one are its own):\n\n";
    for (const ProgramMode& mode : modes) {
      AddLine(out, mode.synopsis.empty() ? mode.name : mode.synopsis, mode.help);
    }
  }
  return out;
}

}  // namespace quillet
