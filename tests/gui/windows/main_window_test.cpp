/*
 * Checks the main window as the fixture builds it: `Create` runs `RunCreationSequence` and shows
 * the window only when that returns true. Two `Place` tables give each named control's rectangle
 * and, where checked, its text. Window controls are compared in window coordinates, and page
 * controls after mapping into the tab control's coordinates. Other tests cover resizing, dragging,
 * the navigation-to-tab mapping, shell calls, the order of creation hooks, the tools folder, the
 * statistics list and the single-instance lock. Tests that need a working window assert `created`
 * before touching any widget.
 */
#include "gui/main_window.h"

#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "gui/gui_text.h"
#include "gui_fixture.h"
#include "lock_holder_process.h"
#include "quillet/build_settings.h"

namespace quillet {
namespace {

// One expected control. A null `text` skips the text check, while an empty string requires empty
// text, as for the "Login" and "刷新" buttons.
struct Place {
  const char* name;
  QRect geometry;
  const char* text;  // nullptr: not checked
};

// Controls on the window itself.
const Place kWindowControls[] = {
    {"窗口EX1", {4, 4, 24, 24}, nullptr},
    {"图片框EX1", {6, 9, 200, 95}, nullptr},
    {"导航列表", {6, 104, 200, 436}, nullptr},
    {"标签EX1", {0, 518, 206, 16}, nullptr},
    {"主标题", {248, 64, 216, 21}, "# 今 日 打 卡"},
    {"Login", {655, 0, 31, 30}, ""},
    {"选择夹EX1", {208, 40, 573, 498}, nullptr},
};

// Controls on the pages, placed relative to the tab control.
const Place kPageControls[] = {
    {"签到列表框", {38, 71, 496, 276}, nullptr},
    {"主标题1", {32, 357, 216, 21}, "# 最 新 帖 子"},
    {"首页四格列表", {32, 385, 535, 104}, nullptr},
    {"快捷工具列表框", {29, 61, 514, 424}, nullptr},
    {"java环境_标签", {40, 56, 456, 21}, "# 正 在 检 测 Java 环 境 中..."},
    {"刷新", {513, 21, 31, 30}, ""},
    {"系统信息_标签", {64, 87, 502, 244}, "# 正 在 检 测 系 统 信 息 中..."},
    {"编辑框EX1", {50, 351, 420, 32}, "Jdk 路径.."},
    {"按钮EX2", {469, 351, 35, 32}, ""},
    {"按钮EX4", {50, 402, 157, 48}, "执 行 测 试"},
    {"按钮EX1", {223, 402, 157, 48}, "一 键 配 置"},
    {"标签EX2", {400, 421, 112, 17}, "Jdk 下 载 地 址"},
    {"图片框EX2", {66, 72, 201, 97}, nullptr},
    {"图片框EX3", {298, 72, 201, 97}, nullptr},
    {"java环境_标签2", {58, 224, 456, 96}, nullptr},
    {"java环境_标签1", {58, 360, 456, 128}, nullptr},
};

// Only labels, push buttons and line edits yield text here; any other widget gives an empty
// QString, so a non-null `text` on a list or picture widget could only match "".
QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

class MainWindowTest : public test::GuiFixture {
 protected:
  void SetUp() override { Build(); }

  // A failed creation still returns the window, unshown, so a test can inspect the outcome and
  // delete it itself, as the lock test does.
  MainWindow* Create(MainWindowHooks hooks = {}) {
    auto* window = new MainWindow(*context, std::move(hooks));
    created = window->RunCreationSequence();
    if (created) window->show();
    return window;
  }

  // `findChild` searches the whole subtree by object name, so controls nested inside tab pages are
  // found too; it returns nullptr on a missing name or a type mismatch.
  template <typename T = QWidget>
  static T* Find(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromUtf8(name));
  }

