/*
 * Builds the update description text. ComposeUpdateText first checks the version, the start
 * program and the expiry date. It then writes each of five sections on its own CRLF line as a
 * percent-encoded word followed by its percent-encoded value in braces. Each word is converted
 * from UTF-8 to the ANSI code page before encoding, while each value is encoded byte for byte as
 * given.
 */
#include "update_text.h"

#include "core/text/encodings.h"
#include "core/text/text.h"
#include "core/update/expiry_date.h"
#include "core/update/relative_name.h"

namespace quillet::release {

namespace {

// The bytes PercentEncode keeps as they are. Every other byte is escaped, including space, braces
// and every byte above 0x7F.
bool IsPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == ',' || c == '|' || c == '/' || c == ':';
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    if (IsPlain(c)) {
      out += c;
    } else {
      // The cast comes first so that a byte above 0x7F, which may be negative as a char, still
      // gives indexes 0 to 15. For example, 0xC4 becomes %C4.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    }
  }
  return out;
}

std::string ComposeUpdateText(const UpdateTextValues& values, std::string* error) {
  // Holds references to the values, not copies, so the array is only valid inside this call.
  const struct {
    const char* wordUtf8;
    const std::string& value;
  } sections[] = {
      {"更新版本", values.version},      {"新版介绍", values.notes}, {"文件列表", values.fileList},
      {"启动软件", values.startProgram}, {"有效期", values.expiry},
  };
  if (values.version.empty()) {
    *error = "the version may not be empty";
    return {};
  }
  if (!IsSafeRelativeName(values.startProgram)) {
    *error = "the program to start must be a plain relative name inside the folder";
    return {};
  }
  if (!ParseExpiryDate(values.expiry)) {
    *error = "the expiry date must be a real day written YYYY-MM-DD";
    return {};
  }
  // On any failure the text built so far is dropped and only the first error is reported.
  std::string text;
  for (const auto& section : sections) {
    // GBK-aware: a "}" that is the second byte of a character does not end it.
    if (TextFind(section.value, "}") != -1) {
      *error = std::string("the value of ") + section.wordUtf8 + " may not hold \"}\"";
      return {};
    }
    text +=
        PercentEncode(Utf8ToAnsi(section.wordUtf8)) + "{" + PercentEncode(section.value) + "}\r\n";
  }
  return text;
}

}  // namespace quillet::release
