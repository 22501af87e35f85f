/*
 * Runs a command line through /bin/sh with its output captured, with the runner's tool folder
 * placed in front of PATH, and checks whether a command's first word is a plain name. The command
 * text is converted to UTF-8 before it reaches the shell, matching the UTF-8 output code page.
 */
#include "platform/linux/shell_process_runner.h"

#include <vector>

#include "core/text/encodings.h"
#include "platform/linux/captured_spawn.h"

namespace quillet {
namespace {

// Bytes of 0x80 and up pass so UTF-8 names are allowed; shell metacharacters, quotes and spaces do
// not.
bool IsPlainNameByte(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '-' || c == '+' || c == '/';
}

std::vector<std::string> ChildEnvironment(const std::string& toolDirectory) {
  std::vector<std::string> env = OwnEnvironment();
  if (toolDirectory.empty()) return env;
  bool sawPath = false;
  for (std::string& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) {
      // Every PATH entry gets the tool folder first, e.g. "PATH=/usr/bin" becomes
      // "PATH=<tools>:/usr/bin".
      entry = "PATH=" + toolDirectory + ":" + entry.substr(5);
      sawPath = true;
    }
  }
  // Without any PATH the child still gets the tool folder plus the usual system folders.
  if (!sawPath) env.push_back("PATH=" + toolDirectory + ":/usr/local/bin:/usr/bin:/bin");
  return env;
}

}  // namespace

std::string CheckedCommandName(const std::string& command) {
  const auto start = command.find_first_not_of(" \t\r\n");
  // A blank command has no name.
  if (start == std::string::npos) return {};
  const auto end = command.find_first_of(" \t\r\n", start);
  std::string word = command.substr(start, end == std::string::npos ? end : end - start);
  // A leading '-' is refused so the word cannot be taken as an option.
  if (word[0] == '-') return {};
  for (unsigned char c : word) {
    if (!IsPlainNameByte(c)) return {};
  }
  return word;
}

ShellProcessRunner::ShellProcessRunner(std::string toolDirectory)
    : toolDirectory_(std::move(toolDirectory)) {}

unsigned ShellProcessRunner::OutputCodePage() const { return kCodePageUtf8; }

std::unique_ptr<CapturedProcess> ShellProcessRunner::StartCaptured(const Text& command) {
  CapturedSpawn spawn;
  spawn.program = "/bin/sh";
  spawn.argv = {"/bin/sh"};
  const std::vector<std::string> args =
      InterpreterArguments(Utf16ToMultiByte(AnsiToUtf16(command), kCodePageUtf8));
  spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
  spawn.environment = ChildEnvironment(toolDirectory_);
  return SpawnCaptured(spawn);
}

}  // namespace quillet
