/*
 * Tests BoxPassWindow, the registration and sign-in window, by finding its widgets by object name.
 * It runs against a real QuilletServer, a RawHttpServer with scripted replies, or an address where
 * nothing answers. Each test sets hooks first; BuildWith then builds the fixture's context and an
 * Application from them, and Open creates a window, runs its set-up worker and waits until it is
 * Ready. Clicks go through QTest, and outcomes are read from presenter.shown, the shared state
 * (account number, session token), the account file in the run directory and app->Main(). The
 * later tests cover reentry: clicks while a request, an update check or main-window construction
 * is still running with events flowing.
 */
#include "gui/box_pass_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "core/startup/remembered_account.h"
#include "gui/gui_text.h"
#include "gui/run_responsive.h"
#include "gui_fixture.h"
#include "http_message.h"
#include "quillet_server.h"
#include "raw_http_server.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Expected placement of one child widget: its object name, its geometry within its tab page, its
// shown text and, for line edits only, whether input is masked.
struct Place {
  const char* name;
  QRect geometry;
  const char* text;
  bool masked;
};

// The register tab, page 0 of 选择夹1. 标签1, which shows the drawn account number, is checked
// separately because its text varies.
const Place kRegisterTab[] = {
    {"标签8", {16, 33, 40, 24}, "账号：", false}, {"标签5", {16, 72, 40, 24}, "昵称：", false},
    {"编辑框5", {64, 73, 319, 20}, "", false},    {"标签7", {16, 113, 40, 24}, "密码：", false},
    {"编辑框7", {64, 114, 319, 20}, "", true},    {"标签6", {8, 156, 54, 24}, "确认密码：", false},
    {"编辑框6", {64, 157, 319, 20}, "", true},    {"按钮1", {64, 207, 319, 29}, "注册", false},
};

// The sign-in tab, page 1; its two check boxes are the ones later tests toggle.
const Place kSignInTab[] = {
    {"标签10", {16, 56, 40, 24}, "账号：", false},
    {"编辑框10", {64, 57, 319, 20}, "", false},
    {"标签9", {16, 96, 40, 24}, "密码：", false},
    {"编辑框9", {64, 97, 319, 20}, "", true},
    {"选择框1", {64, 148, 80, 24}, "自动登录", false},
    {"选择框2", {152, 148, 80, 24}, "记住账户", false},
    {"按钮2", {64, 176, 319, 32}, "登录", false},
};

// The user line must exist for the name to land in it.
StartUpHooks HooksWithStatisticsLines() {
  StartUpHooks hooks;
  hooks.mainWindow.fillStatistics = FillStatisticsWithoutCounts;
  return hooks;
}

class BoxPassWindowTest : public test::GuiFixture {
 protected:
  // Port 0 and the cheapest password cost keep the server quick to start and quick to hash. Tests
  // reach it only through BaseUrl().
  void StartServer() {
    server::ServerConfig config;
    config.port = 0;
    config.dbPath = runDirectory.PathOf("server.db");
    config.threads = 2;
    config.account.appKey = BuildSettings().appKey;
    config.account.passwordCost = server::CheapestPasswordCost();
    // These flows repeat a request within one second, faster than a person
    // could; the service's handling of repeats has its own suite.
    config.account.answerRepeatsOnce = false;
    accountServer = std::make_unique<server::QuilletServer>(config);
    std::string error;
    ASSERT_TRUE(accountServer->Start(&error)) << error;
  }

  // hooks is read here, when the Application is built, so tests that change hooks must do so
  // before calling BuildWith.
  void BuildWith(const std::string& baseUrl) {
    Build(test::TestSettings(baseUrl));
    app = std::make_unique<Application>(*context, ProbeSteps{}, hooks);
  }

  // A window whose set-up worker has finished.
  BoxPassWindow* Open() {
    // RunCreation gets an empty function here, which lets creation go ahead;
    // UpdateHandOverStopsTheWindowsCreation passes one returning false to stop it.
    auto* window = new BoxPassWindow(*context, *app);
    EXPECT_TRUE(window->RunCreation({}));
    window->show();
    EXPECT_TRUE(test::WaitUntil([&] { return window->Ready(); }));
    return window;
  }

