/*
 * Runs the Java doctor, set-up and undo from the command line. ParseMode checks the arguments.
 * Doctor mode gathers facts through the login shell, judges them, prints the report and exits 0 or
 * 1. Set-up and undo build the same JavaSetupServices the page uses. The page's dialogs and
 * controls are replaced by ConsoleMessages and ConsolePage, which print to `out` and read answers
 * from `in`.
 */
#include "gui/pages/java_modes.h"

#include <unistd.h>

#include <climits>

#include "core/javaenv/java_doctor.h"
#include "core/javaenv/java_setup.h"
#include "core/places/program_places.h"
#include "core/text/encodings.h"
#include "platform/linux/linux_jdk_locator.h"
#include "platform/linux/login_shell_runner.h"
#include "platform/linux/profile_environment_backend.h"
#include "platform/linux/program_places_linux.h"
#include "platform/linux/shell_process_runner.h"

namespace quillet {

namespace {

constexpr const char* kUsage =
    "用法：quillet --java-doctor [--shell 登录shell]\n"
    "      quillet --java-setup JDK文件夹 [--user|--system]\n"
    "      quillet --java-undo [--user|--system]\n";

// Text holds the program's narrow encoding; it is converted through UTF-16 to UTF-8 for the
// terminal.
std::string Utf8(const Text& text) {
  return text.empty() ? std::string() : Utf16ToMultiByte(AnsiToUtf16(text), kCodePageUtf8);
}

// Flushed at once, so a question is visible before fgets waits on `in`.
void Print(std::FILE* out, const Text& text) {
  const std::string utf8 = Utf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fflush(out);
}

// What the page's dialogs say, on the terminal.
class ConsoleMessages final : public TaskMessagePresenter {
 public:
  ConsoleMessages(std::FILE* out, std::FILE* in) : out_(out), in_(in) {}
  int ShowTaskMessage(const Text& mainInstruction, const Text& title, const Text& content,
                      int buttons, int) override {
    // The title goes in brackets before the main instruction, and each content line is indented by
    // two spaces; lines of a single space are dropped.
    Text shown = "\n[" + title + "] " + mainInstruction + "\n";
    for (const Text& line : TextSplit(content, "\n")) {
      if (line != " ") shown += "  " + line + "\n";
    }
    Print(out_, shown);
    // Without a No button there is nothing to decide, so the dialog counts as accepted with OK.
    if ((buttons & setup_dialog::kNoButton) == 0) return setup_dialog::kOkPressed;
    const int go =
        (buttons & setup_dialog::kYesButton) ? setup_dialog::kYesPressed : setup_dialog::kOkPressed;
    // With `in` not a terminal, nobody can answer, so the first button is taken and the terminal
    // says so.
    if (!::isatty(::fileno(in_))) {
      Print(out_, Gbk("  （不在终端上运行：按“") +
                      Gbk(go == setup_dialog::kYesPressed ? "是" : "确定") + Gbk("”继续）\n"));
      return go;
    }
    Print(out_, Gbk("  继续吗？[y/N] "));
    char line[64] = {};
    // End of input gives 7, and so does any answer that does not start with y or Y, so only an
    // explicit yes continues.
    if (std::fgets(line, sizeof line, in_) == nullptr) return 7;
    return (line[0] == 'y' || line[0] == 'Y') ? go : 7;
  }

 private:
  std::FILE* out_;
  std::FILE* in_;
};

// The page as the terminal shows it: the JDK folder given, the status line
// printed when it is decided.
class ConsolePage final : public JavaEnvironmentPage {
 public:
  ConsolePage(std::FILE* out, Text jdk) : out_(out), jdk_(std::move(jdk)) {}
  Text JdkPath() const override { return jdk_; }
  Text JavaStatus() const override { return status_; }
  void SetJavaStatus(const Text& text, std::optional<std::uint32_t>) override {
    status_ = text;
    // The probing placeholder is not printed; only a decided status reaches the terminal.
    if (text != JavaProbingText()) Print(out_, Gbk("Java 状态：") + text + "\n");
  }
  void SetSystemInfo(const Text&) override {}

