#pragma once

// What the quick-tools page shows of a .desktop launcher: its name in the
// user's language and its icon, as the freedesktop desktop-entry format
// gives them.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

struct DesktopEntry {
  std::string name;  // UTF-8; empty when the file names none
  std::string icon;  // an icon theme name or an absolute path; may be empty
};

// The [Desktop Entry] group of `content`. The name is the Name[...] that best
// matches `locale` (a POSIX locale such as "zh_CN.UTF-8" or "sr_RS@latin":
// lang_COUNTRY@MODIFIER, then lang_COUNTRY, lang@MODIFIER, lang), else
// Name; escapes (\s \n \t \r \\) are undone. Nothing when there is no
// [Desktop Entry] group.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view content, std::string_view locale);

// The locale messages are shown in, from the values of LC_ALL, LC_MESSAGES
// and LANG (the first that is set and not empty).
std::string MessagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace quillet
