/*
 * Tests start-up. `Application::StartUp` runs the connection probe: it checks one URL and, only if
 * that succeeds, fetches a page that must contain the probe marker. On success it shows the first
 * window and runs the update check, returning nullopt. On failure it runs the failure dialog
 * through a hook and returns a `FailureOutcome`. Separate fixtures cover the dialog's texts and
 * ways out, the mapping from each choice to its actions (`ActOnFailureChoice`), the message
 * presenter, the graphics runtime start and `ReleaseGlobals`. `Probe` builds fake probe steps that
 * log every URL they are asked for.
 */
#include "gui/start_up.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/startup/restart_program.h"
#include "gui/connection_wait.h"
#include "gui/gui_text.h"
#include "gui_fixture.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

class StartUpTest : public test::GuiFixture {
 protected:
  void SetUp() override { Build(); }

  // The connection answer is fixed and the page is returned as bytes. Each call logs its URL into
  // `checked` or `fetched`, so a test can see whether a fetch was skipped.
  ProbeSteps Probe(bool connection, const std::string& page) {
    ProbeSteps steps;
    steps.checkConnection = [this, connection](const Text& url) {
      checked.push_back(url);
      return connection;
    };
    steps.fetchPage = [this, page](const Text& url) {
      fetched.push_back(url);
      return Bytes(page.begin(), page.end());
    };
    return steps;
  }

  std::vector<Text> checked;
  std::vector<Text> fetched;
};

TEST_F(StartUpTest, ReachableProbeSiteOpensTheBoxPassWindow) {
  bool updateChecked = false;
  StartUpHooks hooks;
  hooks.updateCheck = [&] {
    updateChecked = true;
    return true;
  };
  // The marker is embedded inside an input's value, and the probe still passes.
  Application app(*context, Probe(true, "<input value=\"" + state->settings.probeMarker + "\">"),
                  hooks);
  // nullopt means start-up went ahead without a failure outcome. The first window is shown
  // non-modal, and `Main` stays null because start-up alone creates no main window.
  EXPECT_EQ(app.StartUp(), std::nullopt);
  EXPECT_EQ(checked, std::vector<Text>{state->settings.probeCheckUrl});
  EXPECT_EQ(fetched, std::vector<Text>{state->settings.probePageUrl});
  ASSERT_NE(app.FirstWindow(), nullptr);
  EXPECT_TRUE(app.FirstWindow()->isVisible());
  EXPECT_FALSE(app.FirstWindow()->isModal());
  EXPECT_TRUE(updateChecked);
  EXPECT_EQ(app.Main(), nullptr);
}

TEST_F(StartUpTest, ClosingTheFirstWindowWithoutSigningInEndsTheEventLoop) {
  Application app(*context, Probe(true, state->settings.probeMarker), {});
  ASSERT_EQ(app.StartUp(), std::nullopt);
  QPointer<BoxPassWindow> first(app.FirstWindow());
  // Waiting for `Ready` ensures the close acts on a fully prepared window.
  ASSERT_TRUE(test::WaitUntil([&] { return first->Ready(); }));
  // Queued with delay 0, the close runs only once `exec` has started the loop.
  QTimer::singleShot(0, first, [&] { first->close(); });
  // A safety net, should the loop not end: exit code 99.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  // Exit code 0 shows that closing the window ended the loop, not the 99 safety timer.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(test::WaitUntil([&] { return first.isNull(); }));
}

// A false update check leaves `FirstWindow` null once `StartUp` returns.
TEST_F(StartUpTest, UpdateHandOverOpensNoWindow) {
  StartUpHooks hooks;
  hooks.updateCheck = [] { return false; };
  Application app(*context, Probe(true, state->settings.probeMarker), hooks);
  EXPECT_EQ(app.StartUp(), std::nullopt);
  EXPECT_EQ(app.FirstWindow(), nullptr);
}

// `fetches` is the number of page fetches expected: 0 when the connection check fails, 1 when the
// page lacks the marker.
struct ProbeFailure {
  const char* name;
  bool connection;
  std::string page;
  std::size_t fetches;
};

