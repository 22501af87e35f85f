/*
 * Merges cookie strings made of "name=value" items joined by "; ", and gathers the name=value
 * pairs of a response's Set-Cookie headers into a string of that form.
 */
#include "core/net/cookies.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

constexpr std::string_view kDeleted = "=deleted";

Text CookieName(std::string_view item) {
  const std::size_t eq = item.find('=');
  return TextTrim(eq == std::string_view::npos ? item : item.substr(0, eq));
}

void PrepareForSplit(Text* text) {
  *text = TextTrim(*text);
  if (!text->empty() && text->back() == ';') *text += ' ';
}

}  // namespace

// Fresh items come first and hide every old item of the same name; a fresh "=deleted" item still
// hides it and is then dropped. Old "a=1; c=2" with fresh "c=deleted; b=3" gives "b=3; a=1". Both
// arguments are left trimmed, and *old receives the result.
Text MergeCookies(Text* old, Text* fresh) {
  PrepareForSplit(old);
  PrepareForSplit(fresh);
  std::vector<Text> items = TextSplit(*fresh, "; ");
  std::vector<Text> names;
  names.reserve(items.size());
  for (const Text& item : items) names.push_back(CookieName(item));
  for (const Text& item : TextSplit(*old, "; ")) {
    Text name = CookieName(item);
    // Old items are checked against each other's names too, so only the first old item of a name
    // survives.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    items.push_back(item);
    names.push_back(std::move(name));
  }
  std::vector<Text> kept;
  for (const Text& item : items) {
    if (item.size() >= kDeleted.size() && item.ends_with(kDeleted)) continue;
    // Only fresh items can still repeat here, because old ones were already filtered by name.
    if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
    kept.push_back(item);
  }
  // Joined by position, not by what is already there: an empty first item
  // stays an item ("; a") like every other one.
  Text merged;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) merged += "; ";
    merged += kept[i];
  }
  *old = merged;
  return merged;
}

Text CollectSetCookies(std::string_view responseHeaders) {
  Text cookies;
  for (const Text& line : TextSplit(responseHeaders, "\r\n")) {
    const std::size_t sep = line.find(": ");
    // The name must match case-sensitively and be followed by ": ".
    if (sep == Text::npos || std::string_view(line).substr(0, sep) != "Set-Cookie") continue;
    Text value;
    // Only the pair before the first ';' is kept, so attributes such as Path or Expires are left
    // out.
    if (line.find(';') == Text::npos) {
      value = TextTrim(TextReplace(line, "Set-Cookie:", "", 1, -1, true));
    } else {
      value = TextTrim(TextBetween(line, "Set-Cookie:", ";"));
    }
    cookies += value;
    cookies += "; ";
  }
  if (cookies.ends_with("; ")) cookies.resize(cookies.size() - 2);
  return cookies;
}

}  // namespace quillet
