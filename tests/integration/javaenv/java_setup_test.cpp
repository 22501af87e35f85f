/*
 * Integration tests of the Java set-up against a private root. The backend's locations point into
 * a temp folder, LoginShellRunner starts zsh logins there, and ScriptedPresenter stands in for the
 * dialogs by recording each one and answering from a queue. The fixture wires these parts into
 * JavaSetupServices for the system scope, gives the page a JDK folder holding a stub javac, and
 * leaves only a systeminfo stub on PATH. Each test drives OnSetupButtonClicked, UndoJavaSetup or
 * EnvironmentStore directly, then compares the dialogs shown, the stored values and snapshots of
 * the root's files.
 */
#include "core/javaenv/java_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/javaenv/environment_store.h"
#include "core/javaenv/run_and_capture.h"
#include "platform/linux/linux_jdk_locator.h"
#include "platform/linux/login_shell_runner.h"
#include "platform/linux/profile_environment_backend.h"
#include "platform/linux/shell_process_runner.h"
#include "recording_page.h"
#include "temp_folder.h"

namespace quillet {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::WriteFile;

// Answers the dialogs from a script of buttons (OK once it has run out) and
// remembers what they said.
class ScriptedPresenter final : public TaskMessagePresenter {
 public:
  // One dialog as it was asked, kept in call order so tests can check its texts as well as the
  // button and icon codes passed in.
  struct Shown {
    Text mainInstruction, title, content;
    int buttons, icon;
  };
  int ShowTaskMessage(const Text& mainInstruction, const Text& title, const Text& content,
                      int buttons, int icon) override {
    shown.push_back({mainInstruction, title, content, buttons, icon});
    // Once the script is used up, every further dialog gets the fixed `answer`, which starts at 1
    // and which tests may change.
    if (answers.empty()) return answer;
    const int next = answers.front();
    // Answers are taken from the front, so a script of {7} answers only the first dialog, and
    // later dialogs fall back to `answer`.
    answers.erase(answers.begin());
    return next;
  }
  int answer = 1;
  std::vector<int> answers;
  std::vector<Shown> shown;
};

// Points the root, the home, and the home's config and state folders into the temp folder.
ProfileLocations Locations(const testing::TempFolder& root) {
  ProfileLocations l;
  l.root = root.path();
  l.home = root / "home";
  l.configHome = root / "home/.config";
  l.stateHome = root / "home/.local/state";
  return l;
}

// A machine of our own under a temp root: the system's profile folders, a
// home, a fake JDK and a login shell whose PATH holds only a systeminfo. The
// login shell is zsh, which leaves /etc/profile alone: on this machine
// /etc/profile would put the distribution's javac on PATH.
class JavaSetupTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so zsh_, root_, tools_, jdk_ and the PATH override
  // exist before backend_, jdks_ and login_ are built from them. services_ is built from parts all
  // declared before it.
  JavaSetupTest()
      : backend_(Locations(root_)),
        jdks_(root_ / "jvm", root_ / "no-java-home"),
        login_(LoginOptions()),
        services_{runner_, login_, pump_, backend_, jdks_, presenter_, EnvironmentScope::kSystem} {
    // Only these folders exist beforehand; etc/environment.d and var are not made here, and one
    // test puts a plain file where etc/environment.d would go.
    for (const char* folder : {"etc/profile.d", "etc/zsh", "home"}) {
      std::filesystem::create_directories(root_ / folder);
    }
    // The stub javac lets jdk_ pass the JDK check, and its version text tells this JDK apart from
    // other javacs on PATH.
    WriteFile(jdk_ + "/bin/javac", "#!/bin/sh\necho 'javac 17.0.99-quillet'\n", true);
    page_.jdkPath = jdk_;
    // systeminfo is the only program on the login PATH; the probe test expects its output
    // "info\n".
    testing::WriteFile(tools_ / "systeminfo", "#!/bin/sh\necho info\n", true);
  }
  void SetUp() override {
    // The test is skipped rather than failed, because the fixture's login shell is zsh.
    if (zsh_.empty()) GTEST_SKIP() << "zsh is not installed (scripts/setup installs it)";
  }
  LoginShellOptions LoginOptions() const {
    LoginShellOptions o;
    o.shell = zsh_;
    o.home = root_ / "home";
    o.path = tools_.path();
    o.systemRoot = root_.path();
    return o;
  }
  std::string Script() const { return ReadFile(root_ / "etc/profile.d/quillet-java.sh"); }
  bool ScriptExists() const { return FileExists(root_ / "etc/profile.d/quillet-java.sh"); }
  // The root's files without the machine pieces the test made.
  std::map<std::string, std::string> Files() const {
    auto files = testing::Snapshot(root_.path());
    // Drops every key that starts with "jvm", such as "jvm/jdk-17/bin/javac", so the comparisons
    // see only what the set-up writes.
    std::erase_if(files, [](const auto& f) { return f.first.rfind("jvm", 0) == 0; });
    return files;
  }
  const ScriptedPresenter::Shown& Last() const { return presenter_.shown.back(); }

