/*
 * Tests the quick-tools page of the main window. Each test fills a folder under the run directory,
 * opens a MainWindow whose startQuickTools hook comes from MakeStartQuickTools, and waits for the
 * list to fill. The checks tie list item i to state->quickToolPaths[i]. Item pictures are compared
 * pixel by pixel with the picture IconPicture makes for the expected icon. Double clicks must hand
 * the right path to the shell or launcher. A last test checks the BMP bytes that FileIconPicture
 * returns.
 */
#include "gui/pages/quick_tools_page.h"

#include <sys/stat.h>

#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "../windows/gui_fixture.h"
#include "core/quicktools/path_file_name.h"
#include "core/quicktools/quick_tools.h"
#include "gui/gui_text.h"
#include "gui/main_window.h"
#include "gui/pages/file_icon_picture.h"
#include "page_screenshot.h"
#include "platform/linux/desktop_shell.h"

namespace quillet::test {
namespace {

class QuickToolsPageTest : public GuiFixture {
 protected:
  // The folder and its "sub" child exist before any window opens, so tests that need the folder
  // missing remove it themselves.
  void SetUp() override {
    Build();
    folder = runDirectory.PathOf("QuickTools");
    std::filesystem::create_directories(folder + "/sub");
  }

  // The stream is a temporary, so the file is written and closed before chmod runs. Binary mode
  // keeps bytes such as the zip header used later exactly as given. The mode decides the
  // executable bit that the launch test depends on.
  void Put(const std::string& name, const std::string& content = "x", bool executable = false) {
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
    chmod((folder + "/" + name).c_str(), executable ? 0755 : 0644);
  }

  // With a null argument the fixture's context is used, and options such as a locale go to the
  // quick-tools starter. EXPECT rather than ASSERT is used because the function returns a value.
  MainWindow* OpenWindow(AppContext* with = nullptr, QuickToolsOptions options = {}) {
    AppContext& c = with ? *with : *context;
    MainWindowHooks hooks;
    hooks.startQuickTools = MakeStartQuickTools(c, std::move(options));
    auto* window = new MainWindow(c, std::move(hooks));
    EXPECT_TRUE(window->RunCreationSequence());
    return window;
  }

  // Returns the first matching row, or -1. Callers assert the row is not negative before using it.
  static int Row(QListWidget* list, const Text& text) {
    for (int i = 0; i < list->count(); ++i) {
      if (MainWindow::ItemText(list->item(i)) == text) return i;
    }
    return -1;
  }

  // The item's picture as the list shows it.
  static QImage Shown(QListWidgetItem* item) {
    // Both sides of a picture comparison are converted to ARGB32, so equality compares pixels and
    // not formats.
    return item->icon().pixmap(30, 30).toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Encodes the icon to BMP at 30 x 30 over an opaque white background, then decodes it again. The
  // result is what the list should show for that icon.
  static QImage Expected(const QIcon& icon) {
    const Bytes bmp = IconPicture(icon, 30, 30, 0xFFFFFFFF);
    QPixmap picture;
    picture.loadFromData(bmp.data(), static_cast<uint>(bmp.size()), "BMP");
    return picture.toImage().convertToFormat(QImage::Format_ARGB32);
  }

  static QListWidget* Tools(MainWindow* window) {
    return window->findChild<QListWidget*>(QStringLiteral("快捷工具列表框"));
  }

  std::string folder;
};

// Five files are listed. The subfolder and the file inside it are not. Only the last extension is
// dropped ("a.b.c.txt" gives "a.b.c"), ".hidden" gives an empty name, and a name without a dot is
// kept whole.
TEST_F(QuickToolsPageTest, EveryFileOfTheFolderBecomesAnItemNamedWithoutItsExtension) {
  for (const char* name : {"a.b.c.txt", "tool.sh", ".hidden", "README", "说明.txt"}) Put(name);
  std::ofstream(folder + "/sub/inner.txt") << "x";
  MainWindow* window = OpenWindow();
  QListWidget* list = Tools(window);
  // The listing arrives later from a worker, so the test waits instead of reading the list at
  // once.
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 5; }));
  ASSERT_EQ(state->quickToolPaths.size(), 5u);
  std::set<Text> names;
  for (int i = 0; i < list->count(); ++i) {
    // Item i belongs to path i, whatever order the folder gave.
    const std::string& path = state->quickToolPaths[i];
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    EXPECT_EQ(MainWindow::ItemText(list->item(i)),
              FromQString(QString::fromStdString(PathFileName(path))));
    EXPECT_FALSE(list->item(i)->icon().isNull());
    names.insert(MainWindow::ItemText(list->item(i)));
  }
  EXPECT_EQ(names, (std::set<Text>{"a.b.c", "tool", "", "README", Gbk("说明")}));
}