 private:
  std::FILE* out_;
  Text jdk_;
  Text status_;
};

// Resolves a relative folder against the current directory, so what gets written does not depend
// on where the command was run; "./jdk" in /home/a becomes "/home/a/jdk". If getcwd fails, the
// path is returned as given.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

struct Mode {
  std::string name;  // "doctor", "setup", "undo"
  std::string folder;
  std::string shell;
  std::optional<EnvironmentScope> scope;
};

// The mode with its arguments; nothing when they are not usable.
std::optional<Mode> ParseMode(const std::string& name, const std::vector<std::string>& args) {
  Mode mode;
  if (name != "--java-doctor" && name != "--java-setup" && name != "--java-undo") {
    return std::nullopt;
  }
  // Drops the seven characters of "--java-": "--java-setup" becomes "setup".
  mode.name = name.substr(7);
  std::size_t i = 0;
  if (mode.name == "setup") {
    // Set-up needs the folder as its first argument, and one starting with '-' is read as a
    // missing folder.
    if (args.empty() || args[0].empty() || args[0][0] == '-') return std::nullopt;
    mode.folder = args[i++];
  }
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each option is accepted only once and only in its own mode, so "--java-undo --user --user",
    // "--java-doctor --user" and a --shell with no value all fail.
    if ((a == "--user" || a == "--system") && mode.name != "doctor" && !mode.scope) {
      mode.scope = a == "--user" ? EnvironmentScope::kUser : EnvironmentScope::kSystem;
    } else if (a == "--shell" && mode.name == "doctor" && mode.shell.empty() &&
               i + 1 < args.size() && !args[i + 1].empty()) {
      mode.shell = args[++i];
    } else {
      return std::nullopt;
    }
  }
  return mode;
}

}  // namespace

std::vector<ProgramMode> JavaModes() {
  const auto run = [](const char* name) {
    // The settings are ignored; each mode always uses the process's stdout and stdin.
    return [name](const std::vector<std::string>& args, const Settings&) {
      return RunJavaMode(name, args, stdout, stdin);
    };
  };
  return {
      {"--java-doctor", "--java-doctor [--shell SHELL]",
       "check what the next login gets of Java: exit 0 healthy, 1 not", run("--java-doctor")},
      {"--java-setup", "--java-setup JDK_FOLDER [--user|--system]",
       "set JAVA_HOME, CLASSPATH and PATH for JDK_FOLDER, as the Java page does",
       run("--java-setup")},
      {"--java-undo", "--java-undo [--user|--system]", "undo the last Java set-up exactly",
       run("--java-undo")},
  };
}

int RunJavaMode(const std::string& name, const std::vector<std::string>& arguments, std::FILE* out,
                std::FILE* in) {
  const std::optional<Mode> mode = ParseMode(name, arguments);
  if (!mode) {
    // Unusable arguments print the usage to stderr and exit with 2 before anything is touched.
    std::fputs(kUsage, stderr);
    return 2;
  }
  ProfileEnvironmentBackend environment;
  LoginShellOptions loginOptions = LoginOptionsFor(environment.Locations());
  // The shell comes from --shell and is empty when no --shell was given.
  loginOptions.shell = mode->shell;
  LoginShellRunner loginShell(loginOptions);
  SleepingEventPump pump;

  if (mode->name == "doctor") {
    // The doctor uses only the login shell and the pump; the exit code follows from Healthy over
    // the judged findings.
    const JavaFacts facts = GatherJavaFacts(loginShell, pump, true);
    const DoctorShell shell{Utf8ToAnsi(loginShell.UserShell()), Utf8ToAnsi(loginShell.Shell())};
    const std::vector<Finding> findings = JudgeJavaFacts(facts, shell);
    Print(out, JavaDoctorReport(facts, shell));
    return Healthy(findings) ? 0 : 1;
  }

  // systeminfo, for the probe, is where the windows find it too.
  const PlacedRunDirectory places(FindProgramPlaces());
  ShellProcessRunner runner(places.HelperDirectory());
  LinuxJdkLocator jdks;
  ConsoleMessages messages(out, in);
  // An explicit --user or --system always wins; otherwise ChooseSetupScope decides from the
  // environment backend.
  EnvironmentScope scope = mode->scope ? *mode->scope : ChooseSetupScope(environment);
  // Undo without a scope takes back the set-up there is: root may have
  // written the user's own files with --user.
  const EnvironmentScope other =
      scope == EnvironmentScope::kSystem ? EnvironmentScope::kUser : EnvironmentScope::kSystem;
  // Switches only when the chosen scope has nothing to restore and the other one does.
  if (mode->name == "undo" && !mode->scope && !environment.CanRestore(scope) &&
      environment.CanRestore(other)) {
    scope = other;
  }
  const JavaSetupServices services{runner, loginShell, pump, environment, jdks, messages, scope};
  // Undo has no folder, so the page's JDK path is empty there.
  ConsolePage page(out, Utf8ToAnsi(Absolute(mode->folder)));
  if (mode->name == "undo") {
    return UndoJavaSetup(services, page) == UndoOutcome::kUndone ? 0 : 1;
  }
  // The status line decides whether the repeat warning comes, as on the
  // page; without a terminal its answer is "go on" anyway, so the probe
  // (a Java start, which takes a while) is left out there.
  if (::isatty(::fileno(in))) ProbeEnvironment(runner, loginShell, pump, page);
  return OnSetupButtonClicked(services, page) == SetupOutcome::kConfigured ? 0 : 1;
}

}  // namespace quillet
