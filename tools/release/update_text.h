#pragma once

// The update description as the release tool writes it: one section per line,
// every byte of section words and values that is not plain ASCII written as
// %XX, so the file is ASCII and reads the same in any character set.

#include <string>
#include <string_view>

namespace quillet::release {

struct UpdateTextValues {
  std::string version;       // e.g. 1.0.0.1
  std::string notes;         // code page 936 bytes
  std::string fileList;      // "name,size,sha256[,x]|..."
  std::string startProgram;  // relative to the run directory
  std::string expiry;        // YYYY-MM-DD
};

// `%XX` for every byte but letters, digits and "-._~,|/:".
std::string PercentEncode(std::string_view bytes);

// Empty with `error` set when a value holds "}" (which would end it early)
// or the start program could leave the program's folder.
std::string ComposeUpdateText(const UpdateTextValues& values, std::string* error);

}  // namespace quillet::release