  std::string zsh_ = testing::InstalledShell("zsh");
  testing::TempFolder root_;
  testing::TempFolder tools_;
  std::string jdk_ = root_ / "jvm/jdk-17";
  // Points this process's own PATH at the tools folder, so programs started by name find only the
  // stubs unless a test widens PATH.
  testing::ScopedEnv path_{"PATH", tools_.path()};
  ProfileEnvironmentBackend backend_;
  LinuxJdkLocator jdks_;
  ShellProcessRunner runner_;
  LoginShellRunner login_;
  SleepingEventPump pump_;
  ScriptedPresenter presenter_;
  JavaSetupServices services_;
  testing::RecordingPage page_;
};

TEST_F(JavaSetupTest, PathGetsTheJavaEntriesAfterWhatTheStoreHeld) {
  const struct {
    const char* name;
    const char* before;  // nullptr: the store holds no Path
    const char* after;
    // This is the same list as the shell sees it: %NAME% becomes ${NAME}, backslashes become
    // slashes, semicolons become colons, and a trailing separator is dropped. For example,
    // "%PATH%;/opt/tools;" ends up as "${PATH}:/opt/tools:..." once the JDK entries are added.
    const char* exported;
  } cases[] = {
      {"ends with ;", "%PATH%;/opt/tools;",
       "%PATH%;/opt/tools;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;",
       "${PATH}:/opt/tools:${JAVA_HOME}/bin:${JAVA_HOME}/jre/bin"},
      {"without ;", "%PATH%;/opt/a;/opt/b",
       "%PATH%;/opt/a;/opt/b;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;",
       "${PATH}:/opt/a:/opt/b:${JAVA_HOME}/bin:${JAVA_HOME}/jre/bin"},
      // Without a Path of its own the system Path is the login PATH, which
      // is extended, never replaced.
      {"absent", nullptr, "%PATH%;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;",
       "${PATH}:${JAVA_HOME}/bin:${JAVA_HOME}/jre/bin"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty scope; the previous case's files and state are removed so its
    // Path does not carry over.
    for (const char* written :
         {"etc/profile.d/quillet-java.sh", "etc/zsh/zprofile", "etc/environment.d", "var"}) {
      std::filesystem::remove_all(root_ / written);
    }
    EnvironmentStore store(backend_, pump_);
    if (c.before) {
      // A stored Path stays in front, and the two JDK entries are appended after it with a single
      // separator, whether or not the old value ended with one.
      ASSERT_TRUE(store.Write("Path", c.before)) << c.name;
    }
    ASSERT_TRUE(ConfigureJavaEnvironment(services_, page_)) << c.name;
    EXPECT_EQ(store.Read("JAVA_HOME"), jdk_) << c.name;
    // CLASSPATH starts with ".", so classes compiled in the current folder are found.
    EXPECT_EQ(store.Read("CLASSPATH"), ".;%JAVA_HOME%\\lib\\dt.jar;%JAVA_HOME%\\lib\\tools.jar;")
        << c.name;
    EXPECT_EQ(store.Read("Path"), c.after) << c.name;
    // Every file of the scope says the same.
    for (const std::string& file :
         {root_ / "etc/profile.d/quillet-java.sh", root_ / "etc/zsh/zprofile"}) {
      const std::string text = ReadFile(file);
      EXPECT_NE(text.find("export PATH=\"" + std::string(c.exported) + "\"\n"), std::string::npos)
          << c.name << "\n"
          << text;
      EXPECT_NE(text.find("export JAVA_HOME=\"" + jdk_ + "\"\n"), std::string::npos) << c.name;
    }
    // The session file holds plain NAME="value" lines without export, so the match is anchored on
    // the preceding line break.
    const std::string session = ReadFile(root_ / "etc/environment.d/quillet-java.conf");
    EXPECT_NE(session.find("\nPATH=\"" + std::string(c.exported) + "\"\n"), std::string::npos)
        << session;
  }
}

TEST_F(JavaSetupTest, WrittenScriptMakesTheFakeJdkRunInALoginShell) {
  ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
  // A shell with an empty environment sources the script as /etc/profile
  // does, then finds javac only through what the script put on PATH.
  const std::string command =
      "env -i PATH=/nonexistent /bin/sh -c '. " + root_.path() +
      "/etc/profile.d/quillet-java.sh; javac -version; echo \"$CLASSPATH\"'";
  // This PATH lets env and /bin/sh be found. Inside the command, PATH is reset to a folder that
  // does not exist, so javac can only come from the script.
  testing::ScopedEnv path("PATH", "/usr/bin:/bin");
  // The CLASSPATH echoed is the stored value converted for sh with JAVA_HOME expanded:
  // ".;%JAVA_HOME%\lib\dt.jar;..." becomes ".:<jdk>/lib/dt.jar:<jdk>/lib/tools.jar".
  EXPECT_EQ(RunAndCapture(runner_, pump_, command, nullptr, false),
            "javac 17.0.99-quillet\n.:" + jdk_ + "/lib/dt.jar:" + jdk_ + "/lib/tools.jar\n");
}

TEST_F(JavaSetupTest, TheProbeAfterTheSetUpAsksAFreshLoginShellAndTurnsGreen) {
  // Before the set-up, the login PATH holds only systeminfo, so the status shows Java as not
  // configured.
  ProbeEnvironment(runner_, login_, pump_, page_);
  ASSERT_EQ(page_.statusText, JavaNotConfiguredText());  // nothing on the login PATH yet
  // Clearing the recorded changes leaves only those made by the set-up's own probe.
  page_.statusChanges.clear();
  page_.systemInfoChanges.clear();
  ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
  // There are at least two changes: the probing state first, then the result.
  ASSERT_GE(page_.statusChanges.size(), 2u);
  EXPECT_EQ(page_.statusChanges[0].text, JavaProbingText());
  EXPECT_EQ(page_.systemInfoChanges.front(), SystemInfoProbingText());
  EXPECT_EQ(page_.systemInfo, "info\n");
  // The program's own environment is unchanged; the next login finds javac.
  EXPECT_EQ(page_.statusText, JavaConfiguredText());
  EXPECT_EQ(page_.statusChanges.back().argb, kColourConfigured);
}

TEST_F(JavaSetupTest, SetUpSaysWhichFilesItWroteWhenTheyTakeEffectAndWhatTheNextLoginRuns) {
  ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
  // With no competing javac, the set-up shows a single dialog, the summary.
  ASSERT_EQ(presenter_.shown.size(), 1u);
  const auto& told = Last();
  EXPECT_EQ(told.mainInstruction, Gbk("已写入系统的环境配置"));
  EXPECT_EQ(told.buttons, 1);
  for (const char* file : {"/etc/profile.d/quillet-java.sh", "/etc/zsh/zprofile",
                           "/etc/environment.d/quillet-java.conf"}) {
    // Every file is named by its path under the temp root, so the message tells where it actually
    // wrote.
    EXPECT_NE(told.content.find(root_.path() + file), Text::npos) << file << "\n" << told.content;
  }
  EXPECT_NE(told.content.find(Gbk("新打开的登录终端立即生效")), Text::npos);
  EXPECT_NE(told.content.find(Gbk("新的登录 shell 将使用 ") + jdk_ + "/bin/javac"), Text::npos)
      << told.content;
}

TEST_F(JavaSetupTest, AJavacEarlierOnPathIsNamedAndTheJdkGoesFirstWhenTheUserSaysYes) {
  // Another javac on the login PATH, before the JDK's entries.
  WriteFile(tools_ / "javac", "#!/bin/sh\necho 'javac 11-distribution'\n", true);
  // The first answer leaves the JDK entries after %PATH%, and the second moves them in front. Both
  // rounds rewrite the same store.
  for (int answer : {7, 6}) {
    presenter_.shown.clear();
    presenter_.answers = {answer};
    // Clearing the status keeps the second round from meeting the warning shown when Java already
    // appears configured.
    page_.statusText.clear();  // no repeat warning in between
    ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
    ASSERT_FALSE(presenter_.shown.empty());
    const auto& asked = presenter_.shown[0];
    // The question offers buttons 2 | 4, unlike the summary's single button 1.
    EXPECT_EQ(asked.buttons, 2 | 4) << answer;
    EXPECT_NE(asked.content.find(Gbk("会先找到 ") + tools_.path() + "/javac"), Text::npos)
        << asked.content;
    EnvironmentStore store(backend_, pump_);
    // For this answer no second dialog follows, and Path keeps %PATH% first.
    if (answer == 7) {
      EXPECT_EQ(presenter_.shown.size(), 1u);
      EXPECT_EQ(store.Read("Path"), "%PATH%;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;");
      continue;
    }
    EXPECT_EQ(store.Read("Path"), "%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin;%PATH%;");
    ASSERT_EQ(presenter_.shown.size(), 2u);
    EXPECT_EQ(Last().mainInstruction, Gbk("已把 JDK 放到 Path 的最前面"));
    EXPECT_NE(Last().content.find(Gbk("新的登录 shell 将使用 ") + jdk_ + "/bin/javac"), Text::npos)
        << Last().content;
    // A real login shell agrees.
    const JavaFacts facts = GatherJavaFacts(login_, pump_, false);
    EXPECT_EQ(facts.javac, jdk_ + "/bin/javac");
    EXPECT_EQ(facts.javacOnPath, (std::vector<Text>{jdk_ + "/bin/javac", tools_ / "javac"}));
  }
}

TEST_F(JavaSetupTest, BadPathsShowTheErrorAndWriteNothing) {
  // Neither text names an existing absolute folder. Each gets the bad-path outcome and exactly one
  // error dialog, and the script is never written.
  for (const Text& path : {Gbk("Jdk 路径.."), Text()}) {
    page_.jdkPath = path;
    presenter_.shown.clear();
    EXPECT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kBadPath);
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].mainInstruction, Gbk("错误的JDK路径"));
    EXPECT_EQ(presenter_.shown[0].title, Gbk("错误信息"));
    EXPECT_EQ(presenter_.shown[0].content, " ");
    EXPECT_EQ(presenter_.shown[0].buttons, 1);
    EXPECT_EQ(presenter_.shown[0].icon, 0xFFF9);
    EXPECT_FALSE(ScriptExists());
  }
}

