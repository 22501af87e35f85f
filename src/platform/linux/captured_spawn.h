#pragma once

// Starting a child whose output this program reads through one pipe; shared
// by the command interpreter runner and the login-shell runner.

#include <memory>
#include <string>
#include <vector>

#include "core/platform/process_runner.h"

namespace quillet {

struct CapturedSpawn {
  std::string program;            // absolute path
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> environment;
  // The descriptor the pipe's write end becomes in the child. With 1 the
  // child's standard output and standard error both go into the pipe; with
  // any other number those two go to /dev/null and only what the child
  // sends to this descriptor is read.
  int outputDescriptor = 1;
};

// Starts the child with standard input on /dev/null and SIGPIPE at its
// default; nothing when it could not be started.
std::unique_ptr<CapturedProcess> SpawnCaptured(const CapturedSpawn& spawn);

// The arguments after "/bin/sh" that run `command` (UTF-8) the way the
// Windows command interpreter would: a command whose first word is a plain
// name the shell does not know gets the interpreter's "'name' 不是内部或外部
// 命令..." answer on standard error and status 127.
std::vector<std::string> InterpreterArguments(const std::string& command);

// This process's environment, as "NAME=value" strings.
std::vector<std::string> OwnEnvironment();

}  // namespace quillet