// Each failure must run the dialog exactly once; answering cancel gives `kReturn` and leaves no
// first window.
TEST_F(StartUpTest, FailedProbeShowsTheFailureDialogInstead) {
  const ProbeFailure failures[] = {
      {"no connection", false, "anything", 0},
      {"portal page", true, "<html>login</html>", 1},
      {"empty page", true, "", 1},
  };
  for (const ProbeFailure& f : failures) {
    SCOPED_TRACE(f.name);
    checked.clear();
    fetched.clear();
    int dialogs = 0;
    StartUpHooks hooks;
    hooks.runFailureDialog = [&](NetworkFailureDialog&) {
      ++dialogs;
      return kIdCancel;
    };
    Application app(*context, Probe(f.connection, f.page), hooks);
    EXPECT_EQ(app.StartUp(), FailureOutcome::kReturn);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(fetched.size(), f.fetches);
    EXPECT_EQ(app.FirstWindow(), nullptr);
  }
}

// Choosing report ends the process and opens the community site once.
TEST_F(StartUpTest, ReportChoiceOpensTheCommunitySiteAndEnds) {
  StartUpHooks hooks;
  hooks.runFailureDialog = [](NetworkFailureDialog&) { return kChoiceReport; };
  Application app(*context, Probe(false, ""), hooks);
  EXPECT_EQ(app.StartUp(), FailureOutcome::kEndProcess);
  EXPECT_EQ(shell.urls, std::vector<std::string>{"https://community.invalid/"});
}

// A token of 0 means not started. Changing the token and calling again leaves the changed value,
// which shows a second call skips initialisation when the token is non-zero.
TEST_F(StartUpTest, GraphicsRuntimeStartsOnce) {
  Application app(*context, Probe(false, ""), {});
  EXPECT_EQ(state->gdiplusToken, 0u);
  app.StartGdiplus();
  const auto token = state->gdiplusToken;
  EXPECT_NE(token, 0u);
  state->gdiplusToken = token + 41;  // a second start would overwrite it
  app.StartGdiplus();
  EXPECT_EQ(state->gdiplusToken, token + 41);
}

// The cleared fields include indexed entries (29 and 8) and the account client's base URL, all of
// which must be empty afterwards.
TEST_F(StartUpTest, ReleaseGlobalsEmptiesTheState) {
  state->sessionToken = "t";
  state->accountNumber = "1";
  state->quickToolPaths = {"a"};
  state->homeLinkPaths[29] = "x";
  state->updateRecord.fields[8] = "u";
  state->accountClient.Configure("http://h/", "10000", "k", "", "m", 1, 0);
  ReleaseGlobals(*state);
  EXPECT_TRUE(state->sessionToken.empty());
  EXPECT_TRUE(state->accountNumber.empty());
  EXPECT_TRUE(state->quickToolPaths.empty());
  EXPECT_TRUE(state->homeLinkPaths[29].empty());
  EXPECT_TRUE(state->updateRecord.fields[8].empty());
  EXPECT_TRUE(state->accountClient.Settings().BaseUrl.empty());
}

// The failure dialog itself, answered through its real buttons and keys.
class FailureDialogTest : public test::GuiFixture {
 protected:
  // Runs exec() and performs `act` on the shown dialog.
  int Run(const std::function<void(NetworkFailureDialog&)>& act) {
    // The timer with delay 0 fires inside `exec`'s loop, so `act` works on the shown dialog, and
    // `exec`'s result is the identifier under test.
    NetworkFailureDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { act(dialog); });
    return dialog.exec();
  }
  static QPushButton* Button(NetworkFailureDialog& d, const char* name) {
    return d.findChild<QPushButton*>(QString::fromUtf8(name));
  }
};

