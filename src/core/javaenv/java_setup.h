#pragma once

#include <vector>

#include "core/javaenv/environment_store.h"
#include "core/javaenv/java_facts.h"
#include "core/javaenv/java_probe.h"
#include "core/platform/environment_backend.h"
#include "core/platform/event_pump.h"
#include "core/platform/jdk_locator.h"
#include "core/platform/process_runner.h"
#include "core/text/text.h"

namespace quillet {

// Button flags, results and icons of the set-up's dialogs.
namespace setup_dialog {
inline constexpr int kOkButton = 1;
inline constexpr int kYesButton = 2;
inline constexpr int kNoButton = 4;
inline constexpr int kOkPressed = 1;
inline constexpr int kYesPressed = 6;
inline constexpr int kErrorIcon = 0xFFF9;
inline constexpr int kSuccessIcon = 0xFFF8;
inline constexpr int kInformationIcon = 0xFFFD;
}  // namespace setup_dialog

// Shows a modal message over the main window and returns the pressed
// button's identifier (1 OK, 6 Yes, 7 No, ...), -1 when no dialog could be
// shown.
class TaskMessagePresenter {
 public:
  virtual ~TaskMessagePresenter() = default;
  virtual int ShowTaskMessage(const Text& mainInstruction, const Text& title, const Text& content,
                              int buttons, int icon) = 0;
};

// The environment page as the set-up sees it: the JDK path box and the two
// labels the probe writes.
class JavaEnvironmentPage : public ProbeSink {
 public:
  virtual Text JdkPath() const = 0;
  virtual Text JavaStatus() const = 0;
};

// The services the set-up works with; the GUI and the command line build
// them once.
struct JavaSetupServices {
  ProcessRunner& runner;      // the program's own commands (systeminfo)
  ProcessRunner& loginShell;  // a fresh login shell of the user: what the next login finds
  EventPump& pump;
  EnvironmentBackend& environment;
  JdkLocator& jdks;
  TaskMessagePresenter& messages;
  // Where the set-up writes and what undo brings back.
  EnvironmentScope scope = EnvironmentScope::kSystem;
};

Text JdkPathPlaceholder();    // "Jdk 路径..", the path box's initial content
Text JdkFolderDialogTitle();  // "jdk文件夹", the browse button's folder dialog
// The values written: CLASSPATH, and Path after the current Path.
Text JavaClassPathValue();
Text JavaPathValue(const Text& currentPath);
// Path with the JDK's entries first, the rest in its order without them.
Text JavaFirstPathValue(const Text& currentPath);

// The system scope when this user may write it, the user's own otherwise.
EnvironmentScope ChooseSetupScope(EnvironmentBackend& environment);

// Writes JAVA_HOME (the path box's content as it is), CLASSPATH and Path in
// the services' scope, keeping a copy of the previous store for
// UndoJavaSetup, then shows the probing texts and probes again. False when a
// write failed; the store is then as it was before.
bool ConfigureJavaEnvironment(const JavaSetupServices& services, JavaEnvironmentPage& page);

enum class SetupOutcome {
  kBadPath,       // placeholder or empty path: error shown, nothing written
  kNotAJdk,       // no bin/javac in the folder: error shown, nothing written
  kUnkeptFolder,  // the folder's name would not reach the sessions unchanged
  kDeclined,      // Java already configured and the user did not press OK
  kWriteFailed,   // the store could not be written: error shown, nothing changed
  kConfigured,    // written; the user was told where and what the next login finds
};

// The set-up button: the checks with their dialogs, the set-up, then a
// message naming the files written and when they take effect, with what a
// fresh login shell now finds. When that login would run another javac than
// the chosen JDK's, the message says so and offers to put the JDK first on
// Path.
SetupOutcome OnSetupButtonClicked(const JavaSetupServices& services, JavaEnvironmentPage& page);

enum class UndoOutcome {
  kNothingToUndo,  // no set-up kept to undo: said so
  kFailed,         // a file could not be put back: error shown
  kUndone,         // the files are as before the last set-up; probed again
};

// The undo button: brings back the services' scope as it was before the
// last set-up, byte for byte, tells the user and probes again.
UndoOutcome UndoJavaSetup(const JavaSetupServices& services, JavaEnvironmentPage& page);

// Where the folder dialog should start: the first installed JDK found, or
// empty text for the dialog's own default.
Text JdkDialogStartFolder(JdkLocator& jdks);

}  // namespace quillet
