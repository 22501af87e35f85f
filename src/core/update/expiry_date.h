#pragma once

// The last day a signed update description may be acted on, written
// "有效期{2027-01-31}". Older readers skip the section; it keeps a captured
// description from being replayed for ever (a freeze on an old version).

#include <optional>
#include <string_view>

#include "core/platform/clock.h"

namespace quillet {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// "YYYY-MM-DD" exactly (ASCII white space around it is allowed), a real day
// of the Gregorian calendar; nullopt otherwise.
std::optional<CalendarDate> ParseExpiryDate(std::string_view text);

// True once `now` falls on a day after `lastDay`.
bool IsPastExpiry(const CalendarDate& lastDay, const LocalDateTime& now);

}  // namespace quillet
