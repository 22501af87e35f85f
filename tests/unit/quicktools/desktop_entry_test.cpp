#include "core/quicktools/desktop_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/quicktools/quick_tools.h"

namespace quillet {
namespace {

// A launcher translated the way desktop files usually are.
constexpr const char* kTranslated =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Text Editor\n"
    "Name[zh_CN]=文本编辑器\n"
    "Name[zh_TW]=文字編輯器\n"
    "Name[sr]=Uređivač\n"
    "Name[sr@latin]=Uredjivac latinicom\n"
    "Name[de_DE]=Texteditor\n"
    "Name[de]=Editor\n"
    "Icon=accessories-text-editor\n"
    "Exec=gedit %U\n"
    "\n"
    "[Desktop Action new-window]\n"
    "Name=New Window\n"
    "Name[zh_CN]=新窗口\n"
    "Icon=window-new\n";

TEST(ParseDesktopEntry, NameFollowsTheLocaleFromMostToLeastExact) {
  const struct {
    const char* locale;
    const char* name;
  } cases[] = {
      {"zh_CN.UTF-8", "文本编辑器"},
      {"zh_TW.UTF-8", "文字編輯器"},
      {"zh_HK.UTF-8", "Text Editor"},  // no zh without a country here
      {"de_DE.UTF-8", "Texteditor"},
      {"de_AT.UTF-8", "Editor"},               // lang_COUNTRY missing: lang
      {"sr_RS@latin", "Uredjivac latinicom"},  // lang@MODIFIER before lang
      {"sr_RS.UTF-8", "Uređivač"},
      {"C.UTF-8", "Text Editor"},
      {"POSIX", "Text Editor"},
      {"", "Text Editor"},
  };
  for (const auto& c : cases) {
    const auto entry = ParseDesktopEntry(kTranslated, c.locale);
    ASSERT_TRUE(entry) << c.locale;
    EXPECT_EQ(entry->name, c.name) << c.locale;
    // Keys of other groups (the action) never leak in.
    EXPECT_EQ(entry->icon, "accessories-text-editor") << c.locale;
  }
}

TEST(ParseDesktopEntry, OddFilesGiveDefinedResults) {
  // Escapes are undone, blanks around "=" and CR LF line ends do not count.
  auto entry =
      ParseDesktopEntry("[Desktop Entry]\r\nName = My\\sTool\\\\x \r\nIcon=/opt/t.png\r\n", "C");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "My Tool\\x");
  EXPECT_EQ(entry->icon, "/opt/t.png");
  // No group, another group only, nothing at all: not a launcher.
  EXPECT_FALSE(ParseDesktopEntry("Name=x\n", "C"));
  EXPECT_FALSE(ParseDesktopEntry("[Other]\nName=x\n", "C"));
  EXPECT_FALSE(ParseDesktopEntry("", "C"));
  // An empty translation falls back; a launcher without a name has none.
  entry = ParseDesktopEntry("[Desktop Entry]\nName=Plain\nName[zh_CN]=\n", "zh_CN.UTF-8");
  EXPECT_EQ(entry->name, "Plain");
  entry = ParseDesktopEntry("[Desktop Entry]\nType=Link\n", "C");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "");
  EXPECT_EQ(entry->icon, "");
}

TEST(MessagesLocale, TakesTheFirstVariableThatIsSet) {
  EXPECT_EQ(MessagesLocale("de_DE.UTF-8", "fr_FR", "zh_CN"), "de_DE.UTF-8");
  EXPECT_EQ(MessagesLocale("", "fr_FR", "zh_CN"), "fr_FR");
  EXPECT_EQ(MessagesLocale(nullptr, nullptr, "zh_CN.UTF-8"), "zh_CN.UTF-8");
  EXPECT_EQ(MessagesLocale(nullptr, nullptr, nullptr), "C");
}

TEST(ListQuickTools, ALauncherShowsItsTranslatedNameAndIcon) {
  namespace fs = std::filesystem;
  std::string root = (fs::temp_directory_path() / "quillet-launchers-XXXXXX").string();
  ASSERT_NE(::mkdtemp(root.data()), nullptr);
  std::ofstream(root + "/editor.desktop") << kTranslated;
  std::ofstream(root + "/broken.desktop") << "not a launcher";
  std::ofstream(root + "/notes.txt") << "x";
  std::vector<QuickTool> tools = ListQuickTools(root, nullptr, "zh_CN.UTF-8");
  std::sort(tools.begin(), tools.end(),
            [](const QuickTool& a, const QuickTool& b) { return a.path < b.path; });
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].name, "broken");  // not a launcher: its file name
  EXPECT_EQ(tools[0].icon, "");
  EXPECT_EQ(tools[1].name, "文本编辑器");
  EXPECT_EQ(tools[1].icon, "accessories-text-editor");
  EXPECT_EQ(tools[2].name, "notes");
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillet
