/*
 * Drives the main window's environment page against a sandbox built for each test in a temporary
 * directory. The sandbox holds a fake systeminfo tool, fake javac and java scripts in a JDK
 * folder, a root with an etc folder, and a home whose .profile sets the login PATH. OpenWindow
 * wires MakeStartEnvironmentProbe to these options. Tests then press controls found by object name
 * and check the status label, the messages the presenter recorded and snapshots of the files under
 * root and home. Parameterised suites cover the probe with and without a login javac, and four
 * refused set-ups that must leave every file as it was.
 */
#include "gui/pages/environment_page.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../windows/gui_fixture.h"
#include "core/javaenv/java_probe.h"
#include "gui/gui_text.h"
#include "gui/main_window.h"
#include "gui/pages/launch_failure_reporter.h"
#include "page_screenshot.h"
#include "platform/linux/desktop_shell.h"
#include "system_report.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

// The ofstream temporary is flushed and closed at the end of its statement, before the permissions
// change makes the file owner-only read, write and execute.
void WriteScript(const std::string& path, const std::string& body) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under `folder` with its bytes and mode, folders by name.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Keys are paths relative to `folder`, so two snapshots compare equal only when the same names
  // exist with the same contents. Folders get a trailing slash and an empty value; symlinks record
  // their target and are not followed.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    if (e.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      files[name + "/"] = "";
    } else {
      struct stat st {};
      stat(e.path().c_str(), &st);
      // The mode is appended in decimal after the bytes, so a change of permissions alone alters
      // the entry.
      files[name] = ReadFile(e.path().string()) + std::to_string(st.st_mode);
    }
  }
  return files;
}

// The page against a machine of its own: a systeminfo tool beside the
// program, the system's profile folders under a temporary root, a home
// whose ~/.profile gives the next login a PATH with or without a javac, and
// a JDK folder. The login shell is /bin/sh, as for a learner.
class EnvironmentPageTest : public GuiFixture {
 protected:
  void SetUp() override {
    Build();
    // The tool just prints systeminfo.txt, so tests decide what the page shows by rewriting that
    // file.
    WriteScript(temp.PathOf("tools/systeminfo"), "cat '" + temp.PathOf("systeminfo.txt") + "'\n");
    std::ofstream(temp.PathOf("systeminfo.txt")) << "主机名:           probe-host\n";
    jdk = temp.PathOf("jvm/jdk-21");
    // The fake javac answers -version, copies each .java argument to a .class beside it and prints
    // its usage when given no arguments; e.g. javac Hello.java leaves Hello.class.
    WriteScript(jdk + "/bin/javac",
                "if [ \"$1\" = -version ]; then echo 'javac 21-quillet'; exit 0; fi\n"
                "for f do case $f in *.java) cp \"$f\" \"${f%.java}.class\" ;; esac; done\n"
                "[ $# -gt 0 ] || echo '用法: javac <options> <source files>'\n");
    // The fake java prints its version to stderr, like a real JVM. It greets only when the class
    // file exists, so the greeting proves javac ran first.
    WriteScript(
        jdk + "/bin/java",
        "if [ \"$1\" = -version ]; then echo 'openjdk version \"21-quillet\"' >&2; exit 0; fi\n"
        "[ -f \"$1.class\" ] && echo 'Hello, Java 21-quillet'\n");
    fs::create_directories(temp.PathOf("root/etc"));
    fs::create_directories(temp.PathOf("login-bin"));
    fs::create_directories(temp.PathOf("home"));
    // The login PATH holds only login-bin, so a fresh login finds javac only after UseJavac(true).
    std::ofstream(temp.PathOf("home/.profile"))
        << "PATH=\"" << temp.PathOf("login-bin") << "\"; export PATH\n";
    options.toolDirectory = temp.PathOf("tools");
    options.profile.root = temp.PathOf("root");
    options.profile.home = temp.PathOf("home");
    options.profile.configHome = temp.PathOf("home/.config");
    options.profile.stateHome = temp.PathOf("home/.local/state");
    options.login.shell = "/bin/sh";
    options.jvmFolder = temp.PathOf("jvm");
    // Records the title and start folder of each dialog and returns `chosen`; an empty `chosen`
    // plays a cancelled dialog.
    options.chooseFolder = [this](QWidget*, const QString& title, const QString& start) {
      dialogs.push_back({title, start});
      return chosen;
    };
  }

