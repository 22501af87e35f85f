/*
 * Reads an expiry day written as text and tells whether a given local time lies past it.
 * ParseExpiryDate trims white space and checks the fixed layout. It turns each field into a number
 * with Digits and checks the day against DaysInMonth. IsPastExpiry then compares that day with the
 * year, month and day of now.
 */
#include "core/update/expiry_date.h"

#include <tuple>

namespace quillet {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns nullopt at the first non-digit. The only callers pass two or four characters, so the
// value stays far below the range of int.
std::optional<int> Digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already lie in 1..12 to index kDays. A year divisible by 100 is a leap year
  // only when it is also divisible by 400.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CalendarDate> ParseExpiryDate(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::optional<int> year = Digits(text.substr(0, 4));
  const std::optional<int> month = Digits(text.substr(5, 2));
  const std::optional<int> day = Digits(text.substr(8, 2));
  // The || chain stops at the first failure, so DaysInMonth is only reached with a month from 1 to
  // 12.
  if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 ||
      *day > DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  return CalendarDate{*year, *month, *day};
}

bool IsPastExpiry(const CalendarDate& lastDay, const LocalDateTime& now) {
  // The fields are compared in order like a tuple. On the last day itself both sides are equal and
  // the result is false, so only the days after it count as past.
  return std::tie(now.year, now.month, now.day) >
         std::tie(lastDay.year, lastDay.month, lastDay.day);
}

}  // namespace quillet