  // Finds a descendant by its UTF-8 object name. A missing name is reported along with the name,
  // and nullptr is returned.
  template <typename T = QWidget>
  static T* Find(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // setText fills the field directly, without any key events.
  static void Type(QWidget* window, const char* name, const char* utf8) {
    Find<QLineEdit>(window, name)->setText(QString::fromUtf8(utf8));
  }

  // Registers the shown account number with `password` and `nickname`.
  Text RegisterAccount(BoxPassWindow* window, const char* password, const char* nickname) {
    Type(window, "编辑框5", nickname);
    Type(window, "编辑框7", password);
    Type(window, "编辑框6", password);
    QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
    // Returns the number the window drew at set-up, held in state. The tests read presenter.shown
    // right after the click, so the request has been handled by the time mouseClick returns.
    return state->accountNumber;
  }

  // Fills the sign-in tab's account and password fields and presses 登录; as with registration, the
  // outcome is visible once the click returns.
  void SignIn(BoxPassWindow* window, const Text& account, const char* password) {
    Find<QLineEdit>(window, "编辑框10")->setText(ToQString(account));
    Type(window, "编辑框9", password);
    QTest::mouseClick(Find(window, "按钮2"), Qt::LeftButton);
  }

  std::string AccountFile() const { return runDirectory.PathOf(kAccountFileName); }

  // Built before BuildWith, so a test can replace single hooks in it first.
  StartUpHooks hooks = HooksWithStatisticsLines();
  std::unique_ptr<server::QuilletServer> accountServer;
  std::unique_ptr<Application> app;
};

TEST_F(BoxPassWindowTest, LayoutNamesTextsAndMasking) {
  BuildWith("http://127.0.0.1:9/");
  BoxPassWindow* window = Open();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("盒子通行证"));
  EXPECT_EQ(window->geometry(), QRect(50, 50, 424, 344));
  auto* tabs = Find<QTabWidget>(window, "选择夹1");
  EXPECT_EQ(tabs->geometry(), QRect(9, 11, 399, 292));
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("注册"));
  EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("登录"));
  // For each Place, checks the parent page, geometry, text and masking. Check boxes count as
  // QAbstractButton, so their text is read there; only line edits have their echo mode checked.
  const auto check = [&](const Place& p, int tab) {
    QWidget* w = Find(window, p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), tabs->widget(tab)) << p.name;
    EXPECT_EQ(w->geometry(), p.geometry) << p.name;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      text = e->text();
      EXPECT_EQ(e->echoMode() == QLineEdit::Password, p.masked) << p.name;
    }
    EXPECT_EQ(text, QString::fromUtf8(p.text)) << p.name;
  };
  for (const Place& p : kRegisterTab) check(p, 0);
  for (const Place& p : kSignInTab) check(p, 1);
  EXPECT_EQ(Find<QLabel>(window, "标签1")->geometry(), QRect(64, 33, 319, 24));
}

// The window is created but its worker is not run, so both buttons start disabled.
TEST_F(BoxPassWindowTest, ButtonsWaitForTheSetUpWorker) {
  BuildWith("http://127.0.0.1:9/");
  auto* window = new BoxPassWindow(*context, *app);
  EXPECT_FALSE(Find(window, "按钮1")->isEnabled());
  EXPECT_FALSE(Find(window, "按钮2")->isEnabled());
  // A click before the worker has configured the client sends nothing.
  QTest::mouseClick(Find(window, "按钮2"), Qt::LeftButton);
  // A click on a disabled button is not delivered, so no message appears.
  EXPECT_TRUE(presenter.shown.empty());
  window->RunCreation({});
  ASSERT_TRUE(test::WaitUntil([&] { return window->Ready(); }));
  EXPECT_TRUE(Find(window, "按钮1")->isEnabled());
  EXPECT_TRUE(Find(window, "按钮2")->isEnabled());
}