// Details start expanded, and the toggle's text alternates between hide and show on each click.
TEST_F(FailureDialogTest, TextsLinksAndExpandedExplanation) {
  NetworkFailureDialog dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("错误信息"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QString::fromUtf8("主说明"))->text(),
            QString::fromUtf8("网络连接失败，请检查防火墙重试！"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QString::fromUtf8("内容"))->text(),
            QString::fromUtf8("您需要连接网络，才能正常使用盒子。"));
  struct Link {
    const char* name;
    const char* main;
    const char* note;
  };
  const Link links[] = {{"命令链接100", "尝试重新启动", "推荐操作"},
                        {"命令链接101", "强制关闭程序", "慎重选择"},
                        {"命令链接102", "联机检查解决方案并关闭该程序", "反馈问题"}};
  for (const Link& l : links) {
    auto* link = dialog.findChild<QCommandLinkButton*>(QString::fromUtf8(l.name));
    ASSERT_NE(link, nullptr) << l.name;
    EXPECT_EQ(link->text(), QString::fromUtf8(l.main));
    EXPECT_EQ(link->description(), QString::fromUtf8(l.note));
  }
  auto* details = dialog.findChild<QLabel*>(QString::fromUtf8("展开信息"));
  EXPECT_EQ(details->text(),
            QString::fromUtf8(
                "您无法在无联网状态下使用盒子，因为那样会导致部分显示的异常，功能的无法使用!"));
  QPushButton* toggle = Button(dialog, "详细信息按钮");
  EXPECT_TRUE(dialog.DetailsShown());
  EXPECT_TRUE(details->isVisible());
  EXPECT_EQ(toggle->text(), QString::fromUtf8("隐藏错误详细信息"));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(dialog.DetailsShown());
  EXPECT_EQ(toggle->text(), QString::fromUtf8("显示错误详细信息"));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(dialog.DetailsShown());
  EXPECT_EQ(toggle->text(), QString::fromUtf8("隐藏错误详细信息"));
}

