/*
 * Reads a freedesktop .desktop launcher's name and icon, and picks the locale messages follow.
 * ParseDesktopEntry scans the text line by line. It uses LocaleKeys to rank the Name[...] variants
 * and Unescape to undo value escapes. Within the [Desktop Entry] group the first value of each key
 * is kept. MessagesLocale supplies the locale string the parser's caller passes in.
 */
#include "core/quicktools/desktop_entry.h"

#include <array>

namespace quillet {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // Unknown escapes keep their backslash, so "a\;b" stays "a\;b".
      default:
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

// The keys Name[...] is looked up under, best first: the locale's
// lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER and lang, then none.
std::array<std::string, 4> LocaleKeys(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  const std::size_t at = locale.find('@');
  std::string_view modifier = at == std::string_view::npos ? std::string_view() : locale.substr(at);
  // std::min with npos covers a missing dot or "@". For "sr_RS.UTF-8@latin", base is "sr_RS" and
  // modifier is "@latin". That gives the keys "sr_RS@latin", "sr_RS", "sr@latin" and "sr".
  std::string_view base = locale.substr(0, std::min(dot, at));
  const std::size_t underscore = base.find('_');
  std::string_view lang = base.substr(0, underscore);
  std::array<std::string, 4> keys;
  // "C", "POSIX" or an empty language leave all four keys empty, so only the plain Name can be
  // chosen.
  if (lang.empty() || base == "C" || base == "POSIX") return keys;
  if (underscore != std::string_view::npos && !modifier.empty()) {
    keys[0] = std::string(base) + std::string(modifier);
  }
  if (underscore != std::string_view::npos) keys[1] = std::string(base);
  if (!modifier.empty()) keys[2] = std::string(lang) + std::string(modifier);
  keys[3] = std::string(lang);
  return keys;
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view content, std::string_view locale) {
  const std::array<std::string, 4> keys = LocaleKeys(locale);
  std::array<std::optional<std::string>, 4> localized;
  std::optional<std::string> plainName;
  DesktopEntry entry;
  bool inGroup = false;
  bool sawGroup = false;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = Trim(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header closes the group, and its keys are ignored until "[Desktop Entry]"
      // appears again.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string value = Unescape(Trim(line.substr(equals + 1)));
    // The first of a repeated key counts, as in the reference readers.
    if (key == "Name") {
      if (!plainName) plainName = value;
    } else if (key == "Icon") {
      if (entry.icon.empty()) entry.icon = value;
    } else if (key.size() > 6 && key.substr(0, 5) == "Name[" && key.back() == ']') {
      // Each key slot keeps only the first matching value. For example, with keys {"", "zh_CN",
      // "", "zh"}, Name[zh_CN] fills slot 1.
      const std::string_view tag = key.substr(5, key.size() - 6);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].empty() && tag == keys[i] && !localized[i]) localized[i] = value;
      }
    }
  }
  if (!sawGroup) return std::nullopt;
  // Slots are tried best first; a localized name that is empty is passed over in favour of the
  // next.
  for (const auto& name : localized) {
    if (name && !name->empty()) {
      entry.name = *name;
      return entry;
    }
  }
  entry.name = plainName.value_or(std::string());
  return entry;
}

std::string MessagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    // An empty value counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace quillet