  // A javac for the next login, on its PATH, or none.
  void UseJavac(bool present) {
    const std::string javac = temp.PathOf("login-bin/javac");
    if (present) {
      // Prints the usage text a real javac gives when called with no arguments.
      WriteScript(javac, "echo '用法: javac <options> <source files>'\n");
    } else {
      fs::remove(javac);
    }
  }

  // The window is kept in `window` as well as returned. A failing creation sequence is only an
  // EXPECT, so the test goes on. With `with` null the fixture's context is used.
  MainWindow* OpenWindow(AppContext* with = nullptr) {
    AppContext& c = with ? *with : *context;
    MainWindowHooks hooks;
    hooks.startEnvironmentProbe = MakeStartEnvironmentProbe(c, options);
    window = new MainWindow(c, std::move(hooks));
    EXPECT_TRUE(window->RunCreationSequence());
    return window;
  }

  template <typename Control>
  Control* Find(const char* name) {
    return window->findChild<Control*>(QString::fromUtf8(name));
  }
  QLabel* Status() { return Find<QLabel>("java环境_标签"); }
  QLabel* SystemInfo() { return Find<QLabel>("系统信息_标签"); }
  Text StatusText() { return FromQString(Status()->text()); }
  void SetJdk(const std::string& folder) {
    Find<QLineEdit>("编辑框EX1")->setText(QString::fromStdString(folder));
  }

  // Uses WaitUntil's default timeout; true once the label reads exactly `text`.
  bool WaitForStatus(const Text& text) {
    return WaitUntil([&] { return StatusText() == text; });
  }

  // Where a set-up with rights on the system folders writes its script; the undo and refusal tests
  // check it through Snapshot instead.
  std::string SystemScript() { return temp.PathOf("root/etc/profile.d/quillet-java.sh"); }

  TempRunDirectory temp;
  std::string jdk;
  EnvironmentPageOptions options;
  QString chosen;
  std::vector<std::pair<QString, QString>> dialogs;
  MainWindow* window = nullptr;
};

// argb is the expected status colour as 0xAARRGGBB, checked both through JavaStatusColour and in
// the label's style sheet.
struct ProbeCase {
  bool javac;
  const char* text;
  std::uint32_t argb;
};

void PrintTo(const ProbeCase& c, std::ostream* out) {
  *out << (c.javac ? "javac on the login PATH" : "no javac");
}

class EnvironmentProbeTest : public EnvironmentPageTest,
                             public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(EnvironmentProbeTest, AtCreationTurnsGreenWithJavacAndRedWithout) {
  const ProbeCase c = GetParam();
  UseJavac(c.javac);
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(Gbk(c.text))) << StatusText();
  EXPECT_EQ(JavaStatusColour(Status()), c.argb);
  // QColor::name() drops the alpha, e.g. 0xFF00E080 becomes "#00e080", which is how the style
  // sheet spells it.
  EXPECT_TRUE(Status()->styleSheet().contains(QColor::fromRgba(c.argb).name()));
  EXPECT_TRUE(SystemInfo()->text().contains(QStringLiteral("probe-host")));
}

INSTANTIATE_TEST_SUITE_P(
    Javac, EnvironmentProbeTest,
    ::testing::Values(ProbeCase{true, "# 已 成 功 配 置 Java 环 境", 0xFF00E080},
                      ProbeCase{false, "# 未 配 置 Java 相 关 环 境", 0xFFFF0000}),
    [](const auto& info) { return std::string(info.param.javac ? "Present" : "Missing"); });

TEST_F(EnvironmentPageTest, TheProgramsOwnJavacDoesNotCount) {
  // The program was started from a terminal where javac is at hand; the
  // next login has none.
  WriteScript(temp.PathOf("program-bin/javac"), "echo '用法: javac'\n");
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Only the test process's PATH gains a javac. The probe asks a fresh login shell, whose .profile
  // resets PATH to login-bin, so the status must still turn red.
  setenv("PATH", (temp.PathOf("program-bin") + ":" + saved).c_str(), 1);
  OpenWindow();
  const bool red = WaitForStatus(JavaNotConfiguredText());
  // PATH is restored before the EXPECT, so a failure leaves it clean for later tests.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(red) << StatusText();
}