TEST_F(BoxPassWindowTest, FirstStartShowsSignInTabWithRememberAccountChecked) {
  BuildWith("http://127.0.0.1:9/");
  BoxPassWindow* window = Open();
  // Index 1 is the sign-in tab. With no account file it opens empty, with only 记住账户 ticked.
  EXPECT_EQ(Find<QTabWidget>(window, "选择夹1")->currentIndex(), 1);
  EXPECT_TRUE(Find<QLineEdit>(window, "编辑框10")->text().isEmpty());
  EXPECT_TRUE(Find<QLineEdit>(window, "编辑框9")->text().isEmpty());
  EXPECT_FALSE(Find<QCheckBox>(window, "选择框1")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(window, "选择框2")->isChecked());
  const QString number = Find<QLabel>(window, "标签1")->text();
  // The drawn number has 9 digits, all of them digits, and equals state->accountNumber.
  EXPECT_EQ(number.size(), 9);
  EXPECT_EQ(FromQString(number), state->accountNumber);
  for (QChar c : number) EXPECT_TRUE(c.isDigit());
  // The client is configured for the account server with signing on.
  EXPECT_EQ(state->accountClient.Settings().BaseUrl, "http://127.0.0.1:9/");
  EXPECT_EQ(state->accountClient.Settings().AppId, "10000");
  EXPECT_EQ(state->accountClient.Settings().SignRequests, 1);
  EXPECT_EQ(state->accountClient.Settings().UseServerTime, 0);
  EXPECT_EQ(state->accountClient.Settings().MachineCode.size(), 16u);
}

TEST_F(BoxPassWindowTest, CheckBoxesExcludeEachOther) {
  BuildWith("http://127.0.0.1:9/");
  BoxPassWindow* window = Open();
  auto* autoLogOn = Find<QCheckBox>(window, "选择框1");
  auto* remember = Find<QCheckBox>(window, "选择框2");
  // (5, 12) is near the box's left edge, halfway down its 24-pixel height.
  QTest::mouseClick(autoLogOn, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_TRUE(autoLogOn->isChecked());
  EXPECT_FALSE(remember->isChecked());
  // Ticking one box clears the other; unticking 记住账户 afterwards turns neither on.
  QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_TRUE(remember->isChecked());
  EXPECT_FALSE(autoLogOn->isChecked());
  QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_FALSE(remember->isChecked());
  EXPECT_FALSE(autoLogOn->isChecked());
}

TEST_F(BoxPassWindowTest, MismatchedPasswordsShowTheMessageAndSendNothing) {
  // The peer replies "ok" to anything, so an empty request list proves the mismatch was caught
  // before sending.
  test::RawHttpServer peer([](const test::RecordedRequest&) {
    return test::ScriptedReply{test::MakeResponse(200, "OK", {}, "{\"code\":200,\"msg\":\"ok\"}")};
  });
  ASSERT_TRUE(peer.started());
  BuildWith(peer.Url("/"));
  BoxPassWindow* window = Open();
  Type(window, "编辑框7", "abc");
  // The two passwords differ only in letter case and still count as different.
  Type(window, "编辑框6", "abC");
  QTest::mouseClick(Find(window, "按钮1"), Qt::LeftButton);
  ASSERT_EQ(presenter.shown.size(), 1u);
  const TaskMessage& m = presenter.shown[0];
  EXPECT_EQ(m.mainInstruction, Gbk("两次输入密码不一致"));
  EXPECT_EQ(m.title, Gbk("错误信息"));
  // content is a single space, not an empty string.
  EXPECT_EQ(m.content, " ");
  EXPECT_EQ(m.buttons, kButtonOk);
  EXPECT_EQ(m.icon, kIconError);
  EXPECT_EQ(m.owner, window);
  EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(BoxPassWindowTest, RegistrationSuccessThenRefusalShowTheServersMessages) {
  StartServer();
  BuildWith(accountServer->BaseUrl());
  BoxPassWindow* window = Open();
  const Text number = state->accountNumber;
  RegisterAccount(window, "pass1", "小明");
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, Gbk("成功信息"));
  EXPECT_EQ(presenter.shown[0].icon, kIconSuccess);
  EXPECT_FALSE(presenter.shown[0].mainInstruction.empty());
  // The window stays as it was: same number, boxes kept, same tab.
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(state->accountNumber, number);
  EXPECT_EQ(Find<QLineEdit>(window, "编辑框7")->text(), "pass1");

  // The same number again: the server refuses, its message is shown.
  RegisterAccount(window, "pass1", "小明");
  ASSERT_EQ(presenter.shown.size(), 2u);
  EXPECT_EQ(presenter.shown[1].title, Gbk("错误信息"));
  EXPECT_EQ(presenter.shown[1].icon, kIconError);
  EXPECT_FALSE(presenter.shown[1].mainInstruction.empty());
  // The refusal text comes from the server and differs from the success text.
  EXPECT_NE(presenter.shown[1].mainInstruction, presenter.shown[0].mainInstruction);
}

TEST_F(BoxPassWindowTest, RegistrationWithoutServerShowsAnEmptyErrorLine) {
  // Nothing answers at this address, yet registration still ends with an error box.
  BuildWith("http://127.0.0.1:9/");
  BoxPassWindow* window = Open();
  RegisterAccount(window, "x", "y");
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, Gbk("错误信息"));
  EXPECT_EQ(presenter.shown[0].icon, kIconError);
}

