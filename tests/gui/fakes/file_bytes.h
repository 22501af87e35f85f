#pragma once

// Whole files as bytes, for tests that compare folders byte for byte.

#include <string>

namespace quillet::test {

// The file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// Replaces the file with `bytes`, making its missing parent folders.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace quillet::test