TEST_F(EnvironmentPageTest, RefreshShowsTheProbingTextsThenTheNewResult) {
  UseJavac(true);
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(JavaConfiguredText()));
  UseJavac(false);
  // The system tool reports what the labels read while it runs.
  std::ofstream(temp.PathOf("systeminfo.txt")) << "seen\n";
  QLabel* status = Status();
  QLabel* info = SystemInfo();
  Text statusWhileProbing;
  Text infoWhileProbing;
  auto* refresh = Find<QPushButton>("刷新");
  bool sawDisabled = false;
  // Look at the labels the first time the page hands events over while the
  // refresh waits for its commands.
  QTimer::singleShot(0, [&] {
    statusWhileProbing = FromQString(status->text());
    infoWhileProbing = FromQString(info->text());
    sawDisabled = !refresh->isEnabled();
  });
  // The timer fires only while click() is still inside the refresh and handing events over, so the
  // lambda sees the probing texts and the disabled button. Once click() returns, the final results
  // are already set.
  refresh->click();
  EXPECT_EQ(statusWhileProbing, JavaProbingText());
  EXPECT_EQ(infoWhileProbing, SystemInfoProbingText());
  EXPECT_TRUE(sawDisabled);
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(StatusText(), JavaNotConfiguredText());
  EXPECT_EQ(JavaStatusColour(status), 0xFFFF0000u);
  // The tool's output is shown verbatim, trailing newline included.
  EXPECT_EQ(FromQString(info->text()), "seen\n");
}

TEST_F(EnvironmentPageTest, BrowseStartsAtTheFirstJdkAndTakesTheChosenFolder) {
  OpenWindow();
  auto* path = Find<QLineEdit>("编辑框EX1");
  chosen = QStringLiteral("/opt/jdk");
  Find<QPushButton>("按钮EX2")->click();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(FromQString(dialogs[0].first), Gbk("jdk文件夹"));
  // The dialog opens in the only JDK under jvmFolder.
  EXPECT_EQ(dialogs[0].second.toStdString(), jdk);
  EXPECT_EQ(path->text(), QStringLiteral("/opt/jdk"));
  // An empty `chosen` is what the chooser returns on cancel; the field must keep its last value.
  chosen.clear();  // cancelled
  Find<QPushButton>("按钮EX2")->click();
  EXPECT_EQ(path->text(), QStringLiteral("/opt/jdk"));
}

TEST_F(EnvironmentPageTest, SetUpWritesTheSystemFilesSaysWhereAndTheNextLoginFindsJavac) {
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(JavaNotConfiguredText()));
  SetJdk(jdk);
  Find<QPushButton>("按钮EX1")->click();
  const std::string script = ReadFile(SystemScript());
  EXPECT_NE(script.find("export JAVA_HOME=\"" + jdk + "\""), std::string::npos) << script;
  EXPECT_NE(script.find("CLASSPATH"), std::string::npos) << script;
  // The login PATH is extended, never replaced.
  EXPECT_NE(script.find("${PATH}:${JAVA_HOME}/bin"), std::string::npos) << script;
  // With writable system folders the user's .profile must stay free of the marker block.
  EXPECT_EQ(ReadFile(options.profile.home + "/.profile").find(">>> quillet"), std::string::npos);
  ASSERT_EQ(presenter.shown.size(), 1u);
  const TaskMessage& told = presenter.shown[0];
  EXPECT_EQ(told.mainInstruction, Gbk("已写入系统的环境配置"));
  EXPECT_EQ(told.owner, window);
  EXPECT_NE(told.content.find(Gbk(SystemScript())), Text::npos) << told.content;
  EXPECT_NE(told.content.find(Gbk("新打开的登录终端立即生效")), Text::npos);
  // Probed again through a fresh login: green, although the program's own
  // environment never changed.
  EXPECT_EQ(StatusText(), JavaConfiguredText());
  EXPECT_TRUE(Find<QPushButton>("按钮EX1")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("撤销配置按钮")->isEnabled());
}

