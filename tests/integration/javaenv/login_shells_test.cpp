// The Java set-up as learners meet it: the program's command-line modes
// write the files, then real login shells (bash -l, sh -l, zsh -l) started
// the way a login starts them show what the next session gets. Each row runs
// as root and as an unprivileged user, under a throwaway home and a
// redirected profile root; the real /etc is never written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "account_runner.h"
#include "fake_jdk.h"
#include "temp_folder.h"

namespace quillet {
namespace {

using testing::Account;
using testing::AccountRow;
using testing::ReadFile;
using testing::RunAs;
using testing::RunResult;
using testing::WriteFile;

// What a home holds before the set-up.
enum class Layout {
  // An empty home, so the set-up must create the start-up files itself.
  kNoStartUpFiles,
  kOwnBashProfile,  // bash reads only ~/.bash_profile
  // ~/.bash_profile sources ~/.profile, so the block goes into .profile and .bash_profile stays
  // exactly as written.
  kBashProfileSourcesProfile,
  kLinkedProfile,  // ~/.profile is a link into a dotfiles folder
};

// One parameterised row: whether it runs as root, and what the home holds before the set-up.
struct Row {
  bool root;
  Layout layout;
};

std::string LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kNoStartUpFiles:
      return "NoStartUpFiles";
    case Layout::kOwnBashProfile:
      return "OwnBashProfile";
    case Layout::kBashProfileSourcesProfile:
      return "BashProfileSourcesProfile";
    case Layout::kLinkedProfile:
      return "LinkedProfile";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// The program, a temp root holding the system's profile folders, a home and
// a fake JDK, all readable by the account.
class LoginShellsFixture {
 protected:
  // Must run before the other helpers, since it sets the account that RunAs uses and fills the
  // temp root.
  void Prepare(const Account& account) {
    account_ = account;
    // Opening the root to others lets a switched-down account reach the home and the fake JDK
    // below it.
    chmod(root_.path().c_str(), 0755);
    std::string shells = "/bin/sh\n/bin/bash\n";
    // zsh is listed in etc/shells only when it is installed.
    if (!zsh_.empty()) shells += zsh_ + "\n";
    WriteFile(root_ / "sys/etc/shells", shells);
    std::filesystem::create_directories(home_);
    testing::MakeFakeJdk(jdk_);
  }

