// The main window and its shadow as a learner meets them on a real desktop:
// minimise and restore through the window manager, maximise and restore
// with the caption button, clicks and typing, with and without a
// compositing manager. What the screen shows is grabbed from the X server.

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "desktop_session.h"
#include "gui/chinese_translations.h"
#include "gui/main_window.h"
#include "gui/pages/environment_page.h"
#include "gui/pages/window_shadow.h"
#include "gui_fixture.h"

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

std::string WindowId(const QWidget* w) { return std::to_string(w->winId()); }

class DesktopTest : public GuiFixture {
 protected:
  void SetUp() override {
    if (DesktopSession() == nullptr && DesktopSkipped()) GTEST_SKIP() << DesktopUnavailableReason();
    ASSERT_NE(DesktopSession(), nullptr) << DesktopUnavailableReason();
    Build();
  }

  void TearDown() override {
    delete window;
    GuiFixture::TearDown();
  }

  void UseCompositor(bool on) {
    if (on) {
      ASSERT_TRUE(XSession::ProgramInstalled("xcompmgr"));
      ASSERT_TRUE(DesktopSession()->StartCompositor());
    } else {
      ASSERT_TRUE(DesktopSession()->StopCompositor());
    }
  }

  void OpenMainWindow() {
    MainWindowHooks hooks;
    hooks.attachShadow = MakeAttachMainWindowShadow(*state);
    hooks.fillStatistics = FillStatisticsWithoutCounts;
    window = new MainWindow(*context, std::move(hooks));
    ASSERT_TRUE(window->RunCreationSequence());
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return window->windowHandle()->isExposed(); }, 10s));
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }, 10s));
    ExpectOwnPixels("opened");
  }

  QWidget* Shadow() const { return WindowShadowOf(window); }
  bool ShadowShown() const {
    return Shadow() != nullptr && Shadow()->isVisible() && Shadow()->windowHandle() != nullptr &&
           Shadow()->windowHandle()->isVisible();
  }
  bool ShadowWindowExists() const {
    return Shadow() != nullptr && Shadow()->windowHandle() != nullptr &&
           Shadow()->windowHandle()->handle() != nullptr;
  }

  QRect OnScreen() const { return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()); }
  template <typename T>
  T* Child(const char* name) const {
    return window->findChild<T*>(QString::fromUtf8(name));
  }
  QPoint CentreOf(const QWidget* w) const { return w->mapToGlobal(w->rect().center()); }

  // The screen shows the window's own pixels over its whole area: nothing
  // (a shadow, a black rectangle) covers it. Repaints may lag a little.
  void ExpectOwnPixels(const char* step) {
    QImage screen;
    QImage own;
    const bool same = WaitUntil(
        [&] {
          screen = GrabScreen(OnScreen());
          own = window->grab().toImage();
          return DifferingShare(screen, own) < 0.02;
        },
        5s);
    SaveArtifact(screen, QString::fromUtf8(step) + (Compositing() ? "-composited" : "-plain"));
    EXPECT_TRUE(same) << step << ": " << DifferingShare(screen, own) * 100
                      << "% of the window's pixels are not its own";
  }

  // Whatever the shadow's place in the stacking, it is below the window.
  void ExpectShadowBelow(const char* step) {
    if (!ShadowShown()) return;
    const int shadow = StackingIndex(Shadow());
    const int main = StackingIndex(window);
    ASSERT_GE(main, 0) << step;
    EXPECT_LT(shadow, main) << step << ": the shadow stacks above the window";
  }

  // A real click on the navigation reaches the window.
  void ExpectClicksReachTheWindow(int row, const char* step) {
    auto* navigation = Child<QListWidget>("导航列表");
    ASSERT_NE(navigation, nullptr);
    const QRect item = navigation->visualItemRect(navigation->item(row));
    ASSERT_TRUE(ClickAt(navigation->viewport()->mapToGlobal(item.center())));
    auto* pages = Child<QTabWidget>("选择夹EX1");
    const int expected = row == 0   ? MainWindow::kHomePage
                         : row == 1 ? MainWindow::kToolsPage
                         : row == 2 ? MainWindow::kEnvironmentPage
                                    : MainWindow::kAboutPage;
    EXPECT_TRUE(WaitUntil([&] { return pages->currentIndex() == expected; }, 5s))
        << step << ": the click did not reach the window";
  }

  // The grey of the test desktop, at a point just outside the window.
  QRgb OutsidePixel(int dx, int dy) const {
    const QPoint p = window->mapToGlobal(QPoint(dx, dy));
    return GrabScreen(QRect(p, QSize(1, 1))).pixel(0, 0);
  }

  bool Compositing() const {
    return DesktopSession() != nullptr && DesktopSession()->CompositorRunning();
  }

  MainWindow* window = nullptr;
};