// Enter acts as restart, the default choice, while Esc and the close box both give cancel; each
// way opens a fresh dialog through `Run`.
TEST_F(FailureDialogTest, EveryWayOutGivesItsIdentifier) {
  struct Way {
    const char* name;
    std::function<void(NetworkFailureDialog&)> act;
    int expected;
  };
  const Way ways[] = {
      {"Enter", [](NetworkFailureDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
       kChoiceRestart},
      {"Esc", [](NetworkFailureDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, kIdCancel},
      {"close box", [](NetworkFailureDialog& d) { d.close(); }, kIdCancel},
      {"restart", [](NetworkFailureDialog& d) { Button(d, "命令链接100")->click(); },
       kChoiceRestart},
      {"force close", [](NetworkFailureDialog& d) { Button(d, "命令链接101")->click(); },
       kChoiceForceClose},
      {"report", [](NetworkFailureDialog& d) { Button(d, "命令链接102")->click(); }, kChoiceReport},
      {"OK", [](NetworkFailureDialog& d) { Button(d, "确定")->click(); }, kIdOk},
      {"Yes", [](NetworkFailureDialog& d) { Button(d, "是")->click(); }, kIdYes},
  };
  for (const Way& w : ways) EXPECT_EQ(Run(w.act), w.expected) << w.name;
}

// `programFile` decides whether the run directory holds the program file. Restart writes and
// launches the restart script only when it does; otherwise it returns `kReturn`.
struct ChoiceCase {
  int choice;
  bool programFile;
  FailureOutcome outcome;
  bool scriptStarted;
  bool browserOpened;
};

// Each case gets its own directory, shell and launcher, so the counts start at zero.
TEST_F(FailureDialogTest, ActionsOfEachChoice) {
  const ChoiceCase cases[] = {
      {kChoiceRestart, true, FailureOutcome::kTerminateAtOnce, true, false},
      {kChoiceRestart, false, FailureOutcome::kReturn, false, false},
      {kChoiceForceClose, true, FailureOutcome::kEndProcess, false, false},
      {kChoiceReport, true, FailureOutcome::kEndProcess, false, true},
      {kIdOk, true, FailureOutcome::kEndProcess, false, false},
      {kIdYes, true, FailureOutcome::kEndProcess, false, false},
      {kIdCancel, true, FailureOutcome::kReturn, false, false},
      {kNoDialog, true, FailureOutcome::kReturn, false, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.choice);
    test::TempRunDirectory dir;
    if (c.programFile) dir.CreateProgramFile();
    test::RecordingShell recordingShell;
    test::FakeLauncher fakeLauncher;
    FailureActions actions{recordingShell, fakeLauncher, dir, "https://community.invalid/"};
    EXPECT_EQ(ActOnFailureChoice(c.choice, actions), c.outcome);
    EXPECT_EQ(fakeLauncher.starts.size(), c.scriptStarted ? 1u : 0u);
    EXPECT_EQ(fs::exists(dir.PathOf(kRestartScriptName)), c.scriptStarted);
    EXPECT_EQ(recordingShell.urls.size(), c.browserOpened ? 1u : 0u);
  }
}

// Even when the launcher fails to start the script, restart still reports `kTerminateAtOnce`.
TEST_F(FailureDialogTest, RestartThatCannotStartStillEndsAtOnce) {
  test::TempRunDirectory dir;
  dir.CreateProgramFile();
  test::RecordingShell recordingShell;
  test::FakeLauncher fakeLauncher;
  fakeLauncher.succeed = false;
  FailureActions actions{recordingShell, fakeLauncher, dir, ""};
  EXPECT_EQ(ActOnFailureChoice(kChoiceRestart, actions), FailureOutcome::kTerminateAtOnce);
}

// ShowTaskMessage hands every argument to the presenter and gives back the
// pressed button.
class TaskMessageTest : public test::GuiFixture {};

// Answers are consumed in order. `kButtonOk | kButtonNo` arrives as 5, and the call with all
// defaults gives an empty main instruction.
TEST_F(TaskMessageTest, ArgumentsReachThePresenterAndTheAnswerComesBack) {
  presenter.answers = {kIdNo, kNoDialog};
  QWidget owner;
  EXPECT_EQ(messages.ShowTaskMessage(&owner, "main", "title", "content", kButtonOk | kButtonNo, 0,
                                     kIconInformation),
            kIdNo);
  EXPECT_EQ(messages.ShowTaskMessage(), kNoDialog);
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_EQ(presenter.shown[0].owner, &owner);
  EXPECT_EQ(presenter.shown[0].mainInstruction, "main");
  EXPECT_EQ(presenter.shown[0].title, "title");
  EXPECT_EQ(presenter.shown[0].content, "content");
  EXPECT_EQ(presenter.shown[0].buttons, 5);
  EXPECT_EQ(presenter.shown[0].icon, kIconInformation);
  EXPECT_TRUE(presenter.shown[1].mainInstruction.empty());
}

// The presenter runs a modal QMessageBox. The timer fires inside its loop, reads the title, text
// and informative text, then clicks the chosen button. The main instruction becomes the box text
// and the content becomes the informative text.
TEST_F(TaskMessageTest, DialogPresenterShowsTextsAndReportsTheButton) {
  struct Case {
    int buttons;
    QMessageBox::StandardButton press;
    int expected;
  };
  const Case cases[] = {{kButtonOk, QMessageBox::Ok, kIdOk},
                        {kButtonOk | kButtonNo, QMessageBox::No, kIdNo},
                        {kButtonOk | kButtonNo, QMessageBox::Ok, kIdOk}};
  DialogMessagePresenter real;
  for (const Case& c : cases) {
    QString seenTitle;
    QString seenText;
    QString seenContent;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenTitle = box->windowTitle();
      seenText = box->text();
      seenContent = box->informativeText();
      box->button(c.press)->click();
    });
    // The arguments go in through `Gbk` and must come out as the same Unicode text.
    const int pressed =
        real.Present({nullptr, Gbk("您已成功配置Java环境，重复该操作可能会导致异常！"),
                      Gbk("错误信息"), Gbk("确定继续配置？"), c.buttons, kIconInformation});
    EXPECT_EQ(pressed, c.expected);
    EXPECT_EQ(seenTitle, QString::fromUtf8("错误信息"));
    EXPECT_EQ(seenText, QString::fromUtf8("您已成功配置Java环境，重复该操作可能会导致异常！"));
    EXPECT_EQ(seenContent, QString::fromUtf8("确定继续配置？"));
  }
}

