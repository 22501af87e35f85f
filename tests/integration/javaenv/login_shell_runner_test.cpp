/*
 * Tests of LoginShellRunner, which runs commands in a new login shell built from its options
 * (shell, home, PATH, system root) instead of this process's environment. The fixture makes
 * runners whose PATH finds nothing and captures their output through RunAndCapture. The tests
 * check that the caller's variables stay out, that start-up files set the environment while their
 * own output is dropped, and that shells unable to run commands give way to /bin/sh. They also
 * check that system files under a redirected root are read, and how LoginPath parses login.defs.
 */
#include "platform/linux/login_shell_runner.h"

#include <gtest/gtest.h>

#include "core/javaenv/run_and_capture.h"
#include "temp_folder.h"

namespace quillet {
namespace {

// zsh leaves /etc/profile alone, so the login PATH is the one given here,
// which holds no javac whatever this machine has.
class LoginShellRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (zsh_.empty()) GTEST_SKIP() << "zsh is not installed (scripts/setup installs it)";
  }
  LoginShellRunner Runner(const std::string& shell) const {
    LoginShellOptions options;
    options.shell = shell;
    options.home = home_.path();
    // A PATH that finds nothing, so any javac has to come from start-up files.
    options.path = "/nonexistent";
    return LoginShellRunner(options);
  }
  Text Run(const std::string& shell, const Text& command) {
    LoginShellRunner runner = Runner(shell);
    return RunAndCapture(runner, pump_, command, nullptr, false);
  }

  std::string zsh_ = testing::InstalledShell("zsh");
  testing::TempFolder home_;
  testing::TempFolder programBin_;
  SleepingEventPump pump_;
};

TEST_F(LoginShellRunnerTest, TheProgramsOwnEnvironmentDoesNotReachTheLogin) {
  testing::WriteFile(programBin_ / "javac", "#!/bin/sh\necho program javac\n", true);
  testing::ScopedEnv path("PATH", programBin_.path() + ":/usr/bin:/bin");
  testing::ScopedEnv java("JAVA_HOME", "/from/the/program");
  // ${JAVA_HOME-unset} prints "unset" only when the variable is absent, so even an inherited empty
  // JAVA_HOME would fail this check.
  EXPECT_EQ(Run(zsh_, "echo \"${JAVA_HOME-unset} $HOME\""), "unset " + home_.path() + "\n");
  // The javac the program could start is not the next login's.
  EXPECT_EQ(Run(zsh_, "javac"),
            "'javac'" + Gbk(" 不是内部或外部命令，也不是可运行的程序\r\n或批处理文件。"));
}

TEST_F(LoginShellRunnerTest, StartUpFilesDecideAndTheirOwnOutputIsDropped) {
  testing::WriteFile(home_ / ".zprofile",
                     "echo 'Welcome back!'\necho 'zprofile: note' >&2\nexport FROM_ZPROFILE=yes\n");
  testing::WriteFile(home_ / ".profile", "echo 'profile says hi'\nexport FROM_PROFILE=yes\n");
  // zsh reads .zprofile but not .profile, and neither the welcome line nor the note on standard
  // error shows up in the captured output.
  EXPECT_EQ(Run(zsh_, "echo \"$FROM_ZPROFILE ${FROM_PROFILE-}\""), "yes \n");
  // sh reads .profile and not .zprofile; its own echo is dropped too.
  EXPECT_EQ(Run("/bin/sh", "echo \"${FROM_ZPROFILE-} $FROM_PROFILE\""), " yes\n");
}

TEST_F(LoginShellRunnerTest, AShellThatCannotRunCommandsIsStoodInForBySh) {
  // UserShell still reports each given shell, while Shell and RunsUserShell show that /bin/sh runs
  // instead; installed zsh is kept.
  for (const std::string& shell : {std::string("/usr/sbin/nologin"), std::string("/usr/bin/fish"),
                                   std::string("/nonexistent/bash")}) {
    LoginShellRunner runner = Runner(shell);
    EXPECT_EQ(runner.UserShell(), shell);
    EXPECT_EQ(runner.Shell(), "/bin/sh") << shell;
    EXPECT_FALSE(runner.RunsUserShell());
  }
  LoginShellRunner zsh = Runner(zsh_);
  EXPECT_TRUE(zsh.RunsUserShell());
}

TEST_F(LoginShellRunnerTest, RedirectedSystemFilesAreReadAfterTheShellsOwn) {
  testing::TempFolder root;
  testing::WriteFile(root / "etc/zsh/zprofile", "export FROM_SYSTEM=zsh\n");
  testing::WriteFile(root / "etc/profile.d/quillet-java.sh", "export FROM_SYSTEM=sh\n");
  for (const std::string& shell : {zsh_, std::string("/bin/sh")}) {
    LoginShellOptions options;
    options.shell = shell;
    options.home = home_.path();
    options.systemRoot = root.path();
    LoginShellRunner runner(options);
    // Under the given systemRoot, zsh reads etc/zsh/zprofile and sh reads the etc/profile.d
    // script, each seeing only its own file's value.
    EXPECT_EQ(RunAndCapture(runner, pump_, "echo $FROM_SYSTEM", nullptr, false),
              shell == zsh_ ? "zsh\n" : "sh\n");
  }
}

TEST(LoginPath, ComesFromLoginDefsForUsersAndForRoot) {
  testing::TempFolder folder;
  // Only lines whose first word is exactly ENV_SUPATH or ENV_PATH count; the comment line and
  // ENV_PATHX are ignored, and a tab separates as well as a space.
  testing::WriteFile(folder / "login.defs",
                     "# comment ENV_PATH PATH=/wrong\nENV_SUPATH\tPATH=/root/bin:/usr/bin\n"
                     "ENV_PATH PATH=/user/bin:/usr/bin\nENV_PATHX PATH=/wrong\n");
  // uid 0 takes the ENV_SUPATH value, and uid 1000 the ENV_PATH value.
  EXPECT_EQ(LoginPath(0, folder / "login.defs"), "/root/bin:/usr/bin");
  EXPECT_EQ(LoginPath(1000, folder / "login.defs"), "/user/bin:/usr/bin");
  // A missing file yields this fixed default list.
  EXPECT_EQ(LoginPath(1000, folder / "missing"),
            "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games");
}

}  // namespace
}  // namespace quillet