TEST_F(EnvironmentPageTest, UndoIsOfferedWhileThereIsASetUpAndPutsEveryFileBack) {
  // A file that already exists under etc, so undo must give back files it found, not just delete
  // the ones it created.
  std::ofstream(temp.PathOf("root/etc/shells")) << "/bin/sh\n/bin/zsh\n";
  const auto before = Snapshot(temp.PathOf("root"));
  const auto homeBefore = Snapshot(temp.PathOf("home"));
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(JavaNotConfiguredText()));
  auto* undo = Find<QPushButton>("撤销配置按钮");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), Ui("撤 销 配 置"));
  EXPECT_FALSE(undo->isEnabled());
  SetJdk(jdk);
  Find<QPushButton>("按钮EX1")->click();
  ASSERT_TRUE(undo->isEnabled());
  // Set-up must have changed something, or the equality after undo would prove nothing.
  ASSERT_NE(Snapshot(temp.PathOf("root")), before);
  presenter.shown.clear();
  undo->click();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].mainInstruction, Gbk("已撤销上次的 Java 配置"));
  EXPECT_EQ(Snapshot(temp.PathOf("root")), before);
  EXPECT_EQ(Snapshot(temp.PathOf("home")), homeBefore);
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(StatusText(), JavaNotConfiguredText());
}

TEST_F(EnvironmentPageTest, AJavacFirstOnTheLoginPathIsNamedAndTheJdkGoesFirstOnYes) {
  UseJavac(true);
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(JavaConfiguredText()));
  SetJdk(jdk);
  // Answers are used in order: OK dismisses the warning about repeating a working set-up, Yes
  // accepts the offer to put the JDK first; a third message reports the result.
  presenter.answers = {kIdOk, kIdYes};  // the repeat warning, then the offer
  Find<QPushButton>("按钮EX1")->click();
  ASSERT_EQ(presenter.shown.size(), 3u);
  const TaskMessage& offer = presenter.shown[1];
  EXPECT_EQ(offer.buttons, kButtonYes | kButtonNo);
  EXPECT_NE(offer.content.find(Gbk("会先找到 " + temp.PathOf("login-bin/javac"))), Text::npos)
      << offer.content;
  EXPECT_EQ(presenter.shown[2].mainInstruction, Gbk("已把 JDK 放到 Path 的最前面"));
  EXPECT_NE(presenter.shown[2].content.find(Gbk(jdk + "/bin/javac")), Text::npos);
  EXPECT_NE(ReadFile(SystemScript())
                .find("export PATH=\"${JAVA_HOME}/bin:${JAVA_HOME}/jre/bin:${PATH}\""),
            std::string::npos);
}

struct RefusedCase {
  bool javac;         // status line green before the click
  const char* path;   // nullptr: the JDK folder
  int answer;         // the presenter's answer
  const char* shown;  // the message's main instruction
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << (c.path ? c.path : "JDK folder") << " -> " << c.answer;
}

class RefusedSetUpTest : public EnvironmentPageTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSetUpTest, WritesNothing) {
  const RefusedCase c = GetParam();
  presenter.answers = {c.answer};
  UseJavac(c.javac);
  // A JDK folder whose name holds a semicolon, needed by the last refused case.
  WriteScript(temp.PathOf("jvm/jdk;21/bin/javac"), "echo javac\n");
  const auto before = Snapshot(temp.PathOf("root"));
  const auto homeBefore = Snapshot(temp.PathOf("home"));
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(c.javac ? JavaConfiguredText() : JavaNotConfiguredText()));
  // "JVM" in a case's path becomes the real jvm folder, e.g. "JVM/jdk;21" becomes temp's
  // jvm/jdk;21.
  Find<QLineEdit>("编辑框EX1")
      ->setText(
          c.path ? ToQString(Gbk(c.path))
                       .replace(QStringLiteral("JVM"), QString::fromStdString(temp.PathOf("jvm")))
                 : QString::fromStdString(jdk));
  Find<QPushButton>("按钮EX1")->click();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].mainInstruction, Gbk(c.shown));
  EXPECT_EQ(presenter.shown[0].owner, window);
  EXPECT_EQ(Snapshot(temp.PathOf("root")), before);
  EXPECT_EQ(Snapshot(temp.PathOf("home")), homeBefore);
  // A refused set-up leaves nothing to undo.
  EXPECT_FALSE(Find<QPushButton>("撤销配置按钮")->isEnabled());
}

