#include "server_config_file.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "core/places/program_places.h"
#include "core/settings/settings_text.h"

namespace quillet::server {
namespace {

// Options that are about the file or answer without running; a file that
// sets them means something else than it says.
bool OnlyOnCommandLine(const std::string& name) {
  return name == "config" || name == "no-config" || name == "help" || name == "version";
}

// Options that may be given more than once, each adding to a list.
constexpr const char* kListOptions[] = {"--trusted-proxy"};

bool IsYes(const std::string& value) { return value == "yes" || value == "true"; }
bool IsNo(const std::string& value) { return value == "no" || value == "false"; }

// Whether `args` alone are usable. --tls-cert and --tls-key must come
// together in the whole start, not on one line: a parse that stopped only
// at their pairing still took the line's value.
bool LineIsUsable(const ParsedOptions& parsed) {
  return parsed.error.empty() || parsed.tlsCertFile.empty() != parsed.tlsKeyFile.empty();
}

// One line as the argument it stands for; empty when it stands for none
// ("name = no"); the problem in `*problem` when it is unusable.
std::string ArgumentOfLine(const SettingsLine& line, std::string* problem) {
  if (line.name.front() == '-') {
    *problem = "write the option without its dashes, as in \"port = 18080\"";
    return {};
  }
  if (OnlyOnCommandLine(line.name)) {
    *problem = line.name + " is an option of the command line only";
    return {};
  }
  const std::string withValue = "--" + line.name + "=" + line.value;
  const ParsedOptions asValue = ParseServerOptions({withValue});
  if (LineIsUsable(asValue)) return withValue;

  // A switch without a value on the command line is "yes" or "no" here.
  const std::string asSwitch = "--" + line.name;
  if (ParseServerOptions({asSwitch}).error.empty()) {
    if (IsYes(line.value)) return asSwitch;
    if (IsNo(line.value)) return {};
    *problem = line.name + " wants yes or no, not \"" + line.value + "\"";
    return {};
  }
  *problem = asValue.error;
  return {};
}

struct FileChoice {
  std::string path;
  bool named = false;  // given with --config: it must exist
  std::vector<std::string> rest;
  std::string error;
};

FileChoice ChooseFile(const ServerStart& start) {
  FileChoice choice;
  choice.path = start.defaultConfigFile;
  const std::vector<std::string>& args = start.commandLine;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == "--no-config") {
      choice.path.clear();
      choice.named = false;
    } else if (arg == "--config" || arg.rfind("--config=", 0) == 0) {
      std::string value;
      if (arg == "--config") {
        if (k + 1 >= args.size()) {
          choice.error = "--config needs a value";
          return choice;
        }
        value = args[++k];
      } else {
        value = arg.substr(std::string("--config=").size());
      }
      if (value.empty()) {
        choice.error = "--config wants a file";
        return choice;
      }
      choice.path = value;
      choice.named = true;
    } else {
      choice.rest.push_back(arg);
    }
  }
  return choice;
}

}  // namespace

ConfigFileArguments ArgumentsOfConfigFile(const std::string& fileName, std::string_view text) {
  ConfigFileArguments out;
  for (const SettingsLine& line : SettingsLines(text)) {
    std::string problem = line.problem;
    std::string argument;
    if (problem.empty()) argument = ArgumentOfLine(line, &problem);
    if (!problem.empty()) {
      out.problems.push_back(SettingsLinePlace(fileName, line.number) + problem);
    } else if (!argument.empty()) {
      out.args.push_back(std::move(argument));
    }
  }
  return out;
}

ServerStartOptions ParseServerStart(const ServerStart& start) {
  ServerStartOptions out;
  FileChoice choice = ChooseFile(start);
  if (!choice.error.empty()) {
    out.options.error = choice.error;
    return out;
  }
  // The command line alone first: its own mistakes are named as such, and
  // --help and --version answer whatever the file holds.
  out.options = ParseServerOptions(choice.rest);
  const bool onlyAnswers = out.options.showHelp || out.options.showVersion;
  if (onlyAnswers || !LineIsUsable(out.options)) return out;
  if (choice.path.empty()) return out;

  SettingsFileText file = ReadSettingsFile(choice.path);
  if (file.state == SettingsFileState::kMissing) {
    if (choice.named) out.configProblems.push_back(choice.path + ": no such file");
    return out;
  }
  if (file.state == SettingsFileState::kUnreadable) {
    out.configProblems = std::move(file.problems);
    return out;
  }
  ConfigFileArguments fromFile = ArgumentsOfConfigFile(choice.path, file.text);
  if (!fromFile.problems.empty()) {
    out.configProblems = std::move(fromFile.problems);
    return out;
  }
  out.configFile = choice.path;
  std::vector<std::string> args = std::move(fromFile.args);
  // An option that adds to a list, named on the command line, replaces the
  // file's list instead of widening it: "the command line overrides".
  for (const char* listOption : kListOptions) {
    const std::string prefix = std::string(listOption) + "=";
    const auto names = [&](const std::string& arg) {
      return arg == listOption || arg.rfind(prefix, 0) == 0;
    };
    if (std::any_of(choice.rest.begin(), choice.rest.end(), names)) std::erase_if(args, names);
  }
  args.insert(args.end(), choice.rest.begin(), choice.rest.end());
  out.options = ParseServerOptions(args);
  return out;
}

std::string ServerUsageWithConfigFile() {
  // Laid out like the table's rows.
  const auto row = [](const std::string& left, const std::string& help) {
    return left + std::string(left.size() < 34 ? 34 - left.size() : 1, ' ') + help + "\n";
  };
  return ServerUsage() +
         row("  --config FILE", "read options from FILE, one \"name = value\" a line (default: " +
                                    std::string(kSystemServerConfigFile) + " when installed)") +
         row("  --no-config", "read no configuration file") +
         "The command line overrides the configuration file, option by option.\n";
}

std::string DefaultServerConfigFileFor(const std::string& programFolder) {
  if (access((programFolder + "/" + kPortableMarkerName).c_str(), F_OK) == 0) return {};
  return kSystemServerConfigFile;
}

std::string DefaultServerConfigFile() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return kSystemServerConfigFile;
  const std::string program(path, static_cast<std::size_t>(length));
  return DefaultServerConfigFileFor(program.substr(0, program.rfind('/')));
}

}  // namespace quillet::server