TEST_F(QuickToolsPageTest, DoubleClickOpensThatItemsFileThroughTheShell) {
  Put("first.txt");
  Put("second.desktop");
  MainWindow* window = OpenWindow();
  QListWidget* list = Tools(window);
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
  // Clicking row 1 before row 0 shows that each click opens its own item's path, not the next path
  // in order.
  for (int i : {1, 0}) emit list->itemDoubleClicked(list->item(i));
  ASSERT_EQ(shell.files.size(), 2u);
  EXPECT_EQ(shell.files[0], state->quickToolPaths[1]);
  EXPECT_EQ(shell.files[1], state->quickToolPaths[0]);
}

// Nothing is awaited here. The predicate never holds, so WaitUntil only lets 300 ms of events run
// before the list is checked for emptiness.
TEST_F(QuickToolsPageTest, MissingFolderGivesAnEmptyPage) {
  std::filesystem::remove_all(folder);
  MainWindow* window = OpenWindow();
  // The worker finds nothing; the creation sequence makes the folder after it.
  WaitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(Tools(window)->count(), 0);
  EXPECT_TRUE(state->quickToolPaths.empty());
}

// A translated launcher, as file managers show it.
constexpr const char* kCalculator =
    "[Desktop Entry]\nType=Application\nName=Calculator\nName[zh_CN]=计算器\n"
    "Name[de]=Rechner\nIcon=accessories-calculator\nExec=gnome-calculator\n";

TEST_F(QuickToolsPageTest, ALauncherShowsItsNameInTheUsersLanguageAndItsIconFromTheTheme) {
  Put("org.gnome.Calculator.desktop", kCalculator);
  Put("notes.txt", "plain words\n");
  // With the zh_CN locale the launcher takes its Name[zh_CN] entry, which is compared after Gbk
  // conversion.
  MainWindow* window = OpenWindow(nullptr, QuickToolsOptions{"zh_CN.UTF-8"});
  QListWidget* list = Tools(window);
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
  const int launcher = Row(list, Gbk("计算器"));
  ASSERT_GE(launcher, 0);
  const QIcon themed = QIcon::fromTheme(QStringLiteral("accessories-calculator"));
  // A missing icon theme fails the test instead of skipping it.
  ASSERT_FALSE(themed.isNull()) << "the icon theme (adwaita-icon-theme) is not installed";
  EXPECT_EQ(Shown(list->item(launcher)), Expected(themed));
  // Not the picture of the launcher file's type.
  const QIcon typeIcon =
      FileTypeIcon(QString::fromStdString(folder + "/org.gnome.Calculator.desktop"));
  // The launcher's picture comes from its Icon= key, so it must differ from the generic picture
  // for its file type.
  EXPECT_NE(Shown(list->item(launcher)), Expected(typeIcon));
  // Any other file: its type's icon from the theme.
  const int notes = Row(list, "notes");
  ASSERT_GE(notes, 0);
  const QIcon text = FileTypeIcon(QString::fromStdString(folder + "/notes.txt"));
  EXPECT_EQ(text.name(), QStringLiteral("text-x-generic"));
  EXPECT_EQ(Shown(list->item(notes)), Expected(text));
  // The window is sized and the navigation list is set to row 1 before the screenshot.
  window->resize(789, 545);
  window->findChild<QListWidget*>(QStringLiteral("导航列表"))->setCurrentRow(1);
  ASSERT_TRUE(SavePageScreenshot(window->grab().toImage(), QStringLiteral("pages-tools.png")));
}

// Three executable files are tried: a document with a zip header, a script without a shebang, and
// a script with one. Only the last is started directly; the other two go to xdg-open.
TEST_F(QuickToolsPageTest, OnlyProgramsRunADocumentWithTheExecutableBitOpensInItsProgram) {
  // The real desktop shell over a launcher that records, with xdg-open and
  // gio installed.
  for (const char* helper : {"xdg-open", "gio"}) {
    std::ofstream(runDirectory.PathOf(helper)) << "#!/bin/sh\n";
    chmod(runDirectory.PathOf(helper).c_str(), 0755);
  }
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH is set to the run directory alone, so DesktopShell finds only the stub xdg-open and gio
  // written above. The old value is put back at the end.
  setenv("PATH", runDirectory.Directory().c_str(), 1);
  DesktopShell desktop(launcher);
  // This context swaps the fixture's shell for the real DesktopShell and keeps the fixture's
  // recording launcher.
  AppContext withDesktop{*state, AppServices{desktop, guard, launcher, runDirectory}, messages,
                         [] {}};
  Put("copied-from-a-stick.docx", "PK\x03\x04 a document", true);
  Put("no-shebang.sh", "echo hello\n", true);
  Put("build.sh", "#!/bin/sh\necho built\n", true);
  MainWindow* window = OpenWindow(&withDesktop);
  QListWidget* list = Tools(window);
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 3; }));
  for (const char* name : {"copied-from-a-stick", "no-shebang", "build"}) {
    // Clearing the record before each click makes starts[0] belong to this click.
    launcher.starts.clear();
    emit list->itemDoubleClicked(list->item(Row(list, name)));
    ASSERT_EQ(launcher.starts.size(), 1u) << name;
    const bool runs = std::string(name) == "build";
    EXPECT_EQ(launcher.starts[0].program, runs ? folder + "/build.sh" : "xdg-open") << name;
  }
  setenv("PATH", saved.c_str(), 1);
  delete window;
}