// Names go by index, so kNames must stay in the order of the Values list below: four names for
// four cases.
std::string RefusedCaseName(const ::testing::TestParamInfo<RefusedCase>& info) {
  static const char* const kNames[] = {"Placeholder", "Empty", "RepeatAnsweredNo",
                                       "SemicolonInTheFolderName"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Checks, RefusedSetUpTest,
                         ::testing::Values(RefusedCase{false, "Jdk 路径..", kIdOk, "错误的JDK路径"},
                                           RefusedCase{false, "", kIdOk, "错误的JDK路径"},
                                           RefusedCase{
                                               true, nullptr, kIdNo,
                                               "您已成功配置Java环境，重复该操作可能会导致异常！"},
                                           RefusedCase{false, "JVM/jdk;21", kIdOk,
                                                       "JDK 文件夹的名字无法原样写入环境变量"}),
                         RefusedCaseName);

TEST_F(EnvironmentPageTest, WithoutRightsOnTheSystemFoldersTheUsersFilesAreWrittenAndSaidSo) {
  // A file where the system's folders would be: not even root can write there.
  fs::remove_all(temp.PathOf("root/etc"));
  std::ofstream(temp.PathOf("root/etc")) << "not a folder";
  // An existing line that the fallback must keep when it adds to .profile.
  std::ofstream(temp.PathOf("home/.profile"), std::ios::app) << "export EDITOR=vi\n";
  OpenWindow();
  ASSERT_TRUE(WaitForStatus(JavaNotConfiguredText()));
  SetJdk(jdk);
  Find<QPushButton>("按钮EX1")->click();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].mainInstruction, Gbk("已写入当前用户的环境配置"));
  const std::string profile = ReadFile(temp.PathOf("home/.profile"));
  EXPECT_NE(profile.find("export EDITOR=vi"), std::string::npos) << profile;
  EXPECT_NE(profile.find(jdk), std::string::npos) << profile;
  EXPECT_NE(profile.find("${PATH}"), std::string::npos) << profile;
  EXPECT_NE(presenter.shown[0].content.find(Gbk(temp.PathOf("home/.profile"))), Text::npos);
  // The fresh login reads the updated .profile, so the status turns green.
  EXPECT_EQ(StatusText(), JavaConfiguredText());
}

TEST_F(EnvironmentPageTest, DoctorButtonShowsWhatTheNextLoginGets) {
  // The next login gets JAVA_HOME and the JDK's bin first on PATH, so the report should name the
  // JDK's javac and show the greeting of the fake java run.
  std::ofstream(temp.PathOf("home/.profile"), std::ios::app)
      << "export JAVA_HOME=\"" << jdk << "\"\nPATH=\"$JAVA_HOME/bin:$PATH:/usr/bin:/bin\"\n";
  OpenWindow();
  auto* doctor = Find<QPushButton>("Java体检按钮");
  ASSERT_NE(doctor, nullptr);
  EXPECT_EQ(doctor->text(), Ui("Java 体 检"));
  doctor->click();
  auto* report = window->findChild<QPlainTextEdit*>(QStringLiteral("Java体检_报告"));
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->window()->isVisible());
  const QString text = report->toPlainText();
  EXPECT_TRUE(text.contains(QString::fromStdString(jdk + "/bin/javac"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Hello, Java 21-quillet"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("结论：正常"))) << text.toStdString();
  ASSERT_TRUE(
      SavePageScreenshot(report->window()->grab().toImage(), QStringLiteral("java-doctor.png")));
}

TEST_F(EnvironmentPageTest, RunTestWithoutATerminalSaysWhatToInstallOnce) {
  // The real desktop shell over a launcher that records, on a desktop with
  // no terminal emulator.
  DesktopShell desktop(launcher);
  desktop.SetFailureObserver(MakeLaunchFailureReporter(messages));
  AppContext withDesktop{*state, AppServices{desktop, guard, launcher, runDirectory}, messages,
                         [] {}};
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH holds only the tools folder, so no terminal emulator can be found.
  setenv("PATH", temp.PathOf("tools").c_str(), 1);
  OpenWindow(&withDesktop);
  Find<QPushButton>("按钮EX4")->click();
  const bool told = WaitUntil([&] { return !presenter.shown.empty(); });
  // A short extra wait lets any further messages arrive, so the count of one below shows they were
  // merged.
  WaitUntil([] { return false; }, std::chrono::milliseconds(100));
  // PATH is restored only after the wait, so lookups that come late still see the limited PATH.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(told);
  // Three consoles asked for, one message.
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].mainInstruction, Gbk("没有找到终端程序"));
  EXPECT_NE(presenter.shown[0].content.find("sudo apt install xterm"), Text::npos);
  EXPECT_EQ(presenter.shown[0].icon, kIconError);
  EXPECT_TRUE(launcher.starts.empty());
  // Deleted here, while `desktop` and `withDesktop`, which the window was opened with, are still
  // alive.
  delete window;
}

