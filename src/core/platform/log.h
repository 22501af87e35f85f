#pragma once

#include <string>

namespace quillet {

// Notes for whoever looks after the program: what it decided and why (the
// settings files it read, where its files go, a setting it refused). One line
// each, never a password or a key.
class Log {
 public:
  virtual ~Log() = default;
  virtual void Note(const std::string& line) = 0;
};

}  // namespace quillet