// Each case fails a different part of the JDK check: no folder at all, a bin without javac, a
// javac without the execute bit, and a path that is not absolute.
TEST_F(JavaSetupTest, FolderWithoutJavacIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"missing folder", root_ / "nowhere"},
      {"JRE without javac", root_ / "jvm/jre"},
      {"javac not executable", root_ / "jvm/broken"},
      {"relative folder", "jvm/jdk-17"},
  };
  WriteFile(root_ / "jvm/jre/bin/java", "#!/bin/sh\n", true);
  WriteFile(root_ / "jvm/broken/bin/javac", "#!/bin/sh\n", false);
  // Files ignores the jvm folders made just above, so the comparison covers only the profile and
  // state files the set-up would write.
  const auto before = Files();
  for (const auto& c : cases) {
    page_.jdkPath = c.folder;
    presenter_.shown.clear();
    EXPECT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kNotAJdk) << c.name;
    ASSERT_EQ(presenter_.shown.size(), 1u) << c.name;
    EXPECT_EQ(presenter_.shown[0].icon, 0xFFF9) << c.name;
    EXPECT_EQ(Files(), before) << c.name;
  }
}

TEST_F(JavaSetupTest, FolderNamesTheSessionsWouldReadAsAnotherPathAreRefused) {
  const auto before = Files();
  for (const char* name : {"jdk;semi", "jdk%HOME%", "jdk\\back", "jdk:colon", "jdk$x"}) {
    const std::string folder = root_ / ("jvm/" + std::string(name));
    WriteFile(folder + "/bin/javac", "#!/bin/sh\n", true);
    page_.jdkPath = folder;
    presenter_.shown.clear();
    EXPECT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kUnkeptFolder) << name;
    ASSERT_EQ(presenter_.shown.size(), 1u) << name;
    EXPECT_EQ(presenter_.shown[0].mainInstruction, Gbk("JDK 文件夹的名字无法原样写入环境变量"));
    // name[3] is the offending character, fourth in every name (';' in "jdk;semi"), and the
    // message must quote it.
    EXPECT_NE(presenter_.shown[0].content.find(name[3]), Text::npos) << name;
    EXPECT_EQ(Files(), before) << name;
  }
}