TEST_F(EnvironmentPageTest, SystemInformationIsShownWholeInAlignedColumns) {
  systeminfo::SystemFacts facts;
  facts.hostName = "lab-pc";
  facts.osName = "Debian GNU/Linux 12 (bookworm)";
  facts.processors = {{"Test CPU", 4}};
  // 8 << 20 KiB is 8 GiB.
  facts.totalMemoryKiB = 8u << 20;
  facts.adapters = {{"eth0", "02-42-AC-11-00-02", {"192.0.2.7", "fe80::1"}},
                    {"wlan0", "0A-00-27-00-00-09", {"198.51.100.4"}},
                    {"usb0", "0A-00-27-00-00-01", {"10.0.0.2"}}};
  // The report is produced by the real formatter and served through the fake tool, so the page is
  // compared with exactly what the formatter wrote.
  const std::string report = systeminfo::FormatSystemReport(facts);
  std::ofstream(temp.PathOf("systeminfo.txt")) << report;
  UseJavac(true);
  OpenWindow();
  QLabel* info = SystemInfo();
  ASSERT_TRUE(WaitUntil([&] { return info->text().contains(QStringLiteral("usb0")); }));
  // The whole report, every adapter, at the label's place, scrolling.
  EXPECT_EQ(info->text(), QString::fromStdString(report));
  auto* area = Find<QScrollArea>("系统信息_滚动区");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->geometry(), QRect(64, 87, 502, 244));
  EXPECT_EQ(area->widget(), info);
  EXPECT_FALSE(info->wordWrap());
  ASSERT_TRUE(WaitForStatus(JavaConfiguredText()));
  // Row 2 shows the environment page. Showing the window and waiting 50 ms lets the layout run, so
  // the label sizes below are final.
  window->findChild<QListWidget*>(QStringLiteral("导航列表"))->setCurrentRow(2);
  window->show();
  WaitUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_GE(info->height(), info->sizeHint().height());
  EXPECT_GE(info->width(), info->sizeHint().width());
  // Values start at one x, on every line: label lines and the lines below.
  const QFontMetrics metrics(info->font());
  // The value column is the width of 27 spaces; the prefix of each label line, up to the first
  // non-space after its colon, must measure exactly that.
  const int column = metrics.horizontalAdvance(QString(27, QLatin1Char(' ')));
  int checked = 0;
  for (const QString& line : info->text().split(QLatin1Char('\n'))) {
    const int colon = line.indexOf(QLatin1Char(':'));
    // Empty lines, lines without a colon and lines starting with a space are skipped; only label
    // lines are measured.
    if (line.isEmpty() || colon < 0 || line.startsWith(QLatin1Char(' '))) continue;
    int value = colon + 1;
    while (value < line.size() && line[value] == QLatin1Char(' ')) ++value;
    EXPECT_EQ(metrics.horizontalAdvance(line.left(value)), column) << line.toStdString();
    ++checked;
  }
  // At least ten label lines must have been measured, so a short or empty report cannot pass the
  // loop unchecked.
  EXPECT_GE(checked, 10);
  ASSERT_TRUE(SavePageScreenshot(window->grab().toImage(), QStringLiteral("pages-java.png")));
}

}  // namespace
}  // namespace quillet::test
