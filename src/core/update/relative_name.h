#pragma once

// Names of files inside the program's folder as the update description
// writes them: relative paths that cannot leave the folder.

#include <string_view>

namespace quillet {

// Segments of letters, digits, ".", "_" and "-" joined by "/"; no segment is
// empty, "." or ".."; at most 1024 bytes. So the name is URL-safe, holds no
// "}" and is neither absolute nor able to climb out of its folder.
bool IsSafeRelativeName(std::string_view name);

}  // namespace quillet