TEST_F(JavaSetupTest, RepeatWarningAnsweredNoWritesNothing) {
  // A status that already shows Java as configured makes the button ask for confirmation before
  // writing.
  page_.statusText = JavaConfiguredText();
  // These three answers, -1 included, all decline; only the run with answer 1 below goes ahead and
  // writes the script.
  for (int answer : {7, 2, -1}) {
    presenter_.answer = answer;
    presenter_.shown.clear();
    EXPECT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kDeclined);
    ASSERT_EQ(presenter_.shown.size(), 1u);
    const auto& shown = presenter_.shown[0];
    EXPECT_EQ(shown.mainInstruction, Gbk("您已成功配置Java环境，重复该操作可能会导致异常！"));
    EXPECT_EQ(shown.title, Gbk("错误信息"));
    EXPECT_EQ(shown.content, Gbk("确定继续配置？"));
    EXPECT_EQ(shown.buttons, 1 | 4);
    EXPECT_EQ(shown.icon, 0xFFFD);
    EXPECT_FALSE(ScriptExists());
  }
  presenter_.answer = 1;
  EXPECT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
  EXPECT_TRUE(ScriptExists());
}

TEST_F(JavaSetupTest, UndoPutsEveryFileBackByteForByteNewestSetUpFirst) {
  // A system with files of its own: the distribution's zprofile, an older
  // script of ours kept in place by a link, an unusual file mode.
  WriteFile(root_ / "etc/zsh/zprofile", "# /etc/zsh/zprofile: system-wide .zprofile\nemulate sh\n");
  chmod((root_ / "etc/zsh/zprofile").c_str(), 0640);
  // Before any set-up there is nothing to undo, and the dialog that says so changes no file, so
  // the snapshot can be taken after it.
  EXPECT_EQ(UndoJavaSetup(services_, page_), UndoOutcome::kNothingToUndo);
  EXPECT_EQ(Last().mainInstruction, Gbk("没有可以撤销的 Java 配置"));
  const auto original = Files();

  ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
  const auto afterFirst = Files();
  ASSERT_NE(afterFirst, original);
  // A second JDK and a cleared status make a second, different set-up that stacks on top of the
  // first.
  page_.jdkPath = root_ / "jvm/jdk-21";
  WriteFile(root_ / "jvm/jdk-21/bin/javac", "#!/bin/sh\n", true);
  page_.statusText.clear();
  ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);

  presenter_.shown.clear();
  // Undo goes back one set-up at a time, newest first, so after one step the files match the state
  // after the first set-up.
  EXPECT_EQ(UndoJavaSetup(services_, page_), UndoOutcome::kUndone);
  EXPECT_EQ(Last().mainInstruction, Gbk("已撤销上次的 Java 配置"));
  EXPECT_NE(Last().content.find(root_.path() + "/etc/zsh/zprofile"), Text::npos);
  EXPECT_EQ(Files(), afterFirst);
  EXPECT_EQ(UndoJavaSetup(services_, page_), UndoOutcome::kUndone);
  // Byte for byte, modes too, and the folders the set-up made are gone.
  EXPECT_EQ(Files(), original);
  // With both set-ups undone, the backend keeps no record for the system scope, and a further undo
  // finds nothing.
  EXPECT_FALSE(backend_.CanRestore(EnvironmentScope::kSystem));
  EXPECT_EQ(UndoJavaSetup(services_, page_), UndoOutcome::kNothingToUndo);
}