// Files added or removed while the window is open change the list. With default options, the
// launcher shows its untranslated Name.
TEST_F(QuickToolsPageTest, TheListFollowsTheFolderWhileTheWindowIsOpen) {
  Put("first.txt");
  MainWindow* window = OpenWindow();
  QListWidget* list = Tools(window);
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 1; }));
  Put("second.txt");
  Put("third.desktop", kCalculator);
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 3; }));
  EXPECT_GE(Row(list, "Calculator"), 0);
  EXPECT_EQ(state->quickToolPaths.size(), 3u);
  std::filesystem::remove(folder + "/first.txt");
  ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
  EXPECT_EQ(Row(list, "first"), -1);
  // Paths and items stay in step: item i opens path i.
  for (int i = 0; i < list->count(); ++i) {
    emit list->itemDoubleClicked(list->item(i));
    EXPECT_EQ(shell.files.back(), state->quickToolPaths[static_cast<std::size_t>(i)]);
  }
}

// The folder is missing when the listing starts and is created later by the creation sequence. A
// file written into it afterwards must still appear.
TEST_F(QuickToolsPageTest, AFolderMadeAfterTheFirstListingIsFollowedToo) {
  std::filesystem::remove_all(folder);
  MainWindow* window = OpenWindow();
  QListWidget* list = Tools(window);
  // The creation sequence makes the folder after the listing has started.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::is_directory(folder); }));
  // A fixed pause before writing, so the file appears only after the folder already exists.
  WaitUntil([] { return false; }, std::chrono::milliseconds(300));
  Put("late.txt");
  EXPECT_TRUE(WaitUntil([&] { return list->count() == 1; }));
}

TEST_F(QuickToolsPageTest, ThePageOffersToOpenTheFolderAndSaysWhereItIs) {
  MainWindow* window = OpenWindow();
  auto* open = window->findChild<QPushButton*>(QStringLiteral("打开文件夹按钮"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), Ui("打开文件夹"));
  EXPECT_TRUE(open->toolTip().contains(QString::fromStdString(folder)))
      << open->toolTip().toStdString();
  // The folder is removed before the click. Clicking makes it again and passes its path to the
  // shell.
  std::filesystem::remove_all(folder);  // gone meanwhile: made again for the user
  open->click();
  ASSERT_EQ(shell.files.size(), 1u);
  EXPECT_EQ(shell.files[0], folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(FileIconPictureTest, IsA32BitBmpOfTheAskedSizeOnTheBackground) {
  EnsureQtApplication();
  const std::string file =
      (std::filesystem::temp_directory_path() / "quillet-icon-test.txt").string();
  std::ofstream(file) << "x";
  const Bytes bmp = FileIconPicture(QString::fromStdString(file), 30, 30, 0xFFFFFFFF);
  // 54 header bytes plus 4 bytes per pixel: 54 + 4 × 900 = 3654. Rows of 120 bytes need no
  // padding.
  ASSERT_EQ(bmp.size(), 54u + 4u * 30u * 30u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[28], 32);  // bits per pixel
  QPixmap picture;
  ASSERT_TRUE(picture.loadFromData(bmp.data(), static_cast<uint>(bmp.size()), "BMP"));
  EXPECT_EQ(picture.size(), QSize(30, 30));
  // Opaque everywhere: the icon is drawn over a solid background.
  const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
  }
  // A zero or negative width or height yields an empty result.
  for (const QSize size : {QSize(0, 30), QSize(30, 0), QSize(-1, -1)}) {
    EXPECT_TRUE(
        FileIconPicture(QString::fromStdString(file), size.width(), size.height(), 0xFFFFFFFF)
            .empty());
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace quillet::test