class DesktopCompositorTest : public DesktopTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    UseCompositor(GetParam());
  }
};

TEST_P(DesktopCompositorTest, MinimiseAndRestoreLeaveTheWindowUncoveredAndClickable) {
  OpenMainWindow();
  if (GetParam()) {
    ASSERT_TRUE(WaitUntil([&] { return ShadowShown(); }, 5s));
  } else {
    EXPECT_FALSE(ShadowWindowExists()) << "a shadow window without a compositor";
  }
  for (const char* how : {"wmctrl", "xdotool"}) {
    ASSERT_TRUE(Xdo({"windowminimize", WindowId(window)}));
    ASSERT_TRUE(WaitUntil([&] { return window->isMinimized(); }, 5s)) << how;
    EXPECT_TRUE(WaitUntil([&] { return !ShadowShown(); }, 5s)) << how;
    if (std::string(how) == "wmctrl") {
      ASSERT_TRUE(Wmctrl({"-i", "-a", WindowId(window)}));
    } else {
      ASSERT_TRUE(Xdo({"windowactivate", WindowId(window)}));
    }
    ASSERT_TRUE(WaitUntil([&] { return !window->isMinimized() && window->isActiveWindow(); }, 5s))
        << how;
    EXPECT_EQ(ShadowShown(), GetParam()) << how;
    ExpectShadowBelow(how);
    ExpectOwnPixels((std::string("restored-") + how).c_str());
    ExpectClicksReachTheWindow(std::string(how) == "wmctrl" ? 1 : 3, how);
  }
}

TEST_P(DesktopCompositorTest, MaximiseUsesTheScreenAndRestoreGivesTheDesignedLayoutBack) {
  OpenMainWindow();
  auto* maximise = Child<QPushButton>("最大化按钮");
  ASSERT_TRUE(ClickAt(CentreOf(maximise)));
  const QRect screen = window->screen()->availableGeometry();
  ASSERT_TRUE(
      WaitUntil([&] { return window->isMaximized() && window->size() == screen.size(); }, 5s));
  EXPECT_FALSE(WaitUntil([&] { return ShadowShown(); }, 300ms)) << "a shadow while maximised";
  // The caption buttons sit in the top-right corner of the screen; the pages
  // take the space.
  auto* close = Child<QPushButton>("关闭按钮");
  EXPECT_EQ(close->geometry(), QRect(screen.width() - 31, 0, 31, 30));
  EXPECT_EQ(maximise->geometry(), QRect(screen.width() - 62, 0, 31, 30));
  EXPECT_EQ(Child<QPushButton>("最小化按钮")->geometry(), QRect(screen.width() - 93, 0, 31, 30));
  EXPECT_EQ(Child<QPushButton>("Login")->geometry(), QRect(screen.width() - 134, 0, 31, 30));
  EXPECT_EQ(Child<QTabWidget>("选择夹EX1")->geometry(),
            QRect(208, 40, screen.width() - 216, screen.height() - 47));
  EXPECT_EQ(CentreOf(close).x(), screen.right() - 15);
  ExpectOwnPixels("maximised");
  ExpectClicksReachTheWindow(2, "maximised");

  ASSERT_TRUE(ClickAt(CentreOf(maximise)));
  ASSERT_TRUE(
      WaitUntil([&] { return !window->isMaximized() && window->size() == QSize(789, 545); }, 5s));
  EXPECT_EQ(close->geometry(), QRect(758, 0, 31, 30));
  EXPECT_EQ(maximise->geometry(), QRect(727, 0, 31, 30));
  EXPECT_EQ(Child<QPushButton>("最小化按钮")->geometry(), QRect(696, 0, 31, 30));
  EXPECT_EQ(Child<QPushButton>("Login")->geometry(), QRect(655, 0, 31, 30));
  EXPECT_EQ(Child<QTabWidget>("选择夹EX1")->geometry(), QRect(208, 40, 573, 498));
  EXPECT_EQ(Child<QListWidget>("导航列表")->geometry(), QRect(6, 104, 200, 436));
  EXPECT_EQ(Child<QLabel>("标签EX1")->geometry(), QRect(0, 518, 206, 16));
  if (GetParam()) {
    EXPECT_TRUE(WaitUntil([&] { return ShadowShown(); }, 5s));
  }
  ExpectShadowBelow("restored");
  ExpectOwnPixels("unmaximised");
  ExpectClicksReachTheWindow(0, "unmaximised");
}

