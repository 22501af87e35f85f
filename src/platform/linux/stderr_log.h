#pragma once

#include "core/platform/log.h"

namespace quillet {

// "quillet: <line>" on standard error: the terminal when started from a
// shell, the session's journal when started from the menu.
class StderrLog final : public Log {
 public:
  void Note(const std::string& line) override;
};

}  // namespace quillet
