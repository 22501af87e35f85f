/*
 * GUI tests of an installed copy: the fixture keeps the program and helpers in the run directory
 * but puts the data and script folders under a separate temporary user folder. The tests check
 * that quick tools go to the user's data folder and that the page's folder label names and opens
 * it, that a portable copy shows no such label and keeps the tools beside the program, and that
 * settings problems appear as one error message.
 */
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "../windows/gui_fixture.h"
#include "core/places/program_places.h"
#include "gui/main_window.h"
#include "gui/pages/quick_tools_page.h"
#include "gui/settings_problems.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

// The program folder is read-only to the program in spirit: the test checks
// that nothing appears in it.
class InstalledCopyTest : public GuiFixture {
 protected:
  void SetUp() override {
    ProgramPlaces places;
    // Not portable, so the places decide that user files go outside the program folder.
    places.portable = false;
    places.programPath = runDirectory.ProgramPath();
    places.programDirectory = places.helperDirectory = runDirectory.Directory();
    places.dataDirectory = userData.Directory() + "/quillet";
    places.scriptDirectory = userData.Directory() + "/run";
    installed = std::make_unique<PlacedRunDirectory>(places);
    // The data folder is made beforehand, as CreateUserFolders would for an installed copy.
    fs::create_directories(places.dataDirectory);
    Build();
    // The context is built on the installed places instead of the run directory.
    context = std::make_unique<AppContext>(
        AppContext{*state, AppServices{shell, guard, launcher, *installed}, messages, [] {}});
  }

  MainWindow* OpenWindow() {
    MainWindowHooks hooks;
    hooks.startQuickTools = MakeStartQuickTools(*context);
    auto* window = new MainWindow(*context, std::move(hooks));
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_TRUE(window->RunCreationSequence());
    return window;
  }

  TempRunDirectory userData;
  std::unique_ptr<PlacedRunDirectory> installed;
};

TEST_F(InstalledCopyTest, QuickToolsLiveInTheUsersFolderWhichThePageNames) {
  const std::string tools = installed->DataDirectory() + "/QuickTools";
  MainWindow* window = OpenWindow();
  EXPECT_TRUE(fs::is_directory(tools));
  // Nothing may appear in the program folder of an installed copy.
  EXPECT_TRUE(fs::is_empty(runDirectory.Directory()));

  auto* label = window->findChild<QLabel*>(QStringLiteral("快捷工具文件夹_标签"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->toolTip(), QString::fromStdString(tools));
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("工具文件夹：")));
  QTest::mouseClick(label, Qt::LeftButton);
  // The click asks the fake shell to open exactly the tools folder.
  EXPECT_EQ(shell.files, std::vector<std::string>{tools});
}

TEST_F(InstalledCopyTest, APortableCopyShowsNoFolderLine) {
  // Replaces the fixture's context with one built on the run directory itself, which makes the
  // copy portable.
  context = std::make_unique<AppContext>(
      AppContext{*state, AppServices{shell, guard, launcher, runDirectory}, messages, [] {}});
  MainWindow* window = OpenWindow();
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("快捷工具文件夹_标签")), nullptr);
  EXPECT_TRUE(fs::is_directory(runDirectory.PathOf("QuickTools")));
}

TEST_F(InstalledCopyTest, SettingsProblemsAreShownAsOneErrorMessage) {
  // Queued answer for the single message box the call should show.
  presenter.answers.push_back(kIdOk);
  ShowSettingsProblems(messages,
                       {"/etc/quillet/quillet.conf:3: app-id: \"x\" is not a number",
                        "/home/李/.config/quillet/quillet.conf:1: unknown setting \"y\""});
  ASSERT_EQ(presenter.shown.size(), 1u);
  const TaskMessage& shown = presenter.shown[0];
  EXPECT_EQ(shown.icon, kIconError);
  EXPECT_EQ(shown.mainInstruction, Gbk("设置文件有误，程序无法启动"));
  EXPECT_NE(shown.content.find("/etc/quillet/quillet.conf:3: app-id"), std::string::npos);
  // The message content is compared in GBK, so the non-ASCII path is converted before searching.
  EXPECT_NE(shown.content.find(Gbk("/home/李/.config/quillet/quillet.conf:1")), std::string::npos);
}

}  // namespace
}  // namespace quillet::test