TEST_P(DesktopCompositorTest, TypingReachesTheJdkFieldAfterMinimiseAndRestore) {
  OpenMainWindow();
  ASSERT_TRUE(Xdo({"windowminimize", WindowId(window)}));
  ASSERT_TRUE(WaitUntil([&] { return window->isMinimized(); }, 5s));
  ASSERT_TRUE(Wmctrl({"-i", "-a", WindowId(window)}));
  ASSERT_TRUE(WaitUntil([&] { return !window->isMinimized() && window->isActiveWindow(); }, 5s));
  ExpectClicksReachTheWindow(2, "environment page");
  auto* jdk = Child<QLineEdit>("编辑框EX1");
  ASSERT_TRUE(ClickAt(CentreOf(jdk)));
  ASSERT_TRUE(WaitUntil([&] { return jdk->hasFocus(); }, 5s));
  ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "ctrl+a"}));
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "/opt/jdk"}));
  EXPECT_TRUE(WaitUntil([&] { return jdk->text() == QStringLiteral("/opt/jdk"); }, 5s))
      << jdk->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCompositor, DesktopCompositorTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Composited" : "Plain";
                         });

TEST_F(DesktopTest, TheShadowComesAndGoesWithTheCompositorAndIsNeverAHardFrame) {
  UseCompositor(false);
  OpenMainWindow();
  // No compositor: no shadow window, the desktop's own grey right beside
  // the window (not a black frame).
  EXPECT_FALSE(ShadowWindowExists());
  const QRgb grey = qRgb(0xd0, 0xd0, 0xd0);
  EXPECT_EQ(OutsidePixel(-1, 200), grey);
  EXPECT_EQ(OutsidePixel(400, window->height()), grey);

  UseCompositor(true);
  ASSERT_TRUE(WaitUntil([&] { return ShadowShown(); }, 5s)) << "no shadow once a compositor runs";
  // A soft shadow: darker than the desktop next to the window, fading out.
  ASSERT_TRUE(WaitUntil([&] { return qGray(OutsidePixel(-1, 200)) < qGray(grey) - 20; }, 5s))
      << std::hex << OutsidePixel(-1, 200);
  // The compositor paints the ring in its own time; on a busy machine one
  // grab can catch it half drawn, so the gradient is given time to settle.
  EXPECT_TRUE(
      WaitUntil([&] { return qGray(OutsidePixel(-1, 200)) < qGray(OutsidePixel(-5, 200)); }, 5s))
      << "no fading: " << std::hex << OutsidePixel(-1, 200) << " " << OutsidePixel(-5, 200);
  EXPECT_GT(qGray(OutsidePixel(-1, 200)), 0x40) << "a hard black frame";
  const QImage shadowed = GrabScreen(OnScreen().adjusted(-20, -20, 20, 20));
  SaveArtifact(shadowed, "shadow-composited");
  EXPECT_TRUE(SaveReadmePicture(shadowed, QStringLiteral("desktop-shadow.png")));
  ExpectShadowBelow("compositor started");
  ExpectOwnPixels("compositor started");

  UseCompositor(false);
  ASSERT_TRUE(WaitUntil([&] { return !ShadowWindowExists(); }, 5s))
      << "the shadow stays without a compositor";
  EXPECT_TRUE(WaitUntil([&] { return OutsidePixel(-1, 200) == grey; }, 5s));
  ExpectOwnPixels("compositor stopped");
}

