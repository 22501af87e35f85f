/*
 * Helpers over CR LF separated header text: splitting a line into its trimmed name and value,
 * comparing names with ASCII letters case-folded, testing whether a block holds a named line, and
 * raising the first letter of each hyphen-separated part of the names. NormaliseHeaderNames
 * rebuilds the text line by line from TextSplit's pieces, so a line without a colon is absent from
 * its output.
 */
#include "core/net/header_names.h"

#include "core/text/text.h"

namespace quillet {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return TextUpper(a) == TextUpper(b);
}

}  // namespace

Text NormaliseHeaderNames(std::string_view headers) {
  Text out;
  for (const Text& piece : TextSplit(headers, "\r\n")) {
    const std::size_t colon = piece.find(':');
    if (colon == Text::npos) continue;
    Text name = piece.substr(0, colon);
    // Every part of a hyphenated name gets its first letter raised; a name
    // without hyphens is the single-part case of the same rule.
    bool partStart = true;
    // The flag is set from the character just handled, so each letter after a hyphen is raised:
    // "content-type" becomes "Content-Type" and "x--y" becomes "X--Y".
    for (char& c : name) {
      if (partStart) c = UpperAscii(c);
      partStart = (c == '-');
    }
    out += name;
    // Appending from the colon on keeps the colon, the spacing and the value as they were, so
    // "accept:  text/html" gives "Accept:  text/html".
    out.append(piece, colon);
    out += "\r\n";
  }
  // Drops the CR LF added after the last line; with no qualifying line the result stays empty.
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}

bool SameHeaderName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

Text HeaderLineName(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TextTrim(line.substr(0, colon));
}

Text HeaderLineValue(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TextTrim(line.substr(colon + 1));
}

bool HasHeaderLine(std::string_view headers, std::string_view name) {
  for (const Text& line : TextSplit(headers, "\r\n")) {
    if (line.find(':') != Text::npos && EqualIgnoringCase(HeaderLineName(line), name)) return true;
  }
  return false;
}

}  // namespace quillet
