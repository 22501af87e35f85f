/*
 * Converts variables between their stored form (%NAME% references, ";" lists, "\" separators) and
 * the lines written into start-up and environment.d files. Render writes each value verbatim
 * behind a "# quillet-value " comment, then writes one assignment per variable built with
 * ShellName and ShellValue. ParseProfileLines reads back only those comments, so the assignments
 * are never parsed. Renderable guards both render entry points.
 */
#include "platform/linux/profile_script.h"

#include <algorithm>

namespace quillet {
namespace {

constexpr std::string_view kValuePrefix = "# quillet-value ";

bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // Digits are allowed anywhere but first: "JAVA_HOME1" passes, while "1X" and "A-B" fail.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsPathName(std::string_view name) {
  // OR-ing with 0x20 turns ASCII capitals into lower case, so "path" matches in any letter case.
  return name.size() == 4 && (name[0] | 0x20) == 'p' && (name[1] | 0x20) == 'a' &&
         (name[2] | 0x20) == 't' && (name[3] | 0x20) == 'h';
}

// Length of a "%NAME%" reference starting at `pos`, or 0.
std::size_t ReferenceLength(std::string_view value, std::size_t pos) {
  if (value[pos] != '%') return 0;
  const auto close = value.find('%', pos + 1);
  // In "%JAVA_HOME%\bin" at position 0 the closing % is at 10, giving length 11. "%%" and "% x%"
  // give 0 and stay literal.
  if (close == std::string_view::npos || !IsIdentifier(value.substr(pos + 1, close - pos - 1))) {
    return 0;
  }
  return close - pos + 1;
}

bool HasReference(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (ReferenceLength(value, i) > 0) return true;
  }
  return false;
}

std::string ShellElement(std::string_view element) {
  std::string out;
  for (std::size_t i = 0; i < element.size();) {
    if (const std::size_t n = ReferenceLength(element, i)) {
      // A reference becomes a braced expansion, so "%Path%" turns into "${PATH}".
      out += "${" + ShellName(element.substr(i + 1, n - 2)) + "}";
      i += n;
      continue;
    }
    const char c = element[i++];
    switch (c) {
      case '\\':
        out += '/';
        break;
      case '"':
      // These characters are escaped so they stay literal inside the double quotes the assignment
      // uses.
      case '$':
      case '`':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string ShellName(std::string_view name) {
  return IsPathName(name) ? std::string("PATH") : std::string(name);
}

std::string ShellValue(std::string_view value) {
  std::string out;
  std::size_t start = 0;
  // The `<=` lets the element after the last ";" be taken, and empty elements are skipped. For
  // example, "%JAVA_HOME%\bin;;%PATH%" becomes "${JAVA_HOME}/bin:${PATH}".
  while (start <= value.size()) {
    auto end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) {
      if (!out.empty()) out += ':';
      out += ShellElement(value.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

namespace {

bool Renderable(const std::vector<ProfileVariable>& variables) {
  for (const ProfileVariable& v : variables) {
    if (!IsIdentifier(v.name) ||
        v.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return false;
    }
  }
  return true;
}

// The value comments, then one assignment per variable, those without
// references first; `prefix` goes before each assignment.
std::string Render(const std::vector<ProfileVariable>& variables, std::string_view prefix) {
  std::vector<const ProfileVariable*> order;
  for (const ProfileVariable& v : variables) order.push_back(&v);
  // The partition is stable, so each group keeps its order, and a PATH naming %JAVA_HOME% is
  // assigned after JAVA_HOME.
  std::stable_partition(order.begin(), order.end(),
                        [](const ProfileVariable* v) { return !HasReference(v->value); });
  std::string lines;
  // Comments keep the callers' original order, which is what ParseProfileLines gives back.
  for (const ProfileVariable& v : variables) {
    lines += std::string(kValuePrefix) + v.name + "=" + v.value + "\n";
  }
  for (const ProfileVariable* v : order) {
    // An empty PATH would leave the session without any command.
    if (ShellName(v->name) == "PATH" && ShellValue(v->value).empty()) continue;
    lines += std::string(prefix) + ShellName(v->name) + "=\"" + ShellValue(v->value) + "\"\n";
  }
  return lines;
}

}  // namespace

std::optional<std::string> RenderProfileLines(const std::vector<ProfileVariable>& variables) {
  if (!Renderable(variables)) return std::nullopt;
  return Render(variables, "export ");
}

std::optional<std::string> RenderEnvironmentDLines(const std::vector<ProfileVariable>& variables) {
  if (!Renderable(variables)) return std::nullopt;
  return Render(variables, "");
}

std::string UnkeptFolderCharacters(std::string_view folder) {
  std::string found;
  for (const char c : folder) {
    const bool unkept = c == ';' || c == '%' || c == '\\' || c == ':' || c == '$' || c == '`' ||
                        c == '"' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F;
    // Each offending character is listed once, in order of first appearance.
    if (unkept && found.find(c) == std::string::npos) found += c;
  }
  return found;
}

std::vector<ProfileVariable> ParseProfileLines(std::string_view lines) {
  std::vector<ProfileVariable> variables;
  std::size_t start = 0;
  while (start < lines.size()) {
    auto end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(start, end - start);
    start = end + 1;
    // Only value comments count; export lines and any other text are ignored. A last line without
    // a newline is still read.
    if (line.substr(0, kValuePrefix.size()) != kValuePrefix) continue;
    line.remove_prefix(kValuePrefix.size());
    const auto equals = line.find('=');
    // The value is everything after the first "=", taken verbatim, so it may itself contain "=".
    if (equals == std::string_view::npos || !IsIdentifier(line.substr(0, equals))) continue;
    variables.push_back(
        {std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
  }
  return variables;
}

}  // namespace quillet