TEST_F(DesktopTest, TheShadowStaysWithTheWindowOnItsVirtualDesktop) {
  UseCompositor(true);
  OpenMainWindow();
  ASSERT_TRUE(WaitUntil([&] { return ShadowShown(); }, 5s));
  const auto desktopThere = [&] { return OutsidePixel(-1, 200) == OutsidePixel(-15, 200); };
  ASSERT_FALSE(desktopThere()) << "no shadow to begin with";
  // Another virtual desktop: the window manager unmaps the window; its
  // shadow must not stay behind on the screen.
  ASSERT_TRUE(Wmctrl({"-s", "1"}));
  EXPECT_TRUE(WaitUntil([&] { return !ShadowShown(); }, 5s)) << "the shadow stays on desktop 2";
  EXPECT_TRUE(WaitUntil(desktopThere, 5s));
  ASSERT_TRUE(Wmctrl({"-s", "0"}));
  EXPECT_TRUE(WaitUntil([&] { return ShadowShown(); }, 5s));
  EXPECT_TRUE(WaitUntil([&] { return !desktopThere(); }, 5s));
  ExpectShadowBelow("back on desktop 1");
  ExpectOwnPixels("back on desktop 1");
}

TEST_F(DesktopTest, ShortClicksMoveNothingAHeldDragMovesTheWindow) {
  UseCompositor(false);
  OpenMainWindow();
  const QPoint start = window->pos();
  // A free area of the window (above the pages, left of the Login button),
  // then the link label, each pressed and released at once.
  const QPoint free = window->mapToGlobal(QPoint(420, 18));
  for (const QPoint at : {free, window->mapToGlobal(QPoint(100, 60))}) {
    ASSERT_TRUE(ClickAt(at));
    ASSERT_TRUE(
        Xdo({"mousemove", "--sync", std::to_string(at.x() + 150), std::to_string(at.y() + 120)}));
    ASSERT_TRUE(
        Xdo({"mousemove", "--sync", std::to_string(at.x() + 60), std::to_string(at.y() + 90)}));
    // Nothing is to happen; a move would show within this time.
    WaitUntil([] { return false; }, 400ms);
    EXPECT_EQ(window->pos(), start) << "the window follows the pointer after a click";
  }
  // Held and carried: the window moves with the pointer.
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(free.x()), std::to_string(free.y()),
                   "mousedown", "1"}));
  for (int step = 1; step <= 6; ++step) {
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(free.x() + 20 * step),
                     std::to_string(free.y() + 15 * step)}));
  }
  ASSERT_TRUE(Xdo({"mouseup", "1"}));
  // The move starts once the drag distance is passed: the window travels
  // what the pointer travelled from there (the window manager's move) or
  // from the press (the program's own), and then stays.
  const auto moved = [&] {
    const QPoint d = window->pos() - start;
    return d.x() >= 80 && d.x() <= 120 && d.y() >= 60 && d.y() <= 90;
  };
  EXPECT_TRUE(WaitUntil(moved, 5s)) << window->pos().x() << "," << window->pos().y();
  const QPoint after = window->pos();
  ASSERT_TRUE(Xdo({"mousemove", "--sync", "20", "20"}));
  WaitUntil([] { return false; }, 300ms);
  EXPECT_EQ(window->pos(), after) << "the window follows the pointer after the release";
}

TEST_F(DesktopTest, DialogsSpeakChinese) {
  UseCompositor(false);
  InstallChineseTranslations(*QCoreApplication::instance());
  // The JDK folder chooser: every button and caption Chinese.
  QStringList seen;
  bool inspected = false;
  QTimer::singleShot(0, [&] {
    WaitUntil([&] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, 5s);
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    for (QAbstractButton* b : dialog->findChildren<QDialogButtonBox*>().value(0)->buttons()) {
      seen << b->text();
    }
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
      if (!l->text().isEmpty()) seen << l->text();
    }
    inspected = true;
    dialog->reject();
  });
  ChooseFolderDialog(nullptr, QStringLiteral("JDK"), QDir::tempPath());
  ASSERT_TRUE(inspected);
  ASSERT_FALSE(seen.isEmpty());
  for (const QString& text : seen) {
    bool chinese = false;
    for (const QChar c : text) chinese = chinese || (c.unicode() >= 0x4e00 && c.unicode() < 0xa000);
    EXPECT_TRUE(chinese) << text.toStdString();
  }
}

}  // namespace
}  // namespace quillet::test