  // Result of the last `RunCreationSequence`; it stays false until `Create` runs.
  bool created = false;
};

TEST_F(MainWindowTest, WindowIsFramelessAtItsPlaceWithEveryControl) {
  MainWindow* window = Create();
  ASSERT_TRUE(created);
  EXPECT_EQ(window->geometry(), QRect(50, 50, 789, 545));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->windowTitle(), "Quillet");
  for (const Place& p : kWindowControls) {
    QWidget* w = Find(window, p.name);
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_EQ(w->parentWidget(), window) << p.name;
    EXPECT_EQ(w->geometry(), p.geometry) << p.name;
    if (p.text != nullptr) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text)) << p.name;
    }
  }
  // The bottom label's text depends on the build version, so its table entry leaves text unchecked
  // and it is compared here instead.
  EXPECT_EQ(Find<QLabel>(window, "标签EX1")->text(),
            QStringLiteral("v") + QString::fromUtf8(build::kVersion));
  auto* tabs = Find<QTabWidget>(window, "选择夹EX1");
  // Six tabs exist even though the navigation list has only four rows.
  ASSERT_EQ(tabs->count(), 6);
  const char* pageNames[] = {"今日打卡", "开发工具", "插件市场",
                             "环境配置", "关于我们", "友情链接"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(pageNames[i]));
  for (const Place& p : kPageControls) {
    QWidget* w = Find(window, p.name);
    ASSERT_NE(w, nullptr) << p.name;
    // Page controls sit on different tab pages, so their origin is mapped into the tab control to
    // give one shared frame of reference, matching the page table's coordinates.
    const QRect placed(w->mapTo(tabs, QPoint(0, 0)), w->size());
    EXPECT_EQ(placed, p.geometry) << p.name;
    if (p.text != nullptr) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text)) << p.name;
    }
  }
}

// Caption buttons are 31 px wide and anchored to the right edge, while the tab control and
// navigation stretch. At 789x545, 789-134 = 655 for Login, 789-216 = 573 and 545-47 = 498 for the
// tabs, 545-109 = 436 for the navigation and 545-27 = 518 for the label, all matching the designed
// table. At 1600x1000 the close button sits at x = 1569.
TEST_F(MainWindowTest, LargerSizesKeepTheCaptionButtonsInTheCornerAndGiveThePagesTheSpace) {
  MainWindow* window = Create();
  ASSERT_TRUE(created);
  // The designed size comes last, so the loop leaves the window at it for the table check after
  // the loop.
  for (const QSize size : {QSize(1600, 1000), QSize(1024, 700), QSize(789, 545)}) {
    window->resize(size);
    const int w = size.width();
    const int h = size.height();
    EXPECT_EQ(Find(window, "关闭按钮")->geometry(), QRect(w - 31, 0, 31, 30)) << w;
    EXPECT_EQ(Find(window, "最大化按钮")->geometry(), QRect(w - 62, 0, 31, 30)) << w;
    EXPECT_EQ(Find(window, "最小化按钮")->geometry(), QRect(w - 93, 0, 31, 30)) << w;
    EXPECT_EQ(Find(window, "Login")->geometry(), QRect(w - 134, 0, 31, 30)) << w;
    EXPECT_EQ(Find(window, "选择夹EX1")->geometry(), QRect(208, 40, w - 216, h - 47)) << w;
    EXPECT_EQ(Find(window, "导航列表")->geometry(), QRect(6, 104, 200, h - 109)) << w;
    EXPECT_EQ(Find(window, "标签EX1")->geometry(), QRect(0, h - 27, 206, 16)) << w;
  }
  // Back at the designed size, every control is where it was.
  for (const Place& p : kWindowControls) EXPECT_EQ(Find(window, p.name)->geometry(), p.geometry);
}