TEST_F(BoxPassWindowTest, FailedSignInAlwaysShowsTheSameLine) {
  StartServer();
  BuildWith(accountServer->BaseUrl());
  BoxPassWindow* window = Open();
  const Text number = RegisterAccount(window, "right", "n");
  presenter.shown.clear();
  SignIn(window, number, "wrong");
  // "000000000" is a number never registered here. A wrong password and an unknown number give the
  // same line, so the reply does not reveal which one was wrong.
  SignIn(window, "000000000", "right");
  ASSERT_EQ(presenter.shown.size(), 2u);
  for (const TaskMessage& m : presenter.shown) {
    EXPECT_EQ(m.mainInstruction, Gbk("账户或密码错误"));
    EXPECT_EQ(m.title, Gbk("错误信息"));
    EXPECT_EQ(m.icon, kIconError);
  }
  // A failed sign-in leaves no main window, no token and no account file.
  EXPECT_EQ(app->Main(), nullptr);
  EXPECT_TRUE(state->sessionToken.empty());
  EXPECT_FALSE(fs::exists(AccountFile()));
}

TEST_F(BoxPassWindowTest, SignInWithoutServerShowsTheSameLine) {
  BuildWith("http://127.0.0.1:9/");
  BoxPassWindow* window = Open();
  SignIn(window, "123", "x");
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].mainInstruction, Gbk("账户或密码错误"));
}

// One row: the two check boxes set before sign-in, whether the account file should exist
// afterwards, and whether it should hold the password, which is read back as its autoLogOn flag.
struct RememberCase {
  const char* name;
  bool autoLogOn;
  bool remember;
  bool fileExpected;
  bool passwordStored;
};

TEST_F(BoxPassWindowTest, SignInOpensMainWindowAndRemembersByTheCheckBoxes) {
  // Auto-login stores the number and password, remember account stores the number only, and
  // neither removes any earlier file.
  const RememberCase cases[] = {
      {"auto-login", true, false, true, true},
      {"remember account", false, true, true, false},
      {"neither", false, false, false, false},
  };
  StartServer();
  BuildWith(accountServer->BaseUrl());
  BoxPassWindow* registration = Open();
  // The account is registered once; each case then signs in with the same number and password.
  const Text number = RegisterAccount(registration, "s3cret]x", "小明");
  // The registration window is deleted so that each case starts from a fresh Open().
  delete registration;
  // An old file that "neither" must remove.
  WriteAccountFile(AccountFile(), AccountRecord("old"));

  for (const RememberCase& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.shown.clear();
    // QPointer because a successful sign-in may destroy the window; deleting a null data() does
    // nothing.
    QPointer<BoxPassWindow> window(Open());
    Find<QCheckBox>(window, "选择框1")->setChecked(c.autoLogOn);
    Find<QCheckBox>(window, "选择框2")->setChecked(c.remember);
    // Cleared first, so a non-empty token afterwards proves this sign-in set it.
    state->sessionToken.clear();
    SignIn(window, number, "s3cret]x");
    EXPECT_TRUE(presenter.shown.empty());
    ASSERT_NE(app->Main(), nullptr);
    EXPECT_TRUE(app->Main()->isVisible());
    EXPECT_FALSE(state->sessionToken.empty());
    // Row 3 of the statistics list is the user line that HooksWithStatisticsLines makes room for;
    // it shows the nickname in 『』 after a line break.
    EXPECT_EQ(MainWindow::ItemText(app->Main()->StatisticsList()->item(3)), Gbk("\r\n『小明』"));
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_EQ(fs::exists(AccountFile()), c.fileExpected);
    if (c.fileExpected) {
      const RememberedAccount stored = ParseAccountFile(ReadAccountFile(AccountFile()));
      EXPECT_EQ(stored.account, number);
      EXPECT_EQ(stored.autoLogOn, c.passwordStored);
      // A password holding "]" comes back whole, and the next window
      // signs in with it.
      if (c.passwordStored) {
        EXPECT_EQ(stored.password, "s3cret]x");
        // A new window reads the file just written. With the password stored, it fills the field
        // and ticks 选择框1, but sends nothing until 登录 is pressed.
        QPointer<BoxPassWindow> next(Open());
        EXPECT_EQ(Find<QLineEdit>(next, "编辑框9")->text(), QStringLiteral("s3cret]x"));
        EXPECT_TRUE(Find<QCheckBox>(next, "选择框1")->isChecked());
        state->sessionToken.clear();
        QTest::mouseClick(Find(next, "按钮2"), Qt::LeftButton);
        EXPECT_TRUE(presenter.shown.empty()) << "the remembered password did not sign in";
        EXPECT_FALSE(state->sessionToken.empty());
        delete next.data();
      }
    }
    delete window.data();
  }
  // Signing in never ends the program, whatever the boxes say.
  EXPECT_EQ(endProgramCalls, 0);
}

