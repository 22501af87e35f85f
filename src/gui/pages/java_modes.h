#pragma once

// The Java modes of the command line, run without a window:
//   quillet --java-doctor [--shell SHELL]
//   quillet --java-setup JDK_FOLDER [--user|--system]
//   quillet --java-undo [--user|--system]
// They go through the same code as the Java page's buttons; what the page
// would show in a dialog is printed, and a question is asked on the terminal
// (without one, the answer is the dialog's first button: go on). The
// system's files are written under $QUILLET_PROFILE_ROOT when it is set.

#include <cstdio>
#include <string>
#include <vector>

#include "core/settings/command_line.h"

namespace quillet {

// The three modes for the program's command line.
std::vector<ProgramMode> JavaModes();

// Runs the mode `name` ("--java-doctor", ...) with the arguments after it.
// The doctor exits with 0 when the next login gets a working JDK and 1 when
// not; set-up and undo with 0 when they changed the files; every mode with 2
// for arguments it cannot use.
int RunJavaMode(const std::string& name, const std::vector<std::string>& arguments, std::FILE* out,
                std::FILE* in);

}  // namespace quillet
