/*
 * Checks two things. ParseExpiryDate must accept only a zero-padded year-month-day that is a real
 * calendar day, with whitespace around it allowed. IsPastExpiry must treat the whole named day as
 * still current.
 */
#include "core/update/expiry_date.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ExpiryDate, ReadsOnlyRealDaysWrittenInFull) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"2027-01-31", true},  {" 2027-01-31\r\n", true}, {"2028-02-29", true},
      {"2000-02-29", true},  {"2027-02-29", false},     {"1900-02-29", false},
      {"2027-04-31", false}, {"2027-13-01", false},     {"2027-00-10", false},
      {"2027-01-00", false}, {"2027-1-31", false},      {"27-01-31", false},
      {"2027/01/31", false}, {"2027-01-31x", false},    {"", false},
      {"+027-01-31", false}, {"1969-12-31", false},     {"２０２７-01-31", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseExpiryDate(c.text).has_value(), c.valid) << c.text;
  }
  const auto date = ParseExpiryDate("2027-03-09");
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->year, 2027);
  EXPECT_EQ(date->month, 3);
  EXPECT_EQ(date->day, 9);
}

TEST(ExpiryDate, TheLastDayIsStillCurrent) {
  const CalendarDate last{2027, 1, 31};
  // Even the last millisecond of the named day is not past; only a time on a later day is.
  EXPECT_FALSE(IsPastExpiry(last, {2027, 1, 31, 23, 59, 59, 999}));
  EXPECT_FALSE(IsPastExpiry(last, {2026, 12, 31, 0, 0, 0, 0}));
  EXPECT_TRUE(IsPastExpiry(last, {2027, 2, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(IsPastExpiry(last, {2028, 1, 1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quillet