// (420, 18) is a spot on the window itself rather than on a child, so the window gets the press
// directly.
TEST_F(MainWindowTest, APressAloneMovesNothingADragPastTheDistanceMovesTheWindow) {
  MainWindow* window = Create();
  ASSERT_TRUE(created);
  const QPoint start = window->pos();
  const QPoint free(420, 18);
  // Pressed and released at once, then the pointer wanders with no button.
  QTest::mousePress(window, Qt::LeftButton, {}, free);
  QTest::mouseRelease(window, Qt::LeftButton, {}, free);
  // A move with no button held must be ignored even though it is far beyond any drag threshold.
  QMouseEvent wander(QEvent::MouseMove, QPointF(free + QPoint(150, 120)),
                     QPointF(window->mapToGlobal(free + QPoint(150, 120))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &wander);
  EXPECT_EQ(window->pos(), start);
  // Held, but within the drag distance: still nothing.
  QTest::mousePress(window, Qt::LeftButton, {}, free);
  // One pixel in each direction stays within the drag distance, so the window must not move.
  const QPoint small = free + QPoint(1, 1);
  QMouseEvent nudge(QEvent::MouseMove, QPointF(small), QPointF(window->mapToGlobal(small)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &nudge);
  EXPECT_EQ(window->pos(), start);
  // Held and carried past the distance: the window follows.
  const QPoint far = free + QPoint(60, 40);
  QMouseEvent drag(QEvent::MouseMove, QPointF(far), QPointF(window->mapToGlobal(far)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drag);
  // Once past the distance, the window moves by the whole offset from the press point, (60, 40),
  // and not by the part beyond the threshold.
  EXPECT_EQ(window->pos(), start + QPoint(60, 40));
  QTest::mouseRelease(window, Qt::LeftButton, {}, free);
}

// The about label must split on blank lines into exactly four paragraphs; the second paragraph is
// checked only by its prefix.
TEST_F(MainWindowTest, AboutPageNamesProductSupportSiteAndStage) {
  MainWindow* window = Create();
  const QString about = Find<QLabel>(window, "java环境_标签1")->text();
  const QStringList paragraphs = about.split(QStringLiteral("\n\n"));
  ASSERT_EQ(paragraphs.size(), 4);
  EXPECT_EQ(paragraphs[0], QString::fromUtf8("产品名称：Quillet"));
  EXPECT_TRUE(paragraphs[1].startsWith(QString::fromUtf8("技术支持：")));
  EXPECT_EQ(paragraphs[2], QString::fromUtf8("官方网站：https://community.invalid/"));
  EXPECT_EQ(paragraphs[3], QString::fromUtf8("内测版不代表最终品质"));
  const QString motto = Find<QLabel>(window, "java环境_标签2")->text();
  // The motto is checked only for its surrounding curly quotes, not for its wording.
  EXPECT_TRUE(motto.startsWith(QString::fromUtf8("“")) && motto.endsWith(QString::fromUtf8("”")));
}

// Four navigation rows drive six tabs: rows 0–3 select tabs 0, 2, 3 and 4, so tabs 1 and 5 are
// never reached from the list.
TEST_F(MainWindowTest, NavigationSwitchesPagesAndTitles) {
  MainWindow* window = Create();
  auto* navigation = Find<QListWidget>(window, "导航列表");
  auto* tabs = Find<QTabWidget>(window, "选择夹EX1");
  auto* title = Find<QLabel>(window, "主标题");
  ASSERT_EQ(navigation->count(), 4);
  EXPECT_EQ(navigation->currentRow(), 0);
  EXPECT_EQ(tabs->currentIndex(), 0);
  struct Step {
    int row;
    const char* itemText;
    int page;
  };
  const Step steps[] = {{1, " 快 捷 工 具", 2},
                        {2, " 环 境 配 置", 3},
                        {3, " 关 于 我 们", 4},
                        {0, " 今 日 打 卡", 0}};
  for (const Step& s : steps) {
    navigation->setCurrentRow(s.row);
    EXPECT_EQ(navigation->item(s.row)->text(), QString::fromUtf8(s.itemText));
    EXPECT_EQ(tabs->currentIndex(), s.page) << s.itemText;
    // The title is "#" followed by the item text, which already starts with a space, so "#" and "
    // 快 捷 工 具" give "# 快 捷 工 具".
    EXPECT_EQ(title->text(), QStringLiteral("#") + QString::fromUtf8(s.itemText));
  }
  for (int row = 0; row < navigation->count(); ++row) {
    navigation->setCurrentRow(row);
    EXPECT_NE(tabs->currentIndex(), 1);
    EXPECT_NE(tabs->currentIndex(), 5);
  }
}

TEST_F(MainWindowTest, ClickingThroughTheMouseAlsoSwitches) {
  MainWindow* window = Create();
  auto* navigation = Find<QListWidget>(window, "导航列表");
  // Row 2 is clicked through the list's viewport, the widget that actually receives mouse input,
  // so the real selection path runs; by the mapping it leads to tab 3.
  const QRect second = navigation->visualItemRect(navigation->item(2));
  QTest::mouseClick(navigation->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(Find<QTabWidget>(window, "选择夹EX1")->currentIndex(), 3);
}

// The fixture's shell records URLs and terminal commands in call order. Two clicks give two URLs,
// and the test button alone launches three terminal commands.
TEST_F(MainWindowTest, LinksAndConsolesGoThroughTheShell) {
  MainWindow* window = Create();
  QTest::mouseClick(Find(window, "图片框EX1"), Qt::LeftButton);
  QTest::mouseClick(Find(window, "标签EX2"), Qt::LeftButton);
  QTest::mouseClick(Find(window, "按钮EX4"), Qt::LeftButton);
  EXPECT_EQ(shell.urls, (std::vector<std::string>{
                            "https://community.invalid/",
                            "https://community.invalid/forum.php?mod=viewthread&tid=4#lastpost"}));
  EXPECT_EQ(shell.terminals, (std::vector<std::string>{"java", "javac", "java -version"}));
}

// Maximise toggles on each click, and minimise is undone with `showNormal` before close. Close
// hides the window at once but destroys it later, so the QPointer is polled for up to two seconds.
TEST_F(MainWindowTest, CaptionButtonsMinimiseMaximiseAndClose) {
  MainWindow* window = Create();
  QPointer<MainWindow> alive(window);
  QTest::mouseClick(Find(window, "最大化按钮"), Qt::LeftButton);
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  QTest::mouseClick(Find(window, "最大化按钮"), Qt::LeftButton);
  EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
  QTest::mouseClick(Find(window, "最小化按钮"), Qt::LeftButton);
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
  window->showNormal();
  QTest::mouseClick(Find(window, "关闭按钮"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  test::WaitUntil([&] { return alive.isNull(); }, std::chrono::seconds(2));
  EXPECT_TRUE(alive.isNull());  // closing destroys it
}

TEST_F(MainWindowTest, DraggingTheFrameMovesTheWindow) {
  MainWindow* window = Create();
  const QPoint start = window->pos();
  // Offscreen there is no system move; the window follows the mouse itself.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 20));
  // A press at (300, 20) and a move to (340, 50) should shift the window by (40, 30).
  QMouseEvent move(QEvent::MouseMove, QPointF(340, 50), window->mapToGlobal(QPointF(340, 50)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &move);
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(340, 50));
  EXPECT_EQ(window->pos(), start + QPoint(40, 30));
}

TEST_F(MainWindowTest, CreationRunsItsStepsInOrderAndMakesTheToolsFolder) {
  std::vector<std::string> order;
  MainWindowHooks hooks;
  hooks.versionText = [&] {
    order.push_back("version");
    return Text("2.3.4.5");
  };
  hooks.attachShadow = [&](MainWindow&) { order.push_back("shadow"); };
  // Asserting four rows here proves the navigation is filled before the post list.
  hooks.fillPostList = [&](MainWindow& w) {
    // The navigation is filled by then.
    EXPECT_EQ(w.findChild<QListWidget*>(QStringLiteral("导航列表"))->count(), 4);
    order.push_back("posts");
  };
  hooks.fillStatistics = [&](MainWindow&) { order.push_back("statistics"); };
  hooks.startQuickTools = [&](MainWindow&) {
    order.push_back("tools");
    // The folder comes after the tools worker was started.
    EXPECT_FALSE(std::filesystem::exists(runDirectory.PathOf("QuickTools")));
  };
  hooks.startEnvironmentProbe = [&](MainWindow&) { order.push_back("environment"); };
  MainWindow* window = Create(hooks);
  ASSERT_TRUE(created);
  EXPECT_EQ(order, (std::vector<std::string>{"version", "shadow", "posts", "statistics", "tools",
                                             "environment"}));
  EXPECT_EQ(Find<QLabel>(window, "标签EX1")->text(), "v2.3.4.5");
  EXPECT_TRUE(std::filesystem::is_directory(runDirectory.PathOf("QuickTools")));
}

// A file placed in an existing tools folder must survive creation, so creation must not recreate
// or empty the folder.
TEST_F(MainWindowTest, ExistingToolsFolderIsLeftAlone) {
  std::filesystem::create_directory(runDirectory.PathOf("QuickTools"));
  std::ofstream(runDirectory.PathOf("QuickTools/tool.sh")) << "x";
  Create();
  EXPECT_TRUE(std::filesystem::exists(runDirectory.PathOf("QuickTools/tool.sh")));
}

// `ItemText` gives the stored text with "\r\n", while the item's displayed text has only "\n".
// Empty 『』 brackets stand where no counts were filled, and `ShowUserName` replaces the fourth line
// with the bracketed name.
TEST_F(MainWindowTest, StatisticsWithoutCountsShowEmptyBracketsAndTheGuestLine) {
  MainWindowHooks hooks;
  hooks.fillStatistics = FillStatisticsWithoutCounts;
  MainWindow* window = Create(hooks);
  QListWidget* list = window->StatisticsList();
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(MainWindow::ItemText(list->item(0)), Gbk("\r\n盒子共『』人注册"));
  EXPECT_EQ(MainWindow::ItemText(list->item(1)), Gbk("\r\nCorvane共『』人注册"));
  EXPECT_EQ(MainWindow::ItemText(list->item(2)), Gbk("\r\n昨日共『』帖子数"));
  EXPECT_EQ(MainWindow::ItemText(list->item(3)), Gbk("\r\n用户名『游客』未登录"));
  window->ShowUserName(Gbk("小明"));
  EXPECT_EQ(MainWindow::ItemText(list->item(3)), Gbk("\r\n『小明』"));
  EXPECT_EQ(list->item(3)->text(), QString::fromUtf8("\n『小明』"));
}

// With the default hooks the statistics list stays empty, and `ShowUserName` does not add a user
// line.
TEST_F(MainWindowTest, UserNameWithoutAUserLineChangesNothing) {
  MainWindow* window = Create();
  window->ShowUserName("x");
  EXPECT_EQ(window->StatisticsList()->count(), 0);
}

// The first window holds the lock inside this process, so the second creation fails. It ends the
// program once and presents nothing.
TEST_F(MainWindowTest, SecondMainWindowInThisProcessEndsTheProgramSilently) {
  Create();
  ASSERT_TRUE(created);
  std::unique_ptr<MainWindow> second(new MainWindow(*context, {}));
  // Delete-on-close is turned off so the unique_ptr remains the only owner and no second deletion
  // happens.
  second->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_FALSE(second->RunCreationSequence());
  EXPECT_EQ(endProgramCalls, 1);
  EXPECT_TRUE(presenter.shown.empty());
}

// Another process holds the lock file, so creation fails before the tools folder is made. The
// window was never shown, so the test deletes it.
TEST_F(MainWindowTest, MainWindowOfAnotherProcessRefusesThisOne) {
  test::LockHolderProcess other(guard.LockPath("quillet"));
  ASSERT_TRUE(other.Holds());
  MainWindow* window = Create();
  EXPECT_FALSE(created);
  EXPECT_EQ(endProgramCalls, 1);
  EXPECT_FALSE(std::filesystem::exists(runDirectory.PathOf("QuickTools")));
  delete window;
}

}  // namespace
}  // namespace quillet