TEST_F(JavaSetupTest, UndoKeepsWhatTheUserAddedToAStartUpFileSinceTheSetUp) {
  WriteFile(root_ / "etc/zsh/zprofile", "# distribution\n");
  ASSERT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kConfigured);
  const std::string zprofile = root_ / "etc/zsh/zprofile";
  // The line added after the set-up must survive undo, so undo takes out its own part of the file
  // rather than restoring the old bytes.
  WriteFile(zprofile, ReadFile(zprofile) + "export EDITOR=vi\n");
  EXPECT_EQ(UndoJavaSetup(services_, page_), UndoOutcome::kUndone);
  EXPECT_EQ(ReadFile(zprofile), "# distribution\nexport EDITOR=vi\n");
  EXPECT_FALSE(ScriptExists());
}

TEST_F(JavaSetupTest, AWriteThatFailsLeavesEveryFileAsItWasAndSaysSo) {
  // A file where the session folder should be: that folder cannot be made.
  WriteFile(root_ / "etc/environment.d", "not a folder");
  WriteFile(root_ / "etc/zsh/zprofile", "# distribution\n");
  const auto before = Files();
  EXPECT_EQ(OnSetupButtonClicked(services_, page_), SetupOutcome::kWriteFailed);
  EXPECT_EQ(Last().mainInstruction, Gbk("无法写入环境配置"));
  EXPECT_EQ(Last().icon, 0xFFF9);
  // The failed write leaves no partial files and no undo record behind.
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(backend_.CanRestore(EnvironmentScope::kSystem));
}