TEST_F(BoxPassWindowTest, WindowKeepsHandlingEventsWhileARequestIsInFlight) {
  // A slow account server: the reply comes after a while.
  test::RawHttpServer peer([](const test::RecordedRequest&) {
    test::ScriptedReply reply{test::MakeResponse(200, "OK", {}, "{\"code\":201,\"msg\":\"no\"}")};
    // The 600 ms delay keeps the request in flight while the 50 ms timer fires.
    reply.delayMs = 600;
    return reply;
  });
  ASSERT_TRUE(peer.started());
  BuildWith(peer.Url("/"));
  BoxPassWindow* window = Open();
  bool timerRan = false;
  bool buttonsDisabled = false;
  bool stillOpenAfterClose = false;
  // This timer can only run if the click below keeps the event loop turning while it waits for the
  // reply.
  QTimer::singleShot(50, window, [&] {
    timerRan = true;
    buttonsDisabled = !Find(window, "按钮1")->isEnabled() && !Find(window, "按钮2")->isEnabled();
    window->close();  // refused while the request needs the window
    stillOpenAfterClose = window->isVisible();
    // A second press does not start a second request.
    QTest::mouseClick(Find(window, "按钮2"), Qt::LeftButton);
  });
  // Returns only after the delayed code-201 reply has been handled.
  SignIn(window, "1", "2");
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(buttonsDisabled);
  EXPECT_TRUE(stillOpenAfterClose);
  // The second press inside the timer started no request.
  EXPECT_EQ(peer.Requests().size(), 1u);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].mainInstruction, Gbk("账户或密码错误"));
  // The buttons are enabled again once the reply has been handled.
  EXPECT_TRUE(Find(window, "按钮1")->isEnabled());
  EXPECT_TRUE(Find(window, "按钮2")->isEnabled());
}

TEST_F(BoxPassWindowTest, NextStartRestoresTheRememberedAccount) {
  BuildWith("http://127.0.0.1:9/");
  // A record with a password restores auto-login: the number, the password and 选择框1 ticked.
  WriteAccountFile(AccountFile(), AccountAndPasswordRecord("123456789", "pw"));
  BoxPassWindow* first = Open();
  EXPECT_EQ(Find<QLineEdit>(first, "编辑框10")->text(), "123456789");
  EXPECT_EQ(Find<QLineEdit>(first, "编辑框9")->text(), "pw");
  EXPECT_TRUE(Find<QCheckBox>(first, "选择框1")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(first, "选择框2")->isChecked());
  // Nothing is sent until the user presses the button.
  EXPECT_TRUE(presenter.shown.empty());

  // A record with only the number ticks 记住账户 and leaves the password empty.
  WriteAccountFile(AccountFile(), AccountRecord("987654321"));
  BoxPassWindow* second = Open();
  EXPECT_EQ(Find<QLineEdit>(second, "编辑框10")->text(), "987654321");
  EXPECT_TRUE(Find<QLineEdit>(second, "编辑框9")->text().isEmpty());
  EXPECT_FALSE(Find<QCheckBox>(second, "选择框1")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(second, "选择框2")->isChecked());
}

