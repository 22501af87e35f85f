#pragma once

// quillet-server's configuration file: the options of its command line, one
// "name = value" per line, the name without its dashes ("port = 18080",
// "db = /var/lib/quillet-server/quillet-server.db"); an option that takes no
// value is "name = yes" or "name = no". The installed service reads
// /etc/quillet/server.conf; the command line overrides the file, option by
// option.
//
// The file is turned into command-line arguments and read by the same
// parser as the command line, so both accept exactly the same options and
// values. Each line is checked on its own first, so that a bad one is named
// by file and line.

#include <string>
#include <string_view>
#include <vector>

#include "server_options.h"

namespace quillet::server {

inline constexpr const char kSystemServerConfigFile[] = "/etc/quillet/server.conf";

// The arguments a configuration file stands for, in its order
// ("--port=18080"), and every unusable line as "file:line: what is wrong".
struct ConfigFileArguments {
  std::vector<std::string> args;
  std::vector<std::string> problems;
};

// `text` as read from `fileName` (the name is only used in messages).
ConfigFileArguments ArgumentsOfConfigFile(const std::string& fileName, std::string_view text);

// What a start of the service is given: its command line and, when it runs
// as an installed copy, the system configuration file to read unless
// "--config FILE" or "--no-config" says otherwise (empty: none).
struct ServerStart {
  std::vector<std::string> commandLine;
  std::string defaultConfigFile;
};

struct ServerStartOptions {
  ParsedOptions options;
  std::string configFile;  // the file that was read; empty when none
  // Not empty: the configuration file is unusable (missing when it was
  // named, unreadable, or bad lines), one problem per entry. The command
  // line's own errors stay in options.error.
  std::vector<std::string> configProblems;
};

// Reads the configuration file the start asks for and parses its options
// followed by the command line's.
ServerStartOptions ParseServerStart(const ServerStart& start);

// The command line's help: the options' table and the two about the file.
std::string ServerUsageWithConfigFile();

// The system file for an installed copy; empty for a portable one (the
// build folder, an unpacked archive: the program's folder holds the
// portable marker), which only reads a file named with --config.
std::string DefaultServerConfigFileFor(const std::string& programFolder);

// The same for the running executable.
std::string DefaultServerConfigFile();

}  // namespace quillet::server
