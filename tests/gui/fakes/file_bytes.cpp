/*
 * Test helpers that read and write whole files in binary mode, so the bytes are kept exactly as
 * they are.
 */
#include "file_bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillet::test {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no folders.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace quillet::test