TEST_F(JavaSetupTest, UserScopeIsABlockThatLeavesTheRestOfTheProfileAlone) {
  const std::string profile = root_ / "home/.profile";
  const std::string original = "# my profile\nexport EDITOR=vi";  // no final line break
  WriteFile(profile, original);
  EnvironmentStore store(backend_, pump_);
  ASSERT_TRUE(store.Write("JAVA_HOME", "/opt/jdk", EnvironmentScope::kUser));
  ASSERT_TRUE(store.Write("Path", "%PATH%;%JAVA_HOME%\\bin", EnvironmentScope::kUser));
  const std::string written = ReadFile(profile);
  // The original text stays a prefix, gaining only its missing final line break before the added
  // block.
  EXPECT_EQ(written.rfind(original + "\n", 0), 0u) << written;
  EXPECT_NE(written.find("export PATH=\"${PATH}:${JAVA_HOME}/bin\"\n"), std::string::npos);
  EXPECT_EQ(store.Count(EnvironmentScope::kUser), 2);
  // The system scope is another store.
  EXPECT_EQ(store.Read("Path"), "%PATH%");
  ASSERT_TRUE(store.Remove("JAVA_HOME", EnvironmentScope::kUser));
  // Names match without regard to case, so "path" removes the Path written above.
  ASSERT_TRUE(store.Remove("path", EnvironmentScope::kUser));
  // Removing the last entries removes the whole block, leaving the original text plus the line
  // break added earlier.
  EXPECT_EQ(ReadFile(profile), original + "\n");
  // A second removal finds nothing and reports false.
  EXPECT_FALSE(store.Remove("path", EnvironmentScope::kUser));
}

