#pragma once

// What a fresh login shell of the user finds of Java: the java and javac it
// would run, JAVA_HOME, CLASSPATH, every javac along PATH and, when asked
// for, their versions and a one-class program compiled and run in a
// temporary folder. The set-up uses the quick form to see which javac the
// next login runs; the doctor uses the full form.

#include <vector>

#include "core/platform/event_pump.h"
#include "core/platform/process_runner.h"
#include "core/text/text.h"

namespace quillet {

struct JavaFacts {
  bool complete = false;  // the script ran to its end
  Text path;
  bool javaHomeSet = false;
  Text javaHome;
  bool javaHomeIsJdk = false;  // JAVA_HOME/bin/javac is a program
  Text javaHomeJavacReal;      // that javac, links resolved
  Text javac;                  // the javac a command line runs; empty: none
  Text javacReal;
  Text java;
  Text javaReal;
  std::vector<Text> javacOnPath;  // every javac along PATH, in PATH order
  bool classPathSet = false;
  Text classPath;
  // Full form only.
  Text javacVersion;
  Text javaVersion;
  int compileStatus = -1;  // -1: not run
  Text compileOutput;
  int runStatus = -1;
  Text runOutput;
};

// The POSIX shell script that prints the facts as "@key value" lines. The
// full form also runs the versions and the program.
Text JavaFactsScript(bool full);

// The facts in the script's output; lines that are not the script's own are
// ignored, so a partial output gives partial facts with `complete` false.
JavaFacts ParseJavaFacts(const Text& output);

// Runs the script through `loginShell` (a runner that starts the user's
// next login) and reads its output.
JavaFacts GatherJavaFacts(ProcessRunner& loginShell, EventPump& pump, bool full);

// The program the doctor compiles, and what it prints first.
Text DoctorProgramGreeting();  // "Hello, Java "

}  // namespace quillet