  std::vector<std::string> ProgramEnvironment() const {
    // QUILLET_PROFILE_ROOT points the program at root_/sys instead of the system's folders, so
    // set-up and undo write only under the temp root.
    return {"HOME=" + home_, "QUILLET_PROFILE_ROOT=" + (root_ / "sys"),
            "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  }

  RunResult Quillet(std::vector<std::string> arguments) const {
    // QUILLET_PROGRAM, a macro, names the program to start; it goes first so that RunAs starts it
    // through env.
    arguments.insert(arguments.begin(), QUILLET_PROGRAM);
    return RunAs(account_, arguments, ProgramEnvironment());
  }

  // A login shell as login(1) starts one: a bare environment, "-l".
  RunResult Login(const std::string& shell, const std::string& commands) const {
    // -l makes the shell read its login start-up files, and the bare environment carries in no
    // JAVA_HOME or CLASSPATH, as with a fresh login.
    return RunAs(account_, {shell, "-l", "-c", commands},
                 {"HOME=" + home_, "SHELL=" + shell, "LANG=C.UTF-8",
                  "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games"});
  }

  // What the next session of `shell` gets of Java, one "name=value" a line.
  RunResult JavaOfLogin(const std::string& shell) const {
    // Each value is printed on its own line for Value. "mine" joins the two markers that only the
    // learner's own files set, so it reads 1 when either ran.
    return Login(shell,
                 "printf 'JAVA_HOME=%s\\n' \"$JAVA_HOME\"; "
                 "printf 'javac=%s\\n' \"$(command -v javac)\"; "
                 "printf 'version=%s\\n' \"$(javac -version 2>&1)\"; "
                 "printf 'PATH=%s\\n' \"$PATH\"; "
                 "printf 'mine=%s%s\\n' \"$FROM_BASH_PROFILE\" \"$FROM_DOTFILES\"");
  }

  // Takes the last line that starts with name=, giving "<missing>" if there is none. For
  // "x\nJAVA_HOME=/j\n", rfind finds the break at 1, so at becomes 2 and end becomes 14, and the
  // length 14-2-10=2 picks "/j" starting at 12.
  static std::string Value(const std::string& output, const std::string& name) {
    const std::string key = name + "=";
    std::size_t at = output.rfind("\n" + key);
    // With no line break before it, the key still counts at the very start of the output; a match
    // in the middle of a line never counts.
    at = at == std::string::npos ? (output.rfind(key, 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (at == std::string::npos) return "<missing>";
    const std::size_t end = output.find('\n', at);
    // With no final line break, npos as the length takes the rest of the output.
    return output.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
  }

  // Counts occurrences, overlapping ones included, because each search resumes one past the
  // previous match.
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++n;
    }
    return n;
  }

  // Set by Prepare; it keeps default values until then.
  Account account_;
  testing::TempFolder root_;
  // home_ and jdk_ are built from root_, which is declared before them.
  std::string home_ = root_ / "home";
  std::string jdk_ = root_ / "jdk/fake-99";
  std::string zsh_ = testing::InstalledShell("zsh");
};

class LoginShellsTest : public LoginShellsFixture, public ::testing::TestWithParam<Row> {};

TEST_P(LoginShellsTest, EveryLoginShellGetsTheJdkAndUndoPutsTheHomeBackByteForByte) {
  const Row row = GetParam();
  // A row whose account cannot be used is skipped with the reason given.
  const AccountRow who = row.root ? testing::RootAccount() : testing::UnprivilegedAccount();
  if (!who.account)
    GTEST_SKIP() << "no " << (row.root ? "root" : "unprivileged") << " row: " << who.skipReason;
  Prepare(*who.account);
  switch (row.layout) {
    case Layout::kNoStartUpFiles:
      break;
    case Layout::kOwnBashProfile:
      WriteFile(home_ + "/.bash_profile", "export FROM_BASH_PROFILE=1\n");
      break;
    case Layout::kBashProfileSourcesProfile:
      WriteFile(home_ + "/.bash_profile", "[ -f ~/.profile ] && . ~/.profile\n");
      WriteFile(home_ + "/.profile", "# ~/.profile of the learner\n");
      // The learner's own backup, under the name a careless set-up would use.
      WriteFile(home_ + "/.profile.bak", "# the learner's own backup\n");
      break;
    case Layout::kLinkedProfile:
      WriteFile(home_ + "/dotfiles/profile", "export FROM_DOTFILES=1\n");
      chmod((home_ + "/dotfiles/profile").c_str(), 0600);
      // The link is relative to the home, so it resolves to dotfiles/profile inside this home.
      symlink("dotfiles/profile", (home_ + "/.profile").c_str());
      break;
  }
  // When the commands run as another user, the home's files become that user's before the
  // snapshot, so the set-up can write into them.
  testing::GiveTo(account_, home_);
  const auto before = testing::Snapshot(home_);

  // As root the user's own files are asked for; without root the program
  // finds the system's folder closed to it and takes them by itself.
  std::vector<std::string> setUp = {"--java-setup", jdk_};
  if (row.root) setUp.push_back("--user");
  const RunResult written = Quillet(setUp);
  ASSERT_EQ(written.status, 0) << written.output;
  // On this machine the distribution's javac comes first on the login
  // PATH; without a terminal the offer to put the JDK first is taken.
  EXPECT_NE(written.output.find("JAVA_HOME、CLASSPATH 和 Path 已写入"), std::string::npos)
      << written.output;

  // zsh is checked only when it is installed.
  std::vector<std::string> shells = {"/bin/bash", "/bin/sh"};
  if (!zsh_.empty()) shells.push_back(zsh_);
  for (const std::string& shell : shells) {
    const RunResult java = JavaOfLogin(shell);
    SCOPED_TRACE(shell + "\n" + java.output);
    EXPECT_EQ(java.status, 0);
    EXPECT_EQ(Value(java.output, "JAVA_HOME"), jdk_);
    EXPECT_EQ(Value(java.output, "javac"), jdk_ + "/bin/javac");
    EXPECT_EQ(Value(java.output, "version"), "javac 99.0.1-quillet");
    // The JDK's bin must appear exactly once and be followed by a colon, so it is neither added
    // twice by files that source one another nor left last.
    EXPECT_EQ(Count(Value(java.output, "PATH"), jdk_ + "/bin:"), 1);
    const bool bash = shell == "/bin/bash";
    // The learner's own .bash_profile still runs under bash after the set-up.
    if (row.layout == Layout::kOwnBashProfile && bash) {
      EXPECT_EQ(Value(java.output, "mine"), "1");
    }
    // Every shell but zsh reads the linked .profile, so its marker is checked only for those
    // shells.
    if (row.layout == Layout::kLinkedProfile && !shell.ends_with("zsh")) {
      EXPECT_EQ(Value(java.output, "mine"), "1");
    }
  }
  // The missing shell is printed rather than skipped, so the other shells' results still count.
  if (zsh_.empty()) std::cout << "zsh is not installed: its row is left out\n";

  // Which files got the block.
  const std::string profile = home_ + "/.profile";
  // Every layout ends with exactly one block in .profile.
  EXPECT_EQ(Count(ReadFile(profile), "# >>> quillet environment >>>"), 1);
  if (row.layout == Layout::kOwnBashProfile) {
    EXPECT_EQ(Count(ReadFile(home_ + "/.bash_profile"), "# >>> quillet environment >>>"), 1);
  }
  // A .bash_profile that already sources .profile is left byte for byte, and the learner's
  // .profile.bak keeps its text.
  if (row.layout == Layout::kBashProfileSourcesProfile) {
    EXPECT_EQ(ReadFile(home_ + "/.bash_profile"), "[ -f ~/.profile ] && . ~/.profile\n");
    EXPECT_EQ(ReadFile(home_ + "/.profile.bak"), "# the learner's own backup\n");
  }
  // Our own record of what to put back lives outside the home's start-up
  // files: nothing new sits beside them.
  for (const char* name : {"/.profile.bak", "/.bash_profile.bak", "/.zprofile.bak"}) {
    // In this layout .profile.bak is the learner's own file, checked above.
    if (row.layout == Layout::kBashProfileSourcesProfile && std::string(name) == "/.profile.bak")
      continue;
    EXPECT_FALSE(testing::FileExists(home_ + name)) << name;
  }
  if (row.layout == Layout::kLinkedProfile) {
    // Written through the link, at its target; the link stays a link.
    EXPECT_EQ(std::filesystem::read_symlink(profile), "dotfiles/profile");
    // The target still starts with its own line, and the block comes after it.
    EXPECT_EQ(ReadFile(home_ + "/dotfiles/profile").rfind("export FROM_DOTFILES=1\n", 0), 0u);
  }
  EXPECT_NE(
      ReadFile(home_ + "/.config/environment.d/quillet-java.conf").find("JAVA_HOME=\"" + jdk_),
      std::string::npos);
  // With zsh present a .zprofile is written too, since zsh does not read .profile.
  if (!zsh_.empty()) {
    EXPECT_TRUE(testing::FileExists(home_ + "/.zprofile"));
  }
  // Owned by the account, never by root.
  struct stat st {};
  ASSERT_EQ(stat(profile.c_str(), &st), 0);
  // For the unprivileged row this shows the written file belongs to the account's uid rather than
  // to root.
  EXPECT_EQ(st.st_uid, account_.uid);

  const RunResult undone = Quillet({"--java-undo"});
  ASSERT_EQ(undone.status, 0) << undone.output;
  // Undo brings the home back to the snapshot, and a new sh login then sees JAVA_HOME empty.
  EXPECT_EQ(testing::Snapshot(home_), before);
  EXPECT_EQ(Value(JavaOfLogin("/bin/sh").output, "JAVA_HOME"), "");
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  // Gives test names such as RootLinkedProfile or UnprivilegedNoStartUpFiles.
  return std::string(info.param.root ? "Root" : "Unprivileged") + LayoutName(info.param.layout);
}

INSTANTIATE_TEST_SUITE_P(Homes, LoginShellsTest,
                         ::testing::Values(Row{true, Layout::kNoStartUpFiles},
                                           Row{true, Layout::kOwnBashProfile},
                                           Row{true, Layout::kBashProfileSourcesProfile},
                                           Row{true, Layout::kLinkedProfile},
                                           Row{false, Layout::kNoStartUpFiles},
                                           Row{false, Layout::kOwnBashProfile},
                                           Row{false, Layout::kBashProfileSourcesProfile},
                                           Row{false, Layout::kLinkedProfile}),
                         RowName);

class SystemSetUpTest : public LoginShellsFixture, public ::testing::Test {};

TEST_F(SystemSetUpTest, RootWritesTheSystemsFilesWhichLoginShellsReadAndUndoRemovesThem) {
  const AccountRow who = testing::RootAccount();
  if (!who.account) GTEST_SKIP() << "no root row: " << who.skipReason;
  Prepare(*who.account);
  WriteFile(root_ / "sys/etc/zsh/zprofile", "# /etc/zsh/zprofile: system-wide .zprofile\n");
  const auto before = testing::Snapshot(root_ / "sys");
  // Run as root without --user, the set-up writes the system files under root_/sys.
  const RunResult written = Quillet({"--java-setup", jdk_});
  ASSERT_EQ(written.status, 0) << written.output;
  EXPECT_NE(written.output.find("已写入系统的环境配置"), std::string::npos) << written.output;
  // What /etc/profile and /etc/zsh/zprofile would do with the real root.
  const std::string script = root_ / "sys/etc/profile.d/quillet-java.sh";
  for (const std::string& shell : {std::string("/bin/bash"), std::string("/bin/sh")}) {
    // The script is sourced by hand, because these logins read the machine's own /etc/profile, not
    // the redirected one.
    const RunResult java = Login(shell, ". " + script + "; command -v javac; echo \"$JAVA_HOME\"");
    EXPECT_EQ(java.output, jdk_ + "/bin/javac\n" + jdk_ + "\n") << shell;
  }
  if (!zsh_.empty()) {
    const RunResult java =
        Login(zsh_, ". " + (root_ / "sys/etc/zsh/zprofile") + "; command -v javac");
    EXPECT_EQ(java.output, jdk_ + "/bin/javac\n");
  }
  // The system set-up leaves the user's home untouched.
  EXPECT_FALSE(testing::FileExists(home_ + "/.profile"));  // the user's files are not touched
  const RunResult undone = Quillet({"--java-undo"});
  ASSERT_EQ(undone.status, 0) << undone.output;
  // Undo restores root_/sys exactly, including the distribution's zprofile written before the
  // set-up.
  EXPECT_EQ(testing::Snapshot(root_ / "sys"), before);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// The doctor against homes whose start-up files hold a learner's typical
// set-up or mistake, each named after what it shows.
struct DoctorCase {
  const char* name;
  const char* profile;  // ~/.profile; @JDK@ stands for the fake JDK, @OTHER@ for a second one
  int status;
  // Text the doctor's output must contain, with the same placeholders as `profile`.
  const char* said;
};

class DoctorTest : public LoginShellsFixture, public ::testing::TestWithParam<DoctorCase> {};

// Each search resumes past the inserted value, so a value that holds its own key cannot loop. For
// example, "JAVA_HOME=@JDK@" becomes "JAVA_HOME=<root>/jdk/fake-99".
std::string Filled(std::string text, const std::string& jdk, const std::string& other) {
  for (auto [key, value] :
       {std::pair<std::string, std::string>{"@OTHER@", other}, {"@JDK@", jdk}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      at += value.size();
    }
  }
  return text;
}

TEST_P(DoctorTest, ReportsWhatTheNextLoginGetsAndExitsWithItsVerdict) {
  const DoctorCase c = GetParam();
  const AccountRow who = testing::UnprivilegedAccount();
  if (!who.account) GTEST_SKIP() << "no unprivileged row: " << who.skipReason;
  Prepare(*who.account);
  // A second fake JDK and a folder holding only java back the cases that name @OTHER@ or a JRE.
  const std::string other = root_ / "jdk/other-99";
  testing::MakeFakeJdk(other);
  WriteFile(root_ / "jdk/jre-only/bin/java", "#!/bin/sh\n", true);
  WriteFile(home_ + "/.profile", Filled(c.profile, jdk_, other));
  testing::GiveTo(account_, home_);
  // --shell /bin/sh makes the doctor judge an sh login, which reads the ~/.profile written here.
  const RunResult doctor = Quillet({"--java-doctor", "--shell", "/bin/sh"});
  EXPECT_EQ(doctor.status, c.status) << doctor.output;
  EXPECT_NE(doctor.output.find(Filled(c.said, jdk_, other)), std::string::npos) << doctor.output;
  // Whatever the verdict, the report ends with it.
  EXPECT_NE(doctor.output.find(c.status == 0 ? "结论：正常" : "结论：有问题"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, DoctorTest,
    ::testing::Values(
        DoctorCase{"HealthyFakeJdk",
                   "export JAVA_HOME=@JDK@\nexport PATH=\"$JAVA_HOME/bin:$PATH\"\n", 0,
                   "Hello, Java 99.0.1-quillet"},
        DoctorCase{"ProfileWipesPath", "export JAVA_HOME=@JDK@\nexport PATH=$JAVA_HOME/lib\n", 1,
                   "新的登录 shell 找不到 javac"},
        DoctorCase{"JavaHomeIsAJre",
                   "export JAVA_HOME=@JDK@/../jre-only\nexport PATH=\"@JDK@/bin:$PATH\"\n", 1,
                   "不是 JDK 文件夹"},
        DoctorCase{"ClasspathWithoutTheCurrentFolder",
                   "export JAVA_HOME=@JDK@\nexport PATH=\"$JAVA_HOME/bin:$PATH\"\n"
                   "export CLASSPATH=@JDK@/lib/tools.jar\n",
                   1, "CLASSPATH 中没有当前文件夹"},
        DoctorCase{"JavacOfAnotherJdkFirst",
                   "export JAVA_HOME=@JDK@\nexport PATH=\"@OTHER@/bin:$JAVA_HOME/bin:$PATH\"\n", 0,
                   "PATH 上先找到的 javac（@OTHER@/bin/javac）不是 JAVA_HOME 的 javac"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemSetUpTest, DoctorSaysWhenTheLoginShellCannotRunTheCheck) {
  const AccountRow who = testing::UnprivilegedAccount();
  if (!who.account) GTEST_SKIP() << "no unprivileged row: " << who.skipReason;
  Prepare(*who.account);
  WriteFile(home_ + "/.profile", "export PATH=\"" + jdk_ + "/bin:$PATH\"\n");
  testing::GiveTo(account_, home_);
  // nologin cannot run the check, so the report names the user's shell and shows /bin/sh -l being
  // run in its place.
  const RunResult doctor = Quillet({"--java-doctor", "--shell", "/usr/sbin/nologin"});
  EXPECT_NE(doctor.output.find("你的登录 shell 是 /usr/sbin/nologin"), std::string::npos)
      << doctor.output;
  EXPECT_NE(doctor.output.find("/bin/sh -l"), std::string::npos);
}

TEST_F(SystemSetUpTest, DoctorThroughZshReadsTheZprofile) {
  const AccountRow who = testing::UnprivilegedAccount();
  if (!who.account) GTEST_SKIP() << "no unprivileged row: " << who.skipReason;
  if (zsh_.empty()) GTEST_SKIP() << "zsh is not installed (scripts/setup installs it)";
  Prepare(*who.account);
  // In zsh, the path array is tied to PATH, so this puts the JDK's bin first.
  WriteFile(home_ + "/.zprofile", "export JAVA_HOME=" + jdk_ + "\npath=($JAVA_HOME/bin $path)\n");
  testing::GiveTo(account_, home_);
  const RunResult doctor = Quillet({"--java-doctor", "--shell", zsh_});
  EXPECT_EQ(doctor.status, 0) << doctor.output;
  EXPECT_NE(doctor.output.find(zsh_ + " -l"), std::string::npos) << doctor.output;
  EXPECT_NE(doctor.output.find("Hello, Java 99.0.1-quillet"), std::string::npos);
}

TEST_F(SystemSetUpTest, DoctorCompilesAndRunsWithTheInstalledJdk) {
  const std::string jdk = "/usr/lib/jvm/default-java";
  // Runs only where a real JDK is installed at this location.
  if (!testing::FileExists(jdk + "/bin/javac")) {
    GTEST_SKIP() << "no JDK at " << jdk << " (scripts/setup installs default-jdk-headless)";
  }
  const AccountRow who = testing::UnprivilegedAccount();
  if (!who.account) GTEST_SKIP() << "no unprivileged row: " << who.skipReason;
  Prepare(*who.account);
  WriteFile(home_ + "/.profile", "export JAVA_HOME=" + jdk + "\nPATH=\"$JAVA_HOME/bin:$PATH\"\n");
  testing::GiveTo(account_, home_);
  const RunResult doctor = Quillet({"--java-doctor", "--shell", "/bin/bash"});
  EXPECT_EQ(doctor.status, 0) << doctor.output;
  // The expected texts copy the report's column spacing exactly.
  EXPECT_NE(doctor.output.find("JAVA_HOME         " + jdk + "（是 JDK）"), std::string::npos)
      << doctor.output;
  EXPECT_NE(doctor.output.find("编译 Hello.java   成功"), std::string::npos);
  EXPECT_NE(doctor.output.find("                  Hello, Java "), std::string::npos);
  EXPECT_NE(doctor.output.find("结论：正常"), std::string::npos);
}

TEST_F(SystemSetUpTest, ArgumentsTheModesCannotUseAreRefused) {
  const AccountRow who = testing::UnprivilegedAccount();
  if (!who.account) GTEST_SKIP() << "no unprivileged row: " << who.skipReason;
  Prepare(*who.account);
  // Each list misuses a mode: set-up without a folder, doctor with a scope, undo with two scopes,
  // set-up with a shell, two modes at once, and a stray argument. Each run must exit 2 with the
  // usage text.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--java-setup"},
                                               {"--java-doctor", "--user"},
                                               {"--java-undo", "--user", "--system"},
                                               {"--java-setup", jdk_, "--shell", "/bin/sh"},
                                               {"--java-doctor", "--java-undo"},
                                               {"--java-undo", "extra"}}) {
    const RunResult run = Quillet(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.output.find("用法："), std::string::npos) << run.output;
  }
  // None of the refused runs wrote a start-up file into the home.
  EXPECT_FALSE(testing::FileExists(home_ + "/.profile"));
}

}  // namespace
}  // namespace quillet