TEST_F(JavaSetupTest, StoreOperations) {
  EnvironmentStore store(backend_, pump_);
  testing::ScopedEnv own("QUILLET_TEST_OWN", "from the program");
  // Read falls back to the program's own environment.
  EXPECT_EQ(store.Read("QUILLET_TEST_OWN"), "from the program");
  ASSERT_TRUE(store.Write("QUILLET_TEST_OWN", "stored"));
  // The stored value now wins over the program's own environment, and the lookup ignores case.
  EXPECT_EQ(store.Read("quillet_test_own"), "stored");
  // A name the shell cannot hold is refused, nothing changes.
  const std::string before = Script();
  EXPECT_FALSE(store.Write("BAD NAME", "x"));
  EXPECT_FALSE(store.Write("A", "two\nlines"));
  EXPECT_EQ(Script(), before);

  std::vector<Text> listing{"kept"};
  // The 3 is the list's size afterwards ("kept" plus two entries), while Count reports only the
  // two stored entries.
  EXPECT_EQ(store.List(listing), 3);  // appends to what the list held
  EXPECT_EQ(listing[1], "QUILLET_TEST_OWN=stored");
  EXPECT_EQ(listing[2], "Path=%PATH%");
  EXPECT_EQ(store.Count(), 2);

  const Text module = store.ModuleFile(true);
  EXPECT_EQ(module.front(), '/');
  // ModuleFile(true) is an absolute path that ends in the bare name ModuleFile(false) returns.
  EXPECT_EQ(module.substr(module.size() - store.ModuleFile(false).size()), store.ModuleFile(false));
  EXPECT_EQ(store.ModuleFile(false), "test_javaenv_integration");
  EXPECT_FALSE(store.CurrentDirectory().empty());
  EXPECT_FALSE(store.CommandInterpreter().empty());
  std::vector<Text> arguments{"stale"};
  // Arguments replaces the list's old contents and returns the new size.
  const long count = store.Arguments(arguments);
  EXPECT_EQ(count, static_cast<long>(arguments.size()));
  for (const Text& a : arguments) EXPECT_NE(a, "stale");
}

TEST_F(JavaSetupTest, UnreadableStoreCountsAsMissing) {
  // A folder where the script should be cannot be read as one.
  mkdir((root_ / "etc/profile.d/quillet-java.sh").c_str(), 0755);
  EnvironmentStore store(backend_, pump_);
  std::vector<Text> listing;
  EXPECT_EQ(store.Count(), -1);
  EXPECT_EQ(store.List(listing), -1);
  EXPECT_FALSE(store.Write("JAVA_HOME", "/x"));
  EXPECT_FALSE(store.Remove("JAVA_HOME"));
}

TEST_F(JavaSetupTest, JdkCandidatesForTheFolderDialog) {
  WriteFile(root_ / "jvm/jdk-21/bin/javac", "#!/bin/sh\n", true);
  WriteFile(root_ / "jvm/jre-8/bin/java", "#!/bin/sh\n", true);
  // The default-java link points at jdk-21 and must not appear as a candidate of its own.
  symlink((root_ / "jvm/jdk-21").c_str(), (root_ / "jvm/default-java").c_str());
  WriteFile(root_ / "home-jdk/bin/javac", "#!/bin/sh\n", true);
  LinuxJdkLocator locator(root_ / "jvm", root_ / "home-jdk");
  // The locator's second folder comes first, then jdk-21 before jdk-17. jre-8 is left out because
  // it has no javac.
  const std::vector<Text> expected = {root_ / "home-jdk", root_ / "jvm/jdk-21",
                                      root_ / "jvm/jdk-17"};
  EXPECT_EQ(locator.Candidates(), expected);
  EXPECT_EQ(JdkDialogStartFolder(locator), root_ / "home-jdk");
  LinuxJdkLocator empty(root_ / "nowhere", root_ / "nowhere");
  // With no candidates the dialog gets an empty start folder.
  EXPECT_EQ(JdkDialogStartFolder(empty), "");
}

}  // namespace
}  // namespace quillet