// The labels are sorted so that only the set of button texts is compared, not their layout order.
TEST_F(TaskMessageTest, StandardButtonsSpeakChinese) {
  DialogMessagePresenter real;
  QStringList seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen << b->text();
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(real.Present({nullptr, Gbk("问"), Gbk("标题"), Gbk(" "),
                          kButtonOk | kButtonYes | kButtonNo | kButtonCancel, 0}),
            kIdYes);
  seen.sort();
  QStringList expected{QString::fromUtf8("确定"), QString::fromUtf8("是"), QString::fromUtf8("否"),
                       QString::fromUtf8("取消")};
  expected.sort();
  EXPECT_EQ(seen, expected);
}

// The update check records whether the first window is already visible, then stalls for 300 ms
// before reporting success.
TEST_F(StartUpTest, TheFirstWindowShowsBeforeTheUpdateCheckEnds) {
  bool visibleDuringCheck = false;
  StartUpHooks hooks;
  Application* running = nullptr;
  hooks.updateCheck = [&] {
    // A slow update server: the window is up and painted meanwhile.
    visibleDuringCheck = running->FirstWindow() != nullptr && running->FirstWindow()->isVisible();
    test::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    return true;
  };
  Application app(*context, Probe(true, state->settings.probeMarker), hooks);
  running = &app;
  EXPECT_EQ(app.StartUp(), std::nullopt);
  EXPECT_TRUE(visibleDuringCheck);
  ASSERT_NE(app.FirstWindow(), nullptr);
  EXPECT_TRUE(test::WaitUntil([&] { return app.FirstWindow()->Ready(); }));
}

// The wrapped check sleeps 1.5 s, and a timer at 1 s looks for the waiting notice by its object
// name. After `StartUp` the notice must be hidden, and the connection must have been checked only
// once.
TEST_F(StartUpTest, ASlowConnectionCheckShowsANoticeAtOnceAndTheFirstWindowAfterIt) {
  // A network that holds the check for 1.5 s: within a second something is
  // on the screen, and it is gone once the box-pass window is up.
  ProbeSteps steps = Probe(true, state->settings.probeMarker);
  const auto check = steps.checkConnection;
  steps.checkConnection = [check](const Text& url) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return check(url);
  };
  const auto noticeShown = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QString::fromUtf8(kConnectionWaitName) && w->isVisible()) return true;
    }
    return false;
  };
  bool shownWithinASecond = false;
  QTimer::singleShot(1000, [&] { shownWithinASecond = noticeShown(); });
  Application app(*context, steps, StartUpHooks{});
  EXPECT_EQ(app.StartUp(), std::nullopt);
  EXPECT_TRUE(shownWithinASecond);
  EXPECT_FALSE(noticeShown());
  ASSERT_NE(app.FirstWindow(), nullptr);
  EXPECT_TRUE(app.FirstWindow()->isVisible());
  EXPECT_EQ(checked.size(), 1u);
}

// The hook closes and deletes the first window mid-check, and `StartUp` must then report
// `FirstWindow` as null.
TEST_F(StartUpTest, ClosingTheFirstWindowDuringTheUpdateCheckIsSafe) {
  StartUpHooks hooks;
  Application* running = nullptr;
  hooks.updateCheck = [&] {
    // Closed and gone while the check still runs.
    running->FirstWindow()->close();
    delete running->FirstWindow();
    return true;
  };
  Application app(*context, Probe(true, state->settings.probeMarker), hooks);
  running = &app;
  EXPECT_EQ(app.StartUp(), std::nullopt);
  EXPECT_EQ(app.FirstWindow(), nullptr);
}

}  // namespace
}  // namespace quillet