TEST_F(BoxPassWindowTest, NameAsTheLastMemberGivesEmptyBrackets) {
  // A server whose sign-in reply has "name" last.
  test::RawHttpServer peer([](const test::RecordedRequest&) {
    return test::ScriptedReply{
        test::MakeResponse(200, "OK", {"Content-Type: application/json"},
                           "{\"code\":200,\"msg\":{\"token\":\"t0k\",\"name\":\"late\"}}")};
  });
  ASSERT_TRUE(peer.started());
  BuildWith(peer.Url("/"));
  BoxPassWindow* window = Open();
  SignIn(window, "1", "2");
  // The reply still signs in, and the token is taken from msg.
  ASSERT_NE(app->Main(), nullptr);
  EXPECT_EQ(state->sessionToken, "t0k");
  EXPECT_EQ(MainWindow::ItemText(app->Main()->StatisticsList()->item(3)), Gbk("\r\n『』"));
}

TEST_F(BoxPassWindowTest, SignInAgainFromTheMainWindowKeepsTheProgramRunning) {
  StartServer();
  BuildWith(accountServer->BaseUrl());
  BoxPassWindow* first = Open();
  const Text number = RegisterAccount(first, "pw", "甲");
  // The first sign-in builds the main window; firstToken and firstNumber are kept for comparison.
  SignIn(first, number, "pw");
  MainWindow* main = app->Main();
  ASSERT_NE(main, nullptr);
  const Text firstToken = state->sessionToken;
  const Text firstNumber = state->accountNumber;

  // The Login button opens a modal box-pass window; sign in there.
  bool signedInAgain = false;
  // The Login click below blocks inside the modal window's own loop, and this zero-delay timer
  // runs inside that loop to drive the dialog. If no BoxPassWindow is modal, it returns and
  // signedInAgain stays false.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<BoxPassWindow*>(modal);
    if (dialog == nullptr) return;
    // The modal window's worker has to finish before its buttons are enabled.
    test::WaitUntil([&] { return dialog->Ready(); });
    EXPECT_NE(state->accountNumber, firstNumber);  // a new number is drawn
    SignIn(dialog, number, "pw");
    signedInAgain = true;
  });
  QTest::mouseClick(main->findChild<QWidget*>(QStringLiteral("Login")), Qt::LeftButton);
  EXPECT_TRUE(signedInAgain);
  EXPECT_EQ(endProgramCalls, 0);
  EXPECT_EQ(app->Main(), main);  // the same window holds the new session
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(state->sessionToken.empty());
  EXPECT_NE(state->sessionToken, firstToken);
}

TEST_F(BoxPassWindowTest, ClosingTheModalWindowReturnsToTheMainWindow) {
  BuildWith("http://127.0.0.1:9/");
  // MainWindowForSignIn returns a main window here even though nothing has signed in.
  MainWindow* main = app->MainWindowForSignIn();
  ASSERT_NE(main, nullptr);
  // Closes whatever modal window the Login click opens, from inside that window's loop.
  QTimer::singleShot(0, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  QTest::mouseClick(main->findChild<QWidget*>(QStringLiteral("Login")), Qt::LeftButton);
  EXPECT_EQ(app->Main(), main);
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(endProgramCalls, 0);
}

TEST_F(BoxPassWindowTest, UpdateHandOverStopsTheWindowsCreation) {
  BuildWith("http://127.0.0.1:9/");
  auto* window = new BoxPassWindow(*context, *app);
  // The function passed returns false, so RunCreation reports false.
  EXPECT_FALSE(window->RunCreation([] { return false; }));
  // The condition is never true, so this just pumps events for 100 ms, giving a worker time to run
  // had one started.
  test::WaitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(window->Ready());
  // No account number is drawn when creation stops.
  EXPECT_TRUE(state->accountNumber.empty());
  delete window;
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

TEST_F(BoxPassWindowTest, LoginClicksDuringASlowUpdateCheckBringTheOneWindowForward) {
  int checks = 0;
  // The hook runs the 400 ms sleep through RunResponsive, so events, including the timers below,
  // keep flowing during the check. Returning true lets the login go ahead.
  hooks.updateCheck = [&] {
    ++checks;
    RunResponsive([] {
      QThread::msleep(400);
      return 0;
    });
    return true;
  };
  BuildWith("http://127.0.0.1:9/");
  MainWindow* main = app->MainWindowForSignIn();
  ASSERT_NE(main, nullptr);
  QWidget* login = main->findChild<QWidget*>(QStringLiteral("Login"));
  // The highest number of top-level BoxPassWindows seen at any sampling point.
  int mostWindows = 0;
  const auto countWindows = [&] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      n += qobject_cast<BoxPassWindow*>(w) != nullptr;
    mostWindows = std::max(mostWindows, n);
  };
  bool visibleDuringCheck = false;
  // At 100 ms the check is still running. The login window should already be visible, and two more
  // clicks must add no window and start no second check.
  QTimer::singleShot(100, [&] {
    visibleDuringCheck = app->LoginWindow() != nullptr && app->LoginWindow()->isVisible();
    QTest::mouseClick(login, Qt::LeftButton);
    countWindows();
    QTest::mouseClick(login, Qt::LeftButton);
    countWindows();
  });
  // At 700 ms the check is over; the single window is counted again and closed, so the first click
  // returns.
  QTimer::singleShot(700, [&] {
    countWindows();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  QTest::mouseClick(login, Qt::LeftButton);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(mostWindows, 1);
  EXPECT_TRUE(visibleDuringCheck);
  // After the close, the application holds no login window.
  EXPECT_EQ(app->LoginWindow(), nullptr);
  EXPECT_EQ(endProgramCalls, 0);
  EXPECT_TRUE(main->isVisible());
}

TEST_F(BoxPassWindowTest, UpdateFoundFromTheLoginButtonEndsTheProgram) {
  // An update check that returns false is treated as a hand-over to the updater.
  hooks.updateCheck = [] { return false; };
  BuildWith("http://127.0.0.1:9/");
  QPointer<MainWindow> main = app->MainWindowForSignIn();
  ASSERT_FALSE(main.isNull());
  int handOvers = 0;
  QObject::connect(app.get(), &Application::handedOverToUpdater, [&] { ++handOvers; });
  // The click runs from inside exec(), so the hand-over can end that loop.
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(main->findChild<QWidget*>(QStringLiteral("Login")), Qt::LeftButton);
  });
  // A safety net, should the loop not end: exit code 99.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  // exec returns 0 from the hand-over; 99 would mean the safety timer fired instead.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(handOvers, 1);
  // The main window is destroyed after the hand-over, so the QPointer becomes null.
  EXPECT_TRUE(test::WaitUntil([&] { return main.isNull(); }));
  EXPECT_EQ(app->LoginWindow(), nullptr);
}

TEST_F(BoxPassWindowTest, ASecondSignInWhileTheMainWindowIsBuiltMakesNoSecondWindow) {
  StartServer();
  BoxPassWindow* first = nullptr;
  int secondClicks = 0;
  // A non-null placeholder, so the check below fails if the hook never assigned reentered.
  MainWindow* reentered = reinterpret_cast<MainWindow*>(1);
  // fillPostList runs while the main window is being built.
  hooks.mainWindow.fillPostList = [&](MainWindow&) {
    // The home page is fetched with the events flowing; the user clicks
    // 登录 again meanwhile, and some other path asks for a main window.
    test::WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    // first is set by Open() below, before sign-in, so it is valid when this hook runs.
    QTest::mouseClick(first->findChild<QWidget*>(QStringLiteral("按钮2")), Qt::LeftButton);
    ++secondClicks;
    // Asking for a main window again during construction must yield nullptr.
    reentered = app->MainWindowForSignIn();
  };
  BuildWith(accountServer->BaseUrl());
  first = Open();
  const Text number = RegisterAccount(first, "pw", "乙");
  QPointer<BoxPassWindow> alive(first);
  SignIn(first, number, "pw");
  // The hook ran once, so the second 登录 click started no second build.
  EXPECT_EQ(secondClicks, 1);
  EXPECT_EQ(reentered, nullptr);
  EXPECT_EQ(endProgramCalls, 0);
  // Counts top-level main windows; exactly one must exist.
  int mainWindows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    mainWindows += qobject_cast<MainWindow*>(w) != nullptr;
  EXPECT_EQ(mainWindows, 1);
  ASSERT_NE(app->Main(), nullptr);
  EXPECT_TRUE(app->Main()->isVisible());
  EXPECT_FALSE(state->sessionToken.empty());
}

}  // namespace
}  // namespace quillet
